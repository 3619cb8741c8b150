// Sampling runs on converted and ledgered sample books through adtool: the
// PPS selection recomputed here from the vouchers, sizes and draws of the
// other kinds, same-voucher samples, repeatable seeds and refused values.
#include "testkit/flow_test_fixture.h"
#include "query/result_window.h"
#include "query/sampling_dialogs.h"
#include "query/sampling_window.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/adtool_run.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::ToolRun;

// One set of books shared by the tests: building it runs the accounting flow on the project's
// inputs and then opens the database that results. Tests drive adtool through run() and sample(),
// or put a window on db, and check the outcome by querying db themselves. What a test writes stays
// for the tests after it, so a test that saves conditions in zfind3v2 or adds a dictionary row
// deletes them again before it ends.
struct Books {
    import::FlowProject project{11};
    db::DatabasePtr db;
    Books()
    {
        // The flow has to finish before the database is opened below. A failed flow throws with
        // its summary as the text, so no test goes on with half-made books.
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
    }
    ToolRun run(const QString &command, const QStringList &more)
    {
        // The home directory goes before the command and the project after it, so `more` holds
        // just the command's own options.
        return testkit::runAdtool(QStringList{"--home", project.install.root(), command, "--project", project.key} +
                                  more);
    }
    ToolRun sample(const QStringList &more)
    {
        // Fixes the target to 凭证库 of kind 0. A test that needs another target passes --target and
        // --kind through run() instead.
        return run("sample", QStringList{"--target", QStringLiteral("凭证库"), "--kind", "0"} + more);
    }
    QString column(const QString &zdnamec)
    {
        // The dictionary table zfind2v2 maps a field's Chinese name to its physical column. The
        // tests build their SQL from this answer, so their queries do not hard-code how the
        // conversion named the amount and account columns.
        return db->scalar("SELECT zdnamee FROM zfind2v2 WHERE knamec = ?1 AND klx = 0 AND zdnamec = ?2",
                          {QStringLiteral("凭证库"), zdnamec})
            .toString();
    }
};

Books &books()
{
    // Built on the first call and kept until the process ends, so the flow runs once however many
    // tests use it. A constructor that throws leaves it unbuilt, and the next call runs the flow
    // again.
    static Books b;
    return b;
}

// "名=值" lines before the "--" line.
QMap<QString, QString> header(const ToolRun &r)
{
    // Splits at the first '=' alone, so a value may itself hold one. Lines without '=' or with
    // nothing before it are passed over, and a repeated name keeps its last value.
    QMap<QString, QString> m;
    // Without a "--" line indexOf gives -1, and left(-1) returns the whole text, so output that is
    // all header is still read.
    for (const QString &line : r.out.left(r.out.indexOf("\n--\n")).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            m[line.left(eq)] = line.mid(eq + 1);
    }
    return m;
}

// A sample table holds its summary lines in the same table as the sampled rows: they are the rows
// whose pzbh is NULL, with their text in the method's marker column. Reading by rowid keeps the
// order in which the tests index them.
QStringList summaryRows(db::Database &db, const QString &table, const QString &marker)
{
    // The table and column names are joined into the statement because SQL parameters can stand
    // for values but not for identifiers.
    QStringList rows;
    for (const auto &r : db.rows("SELECT " + marker + " FROM " + table + " WHERE pzbh IS NULL ORDER BY rowid"))
        rows << r.value(0).toString();
    return rows;
}

// Writes into the screenshots directory under AD_BINARY_DIR, or under the system's temporary
// directory when that variable is not set. An image of the same name is overwritten.
void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    // Pending events are handled first, so that queued layout and model updates are in the widget
    // before it is grabbed.
    QCoreApplication::processEvents();
    w->grab().save(dir + "/" + name);
}

// The result windows open now.
QList<query::Tzfindf2 *> resultWindows()
{
    // executeSampling() opens its result as a top-level window, which the test does not get back
    // as a value. This search is how the tests reach it, check how many are open and delete them.
    QList<query::Tzfindf2 *> list;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<query::Tzfindf2 *>(top))
            list << r;
    return list;
}

// Chooses the target and the field in the 审计抽样 window.
bool choose(query::Tzppsf1 &w, const QString &target, const QString &field)
{
    // Recursive, because a target may sit below a group in the tree. The match is on the exact
    // name.
    const auto found = w.tree()->findItems(target, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    w.tree()->setCurrentItem(found.first());
    // The field table is filled for the current target, so this call comes after setCurrentItem()
    // and before the search of the rows.
    w.zshow3();
    for (int r = 0; r < w.fields()->rowCount(); ++r)
        if (w.fields()->item(r, 0)->text() == field) {
            w.fields()->setCurrentCell(r, 0);
            return true;
        }
    return false;
}

// Base of the tests that start adtool, and of several that work on the windows. Tests that need
// neither the program nor this check use plain TEST.
class Sampling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running, so a build without adtool reports
        // skipped tests rather than failed runs.
        if (!QFileInfo::exists(testkit::adtoolPath()))
            GTEST_SKIP() << "adtool not built";
    }
};

} // namespace

// Recomputes the selection without the program's code: the interval from the total, the start from
// the run's header, then one pass over the voucher lines. The two kinds of sample rows and the
// summary must agree with that pass.
TEST_F(Sampling, PpsTakesEveryLargeItemAndTheSelectionPoints)
{
    Books &b = books();
    // The seed is given so that the second run further down can be compared with this one. Risk 5
    // and error 5 give the size 3.0 ÷ 5 × 100 = 60, which is also the divisor of the interval
    // below.
    const ToolRun r = b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5", "--error",
                                "5", "--seed", "12345"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QMap<QString, QString> h = header(r);
    EXPECT_EQ(h.value(QStringLiteral("随机种子")), "12345");
    EXPECT_EQ(h.value(QStringLiteral("样本量")), "60.00");

    // Independent walk over the voucher lines in table order.
    const QString f = b.column(QStringLiteral("借方金额"));
    // The signed sum sets the interval, while the walk below runs over absolute values. Lines of
    // 100 and -40 count 60 towards the interval but 140 along the walk, so negative lines can
    // bring more selection points than the sample size.
    double signedTotal = 0;
    QVector<QPair<qint64, double>> lines;
    // No line is filtered out: a NULL amount reads as 0 and still counts in lines.size(), which
    // the summary gives as the population. The rowid order matters, since the walk adds up amounts
    // in sequence.
    for (const auto &row : b.db->rows("SELECT rowid, " + f + " FROM PZK ORDER BY rowid")) {
        lines.append({row.value(0).toLongLong(), row.value(1).toDouble()});
        signedTotal += row.value(1).toDouble();
    }
    const double interval = std::fabs(signedTotal) / 60;
    EXPECT_NEAR(h.value(QStringLiteral("抽样间距")).toDouble(), interval, 0.01);
    // The random start is the one value taken from the run itself; the rest of the selection
    // follows from it.
    const double start = h.value(QStringLiteral("随机起点")).toDouble();
    // A start at or beyond the interval would leave the first interval without a selection point.
    ASSERT_LT(start, interval);
    QVector<double> keys, general;
    // With interval 100 and start 30, lines of 20, 50, 150, 40 and 60 go like this: 20 covers 0 to
    // 20 and is passed; 50 covers 20 to 70, holds 30 and is drawn, moving the point to 130; 150 is
    // a key item; 40 covers 70 to 110 and is passed; 60 covers 110 to 170, holds 130 and is drawn.
    double running = 0, point = start;
    for (const auto &[id, value] : lines) {
        const double v = std::fabs(value);
        // A line as large as the interval is taken outright and does not advance the running
        // total, so the points fall on the remaining lines alone.
        if (v >= interval) {
            keys << v;
        } else {
            // Both ends count, so a point exactly on a boundary goes to the earlier line. One test
            // per line is enough: v is below the interval here, so after a hit the next point lies
            // beyond this line's end.
            if (running <= point && point <= running + v) {
                general << v;
                point += interval;
            }
            running += v;
        }
    }
    // An empty general list would let the comparison of general samples pass without having tested
    // the walk.
    ASSERT_FALSE(general.isEmpty());
    QVector<double> gotKeys, gotGeneral;
    // The pzbh condition leaves out the summary lines. Reading in rowid order checks that the
    // sample keeps the voucher table's order within each of the two kinds.
    for (const auto &row : b.db->rows("SELECT abs(" + f + "), zppsyes FROM zfindppstempa1 WHERE pzbh IS NOT NULL "
                                      "ORDER BY rowid")) {
        (row.value(1).toString() == QStringLiteral("重点样本") ? gotKeys : gotGeneral) << row.value(0).toDouble();
    }
    // Doubles are compared exactly here. Both sides are the absolute value of the same stored
    // amounts, with no arithmetic in between that could round.
    EXPECT_EQ(gotKeys, keys);
    EXPECT_EQ(gotGeneral, general);

    // The book values of both groups are sums of absolute amounts, as keys and general hold them.
    double k = 0, g = 0;
    for (double v : keys)
        k += v;
    for (double v : general)
        g += v;
    const QStringList s = summaryRows(*b.db, "zfindppstempa1", "zppsyes");
    // The size is asserted before the lines are read by position. The first line holds the
    // parameters and the last the seed.
    ASSERT_EQ(s.size(), 11);
    EXPECT_EQ(s[0], QStringLiteral("PPS抽样:风险=5%,误差=5%"));
    EXPECT_EQ(s[1], QStringLiteral("1-PPS总体个数=") + QString::number(lines.size(), 'f', 2));
    EXPECT_EQ(s[2], QStringLiteral("2-PPS抽样个数=") + QString::number(keys.size() + general.size(), 'f', 2));
    EXPECT_EQ(s[4], QStringLiteral("4-PPS总体面值=") + QString::number(std::fabs(signedTotal), 'f', 2));
    EXPECT_EQ(s[5], QStringLiteral("5-PPS重点样本帐值=") + QString::number(k, 'f', 2));
    EXPECT_EQ(s[7], QStringLiteral("7-PPS一般样本帐值=") + QString::number(g, 'f', 2));
    EXPECT_EQ(s[10], QStringLiteral("随机种子=12345"));
    // Registered as a kind-3 target with its marker field.
    EXPECT_EQ(b.db->scalar("SELECT knamee FROM zfind1v2 WHERE klx = 3 AND knamec = 'PPS抽样1'").toString(),
              "zfindppstempa1");
    // The marker column is registered under field number -100, which is how it can be told from
    // the target's ordinary fields.
    EXPECT_EQ(b.db->scalar("SELECT zdnamee FROM zfind2v2 WHERE klx = 3 AND knamec = 'PPS抽样1' AND zdbh = -100")
                  .toString(),
              "zppsyes");

    // The same seed on the same data gives the same sample.
    const ToolRun again = b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5",
                                    "--error", "5", "--seed", "12345"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    // Compares the whole output, so the header with its start and interval has to repeat as well
    // as the rows printed after it.
    EXPECT_EQ(again.out, r.out);
}

// Runs the three methods other than PPS on one field and checks what they share: the size, the
// number of rows drawn, no empty amounts among them, and a summary of seven lines that differs
// just in the method's word.
TEST_F(Sampling, OtherKindsDrawTheTableSizeWithReplacement)
{
    Books &b = books();
    const QString f = b.column(QStringLiteral("借方金额"));
    // The population of these methods leaves out lines whose amount is NULL or 0, unlike the PPS
    // population above, which counts all voucher lines.
    const qint64 population = b.db->scalar("SELECT COUNT(*) FROM PZK WHERE " + f + " IS NOT NULL AND " + f + " <> 0")
                                  .toLongLong();
    // A run's options with its sample table, its marker column, the word its summary lines use,
    // and the sample size expected from those options.
    struct Case {
        QStringList args;
        QString table, marker, word;
        int size;
    } cases[] = {
        {{"--method", "attribute", "--reliability", "95", "--expected", "1.0", "--tolerable", "5"},
         "wfindshuxingtemp1", "wshuxingyes", QStringLiteral("属性"), 100},
        {{"--method", "stopgo", "--reliability", "95", "--tolerable", "5", "--errors", "1"},
         "wfindtingzoutemp1", "wtingzouyes", QStringLiteral("停走"), 96},
        {{"--method", "discovery", "--reliability", "95", "--tolerable", "1.0"},
         "wfindfaxiantemp1", "wfaxianyes", QStringLiteral("发现"), 300},
    };
    for (const Case &c : cases) {
        const std::string what = c.table.toStdString();
        const ToolRun r = b.sample(c.args + QStringList{"--field", QStringLiteral("借方金额"), "--seed", "99"});
        ASSERT_EQ(r.code, 0) << what << r.err.toStdString();
        const QMap<QString, QString> h = header(r);
        EXPECT_EQ(h.value(QStringLiteral("样本量")).toInt(), c.size) << what;
        // A sample cannot hold more rows than there are lines with an amount. The 300 of discovery
        // sampling would come down to 250 in a population of 250, while the size in the header
        // stays 300.
        const qint64 drawn = std::min<qint64>(c.size, population);
        EXPECT_EQ(b.db->scalar("SELECT COUNT(*) FROM " + c.table + " WHERE pzbh IS NOT NULL").toLongLong(), drawn)
            << what;
        // Lines without an amount are outside the population, so none may turn up among the
        // sampled rows.
        EXPECT_EQ(b.db->scalar("SELECT COUNT(*) FROM " + c.table + " WHERE pzbh IS NOT NULL AND (" + f +
                               " IS NULL OR " + f + " = 0)")
                      .toLongLong(),
                  0)
            << what;
        // The absolute value is taken of the sum, not of each line: amounts of 100 and -30 give 70
        // here, where the PPS summary would give 130. There is no pzbh condition, so an amount in
        // a summary row would be added in too. TOTAL gives 0.0 instead of NULL when there is
        // nothing to add.
        const double v = b.db->scalar("SELECT abs(TOTAL(" + f + ")) FROM " + c.table).toDouble();
        const QStringList s = summaryRows(*b.db, c.table, c.marker);
        ASSERT_EQ(s.size(), 7) << what;
        EXPECT_EQ(s[0], "1-" + c.word + QStringLiteral("总体个数=") + QString::number(population, 'f', 2));
        EXPECT_EQ(s[1], "2-" + c.word + QStringLiteral("抽样个数=") + QString::number(drawn, 'f', 2));
        EXPECT_EQ(s[4], "5-" + c.word + QStringLiteral("样本帐值=") + QString::number(v, 'f', 2));
        EXPECT_EQ(s[6], QStringLiteral("随机种子=99"));
    }
}

// With --same-voucher a drawn line brings the other lines of its voucher along. The test counts
// each voucher's lines in the sample and in PZK, and tells the drawn lines from the added ones by
// the marker.
TEST_F(Sampling, SameVoucherSampleHoldsEveryLineOfItsVouchers)
{
    Books &b = books();
    const ToolRun r = b.sample({"--method", "stopgo", "--field", QStringLiteral("借方金额"), "--reliability", "95",
                                "--tolerable", "10", "--errors", "0", "--seed", "5", "--same-voucher"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A voucher is known by date, number and type together. COUNT(wtingzouyes) leaves out NULL
    // markers, so it gives the drawn lines, while COUNT(*) gives all lines of the voucher in the
    // sample.
    const auto vouchers = b.db->rows("SELECT pzrq, pzbh, pzlx, COUNT(*), COUNT(wtingzouyes) FROM wfindtingzoutemp1 "
                                     "WHERE pzbh IS NOT NULL GROUP BY pzrq, pzbh, pzlx");
    ASSERT_FALSE(vouchers.isEmpty());
    int marked = 0;
    for (const auto &v : vouchers) {
        // IS is used instead of = because GROUP BY puts NULL keys into one group, whereas = never
        // matches NULL and would count 0 lines for such a voucher.
        EXPECT_EQ(v.value(3).toLongLong(),
                  b.db->scalar("SELECT COUNT(*) FROM PZK WHERE pzrq IS ?1 AND pzbh IS ?2 AND pzlx IS ?3",
                               {v.value(0), v.value(1), v.value(2)})
                      .toLongLong());
        // A voucher without a marked line would have come into the sample with nothing drawn from
        // it.
        EXPECT_GE(v.value(4).toInt(), 1);
        marked += v.value(4).toInt();
    }
    // The limit applies to the drawn lines; the lines their vouchers bring along may take the
    // table beyond 30 rows.
    EXPECT_LE(marked, 30);
}

// Every sampling method with 同张凭证 on each kind of target: where the
// target's lines name their voucher (往来库 by 日期, not pzrq), the sample
// holds every line of each voucher drawn; where they do not, the run is
// refused before anything is drawn, in Chinese and without a statement.
TEST_F(Sampling, SameVoucherOnEveryTargetTakesWholeVouchersOrRefusesByName)
{
    Books &b = books();
    // One kind of target: its name and kind for adtool, the field to sample, and what is needed to
    // count a voucher's lines at the source. An empty key list means that the run has to be
    // refused.
    struct Target {
        QString name;
        int klx;
        QString field;
        QString table;           // the target's physical table
        QStringList keys;        // its date, number and type; none: refused
    } targets[] = {
        {QStringLiteral("凭证库"), 0, QStringLiteral("借方金额"), "PZK", {"PZRQ", "PZBH", "PZLX"}},
        {QStringLiteral("往来库"), 0, QStringLiteral("借方金额"), "WLK", {"RQ", "PZBH", "PZLX"}},
        {QStringLiteral("明细帐"), 1, QStringLiteral("借方金额"), "mxz", {"PZRQ", "PZBH", "PZLX"}},
        {QStringLiteral("科目余额库"), 0, QStringLiteral("年初借方余额"), "KMYE", {}},
    };
    // The options of one method, with the table its sample goes into and the column that marks
    // drawn lines. The second option is the method's name, used in the failure text.
    struct Method {
        QStringList args;
        QString table, marker;
    } methods[] = {
        {{"--method", "pps", "--risk", "5", "--error", "10"}, "zfindppstempa1", "zppsyes"},
        {{"--method", "attribute", "--reliability", "95", "--expected", "1.0", "--tolerable", "5"},
         "wfindshuxingtemp1", "wshuxingyes"},
        {{"--method", "stopgo", "--reliability", "95", "--tolerable", "10", "--errors", "0"}, "wfindtingzoutemp1",
         "wtingzouyes"},
        {{"--method", "discovery", "--reliability", "95", "--tolerable", "2"}, "wfindfaxiantemp1", "wfaxianyes"},
    };
    for (const Target &t : targets)
        for (const Method &m : methods) {
            const std::string what = (t.name + " " + m.args[1]).toStdString();
            // The sample tables are shared by the targets, so the previous target's table is
            // dropped. Otherwise a refused run would seem to have made one, and a failed run could
            // be judged by old rows.
            b.db->exec("DROP TABLE IF EXISTS " + m.table);
            const ToolRun r = b.run("sample", QStringList{"--target", t.name, "--kind", QString::number(t.klx),
                                                          "--field", t.field, "--seed", "7", "--same-voucher"} +
                                                  m.args);
            if (t.keys.isEmpty()) {
                EXPECT_EQ(r.code, 1) << what;
                EXPECT_TRUE(r.err.contains(t.name + QStringLiteral("没有凭证日期、凭证编号字段，不能按同张凭证抽样")))
                    << what << r.err.toStdString();
                // The refusal must come from the check of the fields and be worded for the user,
                // so no piece of an SQL statement may show in it.
                EXPECT_FALSE(r.err.contains("select", Qt::CaseInsensitive)) << what << r.err.toStdString();
                EXPECT_FALSE(b.db->tableExists(m.table)) << what;
                continue;
            }
            ASSERT_EQ(r.code, 0) << what << r.err.toStdString();
            const QString keys = t.keys.join(", ");
            // keys[1] is the voucher number, NULL in the summary rows. The sample keeps the
            // target's own column names, so the same key list serves for both tables.
            const auto vouchers = b.db->rows("SELECT " + keys + ", COUNT(*), COUNT(" + m.marker + ") FROM " +
                                             m.table + " WHERE " + t.keys[1] + " IS NOT NULL GROUP BY " + keys);
            ASSERT_FALSE(vouchers.isEmpty()) << what;
            for (const auto &v : vouchers) {
                // Counted in the target's physical table with IS, so a voucher whose date or type
                // is NULL is still found.
                const qint64 whole =
                    b.db->scalar("SELECT COUNT(*) FROM " + t.table + " WHERE " + t.keys[0] + " IS ?1 AND " +
                                     t.keys[1] + " IS ?2 AND " + t.keys[2] + " IS ?3",
                                 {v.value(0), v.value(1), v.value(2)})
                        .toLongLong();
                EXPECT_EQ(v.value(3).toLongLong(), whole) << what << " " << v.value(1).toString().toStdString();
                EXPECT_GE(v.value(4).toInt(), 1) << what;  // a drawn line brought its voucher
            }
        }
}

// The 审计抽样 window with 同张凭证 ticked: 往来库's sample opens as whole
// vouchers; a target without voucher fields is refused in the words adtool
// uses, and its saved conditions stay.
TEST_F(Sampling, WindowSamplesWholeVouchersOfCurrentAccountsAndRefusesBalances)
{
    Books &b = books();
    testkit::ScriptedDialogsGuard dialogs;
    query::Tzppsf1 w(b.db);
    // Ticked once for both runs of this test: the setting has to hold when another target and
    // another method are chosen.
    w.sameVoucher()->click();
    ASSERT_TRUE(w.sameVoucher()->isChecked());

    ASSERT_TRUE(choose(w, QStringLiteral("往来库"), QStringLiteral("借方金额")));
    w.kinds()->button(1)->click();  // 属性抽样
    dialogs->answer(ui::Dialogs::Answer::Yes);
    ASSERT_TRUE(w.executeSampling()) << dialogs->last().toStdString();
    // Counts the open result windows of the whole process, so it also relies on other tests having
    // deleted theirs.
    ASSERT_EQ(resultWindows().size(), 1);
    query::Tzfindf2 *result = resultWindows().first();
    EXPECT_TRUE(result->message().isEmpty()) << result->message().toStdString();
    EXPECT_EQ(result->Edit2->text(), "1");
    EXPECT_GT(result->Query1->rowCount(), 0);
    // Deleted before the second part, so that the refused run starts with no result window open.
    delete result;

    const QString balances = QStringLiteral("科目余额库");
    // Gives the balances a saved condition, to show that a refused run leaves it alone even though
    // the answer prepared below is Yes.
    b.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                  "VALUES (?1, 0, 1, 'and', '0', '0', '科目编码', '象', '1')",
                  {balances});
    ASSERT_TRUE(choose(w, balances, QStringLiteral("年初借方余额")));
    w.kinds()->button(0)->click();  // PPS
    dialogs->shown.clear();
    dialogs->answer(ui::Dialogs::Answer::Yes);
    EXPECT_FALSE(w.executeSampling());
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->last(), balances + QStringLiteral("没有凭证日期、凭证编号字段，不能按同张凭证抽样"));
    // The row still holds its own operator; a run that went through would have put the method's
    // name in this column.
    EXPECT_EQ(b.db->scalar("SELECT zdtj FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {balances}).toString(),
              QStringLiteral("象"));
    for (query::Tzfindf2 *r : resultWindows())
        delete r;
    // Both targets are cleared: the row added here for the balances, and the sampling condition
    // that the successful run saved for 往来库.
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {balances});
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {QStringLiteral("往来库")});
}

// Refused parameters must end in exit code 1, name the value and leave no table, registration or
// condition. One case for each method and reason is enough, since the traces are checked together
// after the loop.
TEST_F(Sampling, RefusedValuesLeaveNothingBehind)
{
    Books &b = books();
    // Earlier tests made successful PPS samples in these books. Their table and registration go
    // first, so that whatever is found after the loop comes from a refused run.
    b.db->exec("DROP TABLE IF EXISTS zfindppstemp1");
    b.db->exec("DROP TABLE IF EXISTS zfindppstempa1");
    b.db->exec("DELETE FROM zfind1v2 WHERE klx = 3 AND knamec = 'PPS抽样1'");
    // Options that must be refused, with the piece of the message that has to name the value or
    // the field.
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        {{"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "3", "--error", "5"},
         QStringLiteral("风险“3”")},
        {{"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5", "--error", "0"},
         QStringLiteral("误差“0”")},
        {{"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5", "--error", "500000"},
         QStringLiteral("PPS抽样的误差“500000”有误：应为1到10之间的数")},
        {{"--method", "stopgo", "--field", QStringLiteral("借方金额"), "--reliability", "95", "--tolerable", "11",
          "--errors", "1"},
         QStringLiteral("停走抽样的允许错误率“11”有误：应为1到10的整数")},
        {{"--method", "discovery", "--field", QStringLiteral("借方金额"), "--reliability", "101", "--tolerable", "1.0"},
         QStringLiteral("发现抽样的可靠性“101”有误：应为1到100的整数")},
        {{"--method", "pps", "--field", QStringLiteral("摘要"), "--risk", "5", "--error", "5"},
         QStringLiteral("PPS抽样只对数值型")},
        {{"--method", "attribute", "--field", QStringLiteral("借方金额"), "--reliability", "95", "--expected", "0.3",
          "--tolerable", "5"},
         QStringLiteral("估计错误率“0.3”")},
    };
    for (const Case &c : cases) {
        const ToolRun r = b.sample(c.args);
        EXPECT_EQ(r.code, 1) << c.says.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_FALSE(b.db->tableExists("zfindppstemp1"));
    EXPECT_EQ(b.db->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 3 AND knamec = 'PPS抽样1'").toInt(), 0);
    // This holds for any kind of 凭证库, so it also fails when an earlier test has left a condition
    // behind.
    EXPECT_EQ(b.db->scalar("SELECT COUNT(*) FROM zfind3v2 WHERE knamec = '凭证库'").toInt(), 0);

    // A decimal error within the range is taken: 3.0 ÷ 2.5 × 100 = 120.
    const ToolRun decimal = b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5",
                                      "--error", "2.5", "--size-only"});
    EXPECT_EQ(decimal.code, 0) << decimal.err.toStdString();
    EXPECT_TRUE(decimal.out.contains(QStringLiteral("样本量=120.00"))) << decimal.out.toStdString();
}

// Asks for as many numbers as the range holds, so a single repeated draw would leave a gap in the
// list. That makes the expected output exact whatever the seed.
TEST_F(Sampling, RandomToolDrawsDistinctNumbersAndDates)
{
    Books &b = books();
    ToolRun r = b.run("random", {"--from", "1", "--to", "5", "--count", "5", "--seed", "3", "--sorted"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("随机种子=3\n1\n2\n3\n4\n5\n"));
    // The range crosses the end of February in a leap year: the 27th, 28th and 29th and 1 March
    // make exactly the four days asked for. No seed is given, so just the end of the output is
    // compared.
    r = b.run("random", {"--from-date", "2024-02-27", "--to-date", "2024-03-01", "--count", "4", "--sorted"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("20240227\n20240228\n20240229\n20240301\n")) << r.out.toStdString();
    // The draw is also stored in wrandomize1, with dates as yyyymmdd numbers. The inner query
    // sorts them before they are joined.
    EXPECT_EQ(b.db->scalar("SELECT group_concat(Numb) FROM (SELECT Numb FROM wrandomize1 ORDER BY Numb)").toString(),
              "20240227,20240228,20240229,20240301");
    // Six different numbers cannot come out of five, so the run is refused and the message says
    // how many there are.
    r = b.run("random", {"--from", "1", "--to", "5", "--count", "6"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("只有5个数"))) << r.err.toStdString();
}

// Checks the text that a choice turns into, with no window or database. The second value is the
// position of the chosen button and reads differently by method: position 2 is 2.5% risk for PPS,
// 99% reliability for attribute and discovery sampling, and 97.5% for stop-or-go.
TEST(SamplingFrontEnd, ChoicesWriteTheKindsTexts)
{
    using C = query::Tzppsf1::Choice;
    // The fourth value of a choice overrides a default: the expected error rate (1.0%) for
    // attribute sampling, the number of errors (1) for stop-or-go and the tolerable rate (1.0%)
    // for discovery. The last value is the population, which shows just in the discovery text.
    struct Case {
        C choice;
        QString word, text;
    } cases[] = {
        {{0, 2, 3, {}, 0}, "PPS", QStringLiteral("风险=2.5%,误差=3%")},
        {{0, 0, 1, {}, 0}, "PPS", QStringLiteral("风险=10%,误差=1%")},
        {{1, 2, 5, {}, 0}, QStringLiteral("属性抽样"), QStringLiteral("可靠性=99%,估计错误率=1.0%,允许错误率=5%")},
        {{1, 1, 2, "0.25", 0}, QStringLiteral("属性抽样"), QStringLiteral("可靠性=95%,估计错误率=0.25%,允许错误率=2%")},
        {{2, 2, 4, {}, 0}, QStringLiteral("停走抽样"), QStringLiteral("可靠性=97.5%,允许错误率=4%,估计错误数=1")},
        {{2, 0, 4, "7", 0}, QStringLiteral("停走抽样"), QStringLiteral("可靠性=90%,允许错误率=4%,估计错误数=7")},
        {{3, 2, 1, {}, 4200}, QStringLiteral("发现抽样"), QStringLiteral("可靠性=99%,允许错误率=1.0%,总体个数=4200")},
        {{3, 1, 1, "0.5", 12000}, QStringLiteral("发现抽样"), QStringLiteral("可靠性=95%,允许错误率=0.5%,总体个数=12000")},
    };
    for (const Case &c : cases) {
        const auto [word, text] = query::Tzppsf1::conditionFor(c.choice);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(Sampling, FrontEndRunsOnTheChosenFieldAndAsksBeforeReplacingConditions)
{
    Books &b = books();
    testkit::ScriptedDialogsGuard dialogs;
    const QString pzk = QStringLiteral("凭证库");
    query::Tzppsf1 w(b.db);
    // Ledger kinds 4 and 6 are never offered.
    for (int i = 0; i < w.tree()->topLevelItemCount(); ++i) {
        // The tree keeps a target's kind in the user data of its first column.
        const int klx = w.tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        EXPECT_NE(klx, 4);
        EXPECT_NE(klx, 6);
    }
    const auto found = w.tree()->findItems(pzk, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    w.tree()->setCurrentItem(found.first());
    w.zshow3();
    auto pick = [&](const QString &field) {
        for (int r = 0; r < w.fields()->rowCount(); ++r)
            if (w.fields()->item(r, 0)->text() == field)
                w.fields()->setCurrentCell(r, 0);
    };
    // An ordinary condition on the account code, there to be replaced. Its operator 象 is what
    // tells it from a sampling condition in the checks below.
    b.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                  "VALUES (?1, 0, 1, 'and', '0', '0', '科目编码', '象', '6001')",
                  {pzk});
    pick(QStringLiteral("摘要"));
    saveShot(&w, "sampling_front_end.png");
    // PPS is the method in force without a choice, and it needs amounts. The refusal for the text
    // field is the last message shown.
    EXPECT_FALSE(w.executeSampling());
    EXPECT_EQ(dialogs->last(), QStringLiteral("PPS抽样只对数值型"));

    // Declining keeps the saved condition; accepting replaces it by one row.
    pick(QStringLiteral("借方金额"));
    dialogs->answer(ui::Dialogs::Answer::No);
    EXPECT_FALSE(w.executeSampling());
    EXPECT_EQ(b.db->scalar("SELECT zdtj FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk}).toString(),
              QStringLiteral("象"));
    dialogs->answer(ui::Dialogs::Answer::Yes);
    EXPECT_TRUE(w.executeSampling());
    // The sampling condition takes the place of the old rows instead of joining them: one row,
    // with the method as its operator and the parameters as its value. The parameters are those
    // the window starts with.
    const auto rows = b.db->rows("SELECT bh, zdtj, zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(1).toString(), "PPS");
    EXPECT_EQ(rows[0].value(2).toString(), QStringLiteral("风险=2.5%,误差=1%"));
    EXPECT_TRUE(b.db->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 3 AND knamec LIKE 'PPS抽样%'").toInt() > 0);

    // Discovery: 总体个数 counts every row of the voucher table, those
    // without a debit amount too, and the rate list follows its class.
    w.kinds()->button(3)->click();
    const qint64 withDebit = b.db->scalar("SELECT COUNT(*) FROM PZK WHERE " + b.column(QStringLiteral("借方金额")) +
                                          " IS NOT NULL AND " + b.column(QStringLiteral("借方金额")) + " <> 0")
                                 .toLongLong();
    const qint64 all = b.db->scalar("SELECT COUNT(*) FROM PZK").toLongLong();
    // Makes the checks below mean something: if every line had a debit amount, both ways of
    // counting the population would give the same number.
    ASSERT_LT(withDebit, all);
    EXPECT_EQ(w.list()->item(0)->text(), query::discoveryRates(all).first());
    dialogs->answer(ui::Dialogs::Answer::Yes);
    EXPECT_TRUE(w.executeSampling());
    // arg() replaces %1 alone; the other percent signs are followed by a comma and stay as text.
    // The population saved is the count of all rows, whereas the discovery dialog tested further
    // down counts the lines with an amount.
    EXPECT_EQ(b.db->scalar("SELECT zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk}).toString(),
              QStringLiteral("可靠性=99%,允许错误率=1.0%,总体个数=%1").arg(all));
    // Closes the windows of both successful runs. Each is saved under the same file name, so the
    // image that remains is that of the last one. topLevelWidgets() returns a list of its own, so
    // deleting inside the loop does not disturb it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *result = qobject_cast<query::Tzfindf2 *>(top)) {
            result->resize(1280, 720);
            result->show();
            saveShot(result, "sampling_pps_result.png");
            delete result;
        }
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
}

// A result window whose grid reads a sample, then 执行抽样 again: the run
// rebuilds the sample table while the grid's read is fresh, and succeeds; a
// run that fails leaves the conditions the auditor agreed to replace.
TEST_F(Sampling, RunsBesideAnOpenResultAndFailsWithoutLosingConditions)
{
    Books &b = books();
    testkit::ScriptedDialogsGuard dialogs;
    const QString pzk = QStringLiteral("凭证库");
    query::Tzppsf1 w(b.db);
    const auto found = w.tree()->findItems(pzk, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    w.tree()->setCurrentItem(found.first());
    w.zshow3();
    // Returns whether the field was found, so that the test stops when the field is missing
    // instead of sampling on whichever row was current.
    auto pick = [&](const QString &field) {
        for (int r = 0; r < w.fields()->rowCount(); ++r)
            if (w.fields()->item(r, 0)->text() == field) {
                w.fields()->setCurrentCell(r, 0);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(pick(QStringLiteral("借方金额")));
    w.kinds()->button(1)->click();  // 属性抽样
    dialogs->answer(ui::Dialogs::Answer::Yes);
    ASSERT_TRUE(w.executeSampling()) << dialogs->last().toStdString();
    ASSERT_EQ(resultWindows().size(), 1);
    query::Tzfindf2 *first = resultWindows().first();
    ASSERT_TRUE(first->message().isEmpty()) << first->message().toStdString();
    // The grid reads a page in the middle of the sample, as a scroll does.
    ASSERT_GT(first->Query1->rowCount(), 0);
    (void)first->Query1->row(first->Query1->rowCount() / 2);
    // Cleared so that the search for "locked" sees the messages of the second run alone.
    dialogs->shown.clear();
    EXPECT_TRUE(w.executeSampling()) << dialogs->last().toStdString();
    for (const auto &d : dialogs->shown)
        EXPECT_FALSE(d.text.contains("locked")) << d.text.toStdString();
    // The earlier window is still open and is looked at too: rebuilding the table under it must
    // not leave it with an error.
    for (query::Tzfindf2 *r : resultWindows())
        EXPECT_TRUE(r->message().isEmpty()) << r->message().toStdString();

    // A field the dictionary lists but the table lacks: the run fails, and
    // the conditions stay as they were before 是 was answered.
    b.db->execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxint, showyn) "
                  "VALUES (0, ?1, 'pzk', 99, '虚构金额', 'NOSUCHJE', 5, '是')",
                  {pzk});
    const auto conditions = [&] {
        return b.db->rows("SELECT bh, zdnamec, zdtj, zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0 ORDER BY bh",
                          {pzk});
    };
    // The one row is the attribute condition saved by the runs above. The failing PPS run would
    // replace it if the replacement were not undone.
    const auto before = conditions();
    ASSERT_EQ(before.size(), 1);
    // Reads the field list again, as the invented field was added to the dictionary after the list
    // was filled.
    w.zshow3();
    ASSERT_TRUE(pick(QStringLiteral("虚构金额")));
    w.kinds()->button(0)->click();  // PPS
    dialogs->shown.clear();
    dialogs->answer(ui::Dialogs::Answer::Yes);
    EXPECT_FALSE(w.executeSampling());
    // The run gets past the question and fails on the missing column, so this compares the saved
    // rows in full and not just their number.
    EXPECT_EQ(conditions(), before);
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_TRUE(dialogs->last().contains("NOSUCHJE")) << dialogs->last().toStdString();

    // The invented field has to leave the shared dictionary, or later tests would be offered a
    // column that PZK does not have.
    b.db->execute("DELETE FROM zfind2v2 WHERE knamec = ?1 AND klx = 0 AND zdnamee = 'NOSUCHJE'", {pzk});
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
    for (query::Tzfindf2 *r : resultWindows())
        delete r;
}

TEST_F(Sampling, RandomToolWindowDrawsSortsAndRefusesBadInput)
{
    Books &b = books();
    testkit::ScriptedDialogsGuard dialogs;
    query::TWrandomizeF w(b.db);
    // Reads one column of the result as shown: 0 is the running number and 1 the value drawn.
    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < w.dataset()->rowCount(); ++r)
            out << w.dataset()->index(r, c).data().toString();
        return out;
    };
    // Reversed bounds are exchanged in the edits; both ends can be drawn.
    w.fromEdit()->setText("14");
    w.toEdit()->setText("10");
    w.countEdit()->setText("5");
    // Five numbers from the five between 10 and 14 must use them all, so the set drawn does not
    // depend on the seed and both bounds are sure to appear.
    ASSERT_TRUE(w.draw(77u));
    EXPECT_EQ(w.fromEdit()->text(), "10");
    EXPECT_EQ(w.toEdit()->text(), "14");
    QStringList values = column(1);
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4", "5"}));
    // Sorted as text, which matches the order of the numbers here because they all have two
    // digits.
    values.sort();
    EXPECT_EQ(values, (QStringList{"10", "11", "12", "13", "14"}));
    // Ticking the box puts the existing draw in order; draw() is not called again.
    w.sorted()->setChecked(true);
    EXPECT_EQ(column(1), values);
    EXPECT_EQ(w.dataset()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("随机数"));

    w.countEdit()->setText("6");
    EXPECT_FALSE(w.draw(77u));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("只有5个数"))) << dialogs->last().toStdString();
    // An empty count is refused and the box is set back to 100, where the refused 6 above gave a
    // message about the range instead.
    w.countEdit()->setText("");
    EXPECT_FALSE(w.draw(77u));
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入正确的数值!"));
    EXPECT_EQ(w.countEdit()->text(), "100");

    w.datesMode()->setChecked(true);
    EXPECT_FALSE(w.fromEdit()->isEnabled());
    // The dates are given in reverse and have to be exchanged like the numbers. From 28 February
    // to 1 March 2024 there are three days, as many as asked for. The sorting box is still ticked,
    // so the column is expected in order.
    w.fromDate()->setDate(QDate(2024, 3, 1));
    w.toDate()->setDate(QDate(2024, 2, 28));
    w.countEdit()->setText("3");
    ASSERT_TRUE(w.draw(5u));
    EXPECT_EQ(w.fromDate()->date(), QDate(2024, 2, 28));
    EXPECT_EQ(column(1), (QStringList{"20240228", "20240229", "20240301"}));
    EXPECT_EQ(w.dataset()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("随机日期"));
    EXPECT_TRUE(w.gauge()->isHidden());

    // The grid's popup is the copy-and-send service's: 复制 copies the
    // selected rows as the service's text.
    QMenu menu;
    w.gridMenu(menu);
    QStringList items;
    for (QAction *a : menu.actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"复制", "另存中间库", "发送至底稿", "另存临时底稿"}));
    // Whole rows are selected so that the running number is copied along with the value; the check
    // below expects both, with a tab between them.
    w.grid()->setSelectionKind(ui::DataGrid::SelectionKind::Rows);
    w.grid()->view()->selectionModel()->select(w.dataset()->index(1, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied first, so that text left on the clipboard cannot pass for the copied row.
    QGuiApplication::clipboard()->clear();
    menu.actions()[0]->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("2\t20240229")) << QGuiApplication::clipboard()->text().toStdString();
    w.show();
    saveShot(&w, "sampling_random_tool.png");
}

// The windows offer exactly the ranges every run accepts.
TEST(SamplingDialogs, SpinLimitsAreTheRunsRanges)
{
    // A RangeSpinBox gives its permitted range by low() and high(). A plain QSpinBox fails the
    // cast and is read by its minimum and maximum.
    const auto limits = [](const QSpinBox *spin) {
        const auto *ranged = qobject_cast<const ui::RangeSpinBox *>(spin);
        return ranged ? std::pair{ranged->low(), ranged->high()} : std::pair{spin->minimum(), spin->maximum()};
    };
    const auto range = [](query::SamplingRange r) { return std::pair{r.low, r.high}; };
    query::Tzfindf3 pps;
    EXPECT_EQ(limits(pps.errorSpin()), range(query::kPpsErrorRange));
    query::TWfindtzcyF stopGo;
    EXPECT_EQ(limits(stopGo.tolerableSpin()), range(query::kTolerableRateRange));
    EXPECT_EQ(limits(stopGo.errorsSpin()), range(query::kExpectedErrorsRange));
    query::TWfindsxcyF attribute;
    // This dialog offers the rates as a list, so its first and last entries stand for the two
    // bounds.
    EXPECT_EQ(attribute.tolerableList()->item(0)->text().toInt(), query::kTolerableRateRange.low);
    EXPECT_EQ(attribute.tolerableList()->item(attribute.tolerableList()->count() - 1)->text().toInt(),
              query::kTolerableRateRange.high);
    Books &b = books();
    query::Tzppsf1 front(b.db);
    EXPECT_EQ(limits(front.spin()), range(query::kPpsErrorRange));
}

// A number typed beyond the range stays as typed and is refused by name
// when the dialog is confirmed or the sampling run: nothing is cut to a
// bound, nothing runs.
TEST(SamplingDialogs, TypedValuesBeyondTheRangeAreRefusedByName)
{
    testkit::ScriptedDialogsGuard dialogs;
    // Selects the whole text and types over it key by key. setValue() would not do, because it
    // takes an int and so cannot enter "2.5".
    const auto typeInto = [](QSpinBox *spin, const QString &text) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, text);
    };
    {
        query::Tzfindf3 d;
        d.show();
        // Refused by what was typed: a decimal keeps its point.
        for (const QString typed : {"500000", "2.5"}) {
            // 500000 is out of range and 2.5 lies inside it but is not whole. The dialog refuses
            // both, although adtool takes 2.5 as a PPS error.
            typeInto(d.errorSpin(), typed);
            EXPECT_EQ(d.errorSpin()->text(), typed);
            QTest::mouseClick(d.findChild<QDialogButtonBox *>()->buttons().first(), Qt::LeftButton);
            EXPECT_EQ(dialogs->last(), QStringLiteral("误差 %“%1”有误：应为1到10的整数").arg(typed));
            EXPECT_EQ(d.errorSpin()->text(), typed);
            // result() is 0 for a dialog that was rejected as well as for one not yet finished, so
            // this is the check that it stayed open.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.result(), 0);
        }
        // Enter in the box refuses it too, before the toolkit puts a whole number back.
        typeInto(d.errorSpin(), "3.5");
        QTest::keyClick(d.errorSpin(), Qt::Key_Return);
        EXPECT_EQ(dialogs->last(), QStringLiteral("误差 %“3.5”有误：应为1到10的整数"));
        EXPECT_EQ(d.errorSpin()->text(), "3.5");
        EXPECT_EQ(d.result(), 0);
        // A valid number after the refusals is accepted, so the earlier errors leave nothing that
        // blocks the dialog. The risk was not touched and comes out as this dialog's own starting
        // value, 10%.
        typeInto(d.errorSpin(), "7");
        QTest::mouseClick(d.findChild<QDialogButtonBox *>()->buttons().first(), Qt::LeftButton);
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_EQ(d.condition(), QStringLiteral("风险=10%,误差=7%"));
    }
    {
        query::TWfindtzcyF d;
        d.show();
        // One above the upper bound of 51, the nearest value that has to be refused.
        typeInto(d.errorsSpin(), "52");
        QTest::mouseClick(d.findChild<QDialogButtonBox *>()->buttons().first(), Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QStringLiteral("估计可能的错误数“52”有误：应为0到51的整数"));
        EXPECT_EQ(d.result(), 0);
    }

    Books &b = books();
    const QString pzk = QStringLiteral("凭证库");
    query::Tzppsf1 w(b.db);
    w.show();
    const auto found = w.tree()->findItems(pzk, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    w.tree()->setCurrentItem(found.first());
    w.zshow3();
    for (int r = 0; r < w.fields()->rowCount(); ++r)
        if (w.fields()->item(r, 0)->text() == QStringLiteral("借方金额"))
            w.fields()->setCurrentCell(r, 0);
    const auto conditionRows = [&] {
        return b.db->scalar("SELECT zdtj || zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
    };
    // The value may well be null when nothing is saved for the target. What counts is that it is
    // the same after each refused run.
    const QVariant before = conditionRows();
    // The button is found by its caption and clicked, so the test takes the user's path instead of
    // calling executeSampling().
    QPushButton *run = nullptr;
    for (auto *button : w.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("执行抽样"))
            run = button;
    ASSERT_NE(run, nullptr);
    for (const QString typed : {"500000", "2.5"}) {
        typeInto(w.spin(), typed);
        QTest::mouseClick(run, Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QStringLiteral("误差%“%1”有误：应为1到10的整数").arg(typed));
        EXPECT_EQ(w.spin()->text(), typed);
        EXPECT_EQ(conditionRows(), before);
    }
}

// Sets the choices by code, confirms or cancels, and reads the condition text each dialog hands
// back. Dialogs made and left untouched show the starting values.
TEST(SamplingDialogs, ConfirmAndCancelHandBackTheKindsValues)
{
    {
        query::Tzfindf3 d;
        d.risks()->button(2)->setChecked(true);
        d.errorSpin()->setValue(4);
        d.findChild<QDialogButtonBox *>()->buttons().first()->click();
        EXPECT_EQ(d.condition(), QStringLiteral("风险=2.5%,误差=4%"));
        query::Tzfindf3 cancelled;
        // A cancelled PPS dialog gives a risk of -1 and an empty condition, by which a caller can
        // tell that nothing was chosen.
        cancelled.reject();
        EXPECT_EQ(cancelled.risk, -1);
        EXPECT_TRUE(cancelled.condition().isEmpty());
    }
    {
        query::TWfindsxcyF d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" 固定样本容量抽样设置"));
        EXPECT_EQ(d.expectedList()->count(), 20);
        d.reliabilities()->button(1)->setChecked(true);
        // Rows count from 0: row 2 of the expected rates is 1.0%, and row 4 of the tolerable rates
        // is 5%, as that list starts at 1%.
        d.expectedList()->setCurrentRow(2);
        d.tolerableList()->setCurrentRow(4);
        d.findChild<QDialogButtonBox *>()->buttons().first()->click();
        EXPECT_EQ(d.condition(), QStringLiteral("可靠性=95%,估计错误率=1.0%,允许错误率=5%"));
        EXPECT_EQ(query::TWfindsxcyF().condition(), QStringLiteral("可靠性=99%,估计错误率=0.25%,允许错误率=1%"));
    }
    {
        query::TWfindtzcyF d;
        d.errorsSpin()->stepDown();  // wraps from 0 to 51
        d.findChild<QDialogButtonBox *>()->buttons().first()->click();
        EXPECT_EQ(d.condition(), QStringLiteral("可靠性=97.5%,允许错误率=1%,估计错误数=51"));
        EXPECT_EQ(query::TWfindtzcyF().condition(), QStringLiteral("可靠性=97.5%,允许错误率=1%,估计错误数=0"));
    }
}

// The rates on offer depend on the size of the population, so the expected first entry is worked
// out from the count instead of being fixed for these books.
TEST_F(Sampling, DiscoveryDialogOffersTheRatesOfThePopulationClass)
{
    Books &b = books();
    const QString f = b.column(QStringLiteral("借方金额"));
    // The same count the dialog makes for its field: lines whose amount is neither NULL nor 0.
    const qint64 n =
        b.db->scalar("SELECT COUNT(*) FROM PZK WHERE " + f + " IS NOT NULL AND " + f + " <> 0").toLongLong();
    query::TWfindfxcyF d(*b.db, QStringLiteral("凭证库"), 0, QStringLiteral("借方金额"));
    EXPECT_EQ(d.population, n);
    // A population of 4999 starts the list at 0.3, one of 5000 at 0.1 and one of 10000 at 0.01.
    EXPECT_EQ(d.rates()->item(0)->text(), n < 5000 ? "0.3" : n < 10000 ? "0.1" : "0.01");
    d.reliabilitySpin()->setValue(95);
    d.rates()->setCurrentRow(5);
    d.reject();  // 放弃 hands back the same values
    EXPECT_EQ(d.condition(), QStringLiteral("可靠性=95%,允许错误率=%1%,总体个数=%2").arg(d.rates()->item(5)->text()).arg(n));
    // The constructor already counts the field's lines, so a field the target does not have throws
    // there and no dialog comes into being.
    EXPECT_THROW(query::TWfindfxcyF(*b.db, QStringLiteral("凭证库"), 0, QStringLiteral("无此字段")), db::DbError);
}

TEST_F(Sampling, SavedConditionsRestrictThePopulationAndAnEmptyOneStopsPps)
{
    Books &b = books();
    const QString pzk = QStringLiteral("凭证库");
    const QString f = b.column(QStringLiteral("借方金额"));
    const QString kmbh = b.column(QStringLiteral("科目编码"));
    // Deletes before it inserts, so the target has just this one condition however often it is
    // called.
    auto saveCondition = [&](const QString &value) {
        b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
        b.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                      "VALUES (?1, 0, 1, 'and', '0', '0', '科目编码', '象', ?2)",
                      {pzk, value});
    };
    saveCondition("1001");
    ToolRun r = b.sample({"--method", "attribute", "--field", QStringLiteral("借方金额"), "--reliability", "95",
                          "--expected", "1.0", "--tolerable", "5", "--seed", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // 象 with 1001 takes the accounts whose code begins with it, which substr() over the first four
    // characters repeats here. The lines without an amount are left out on top of that.
    const qint64 n = b.db->scalar("SELECT COUNT(*) FROM PZK WHERE substr(" + kmbh + ", 1, 4) = '1001' AND " + f +
                                  " IS NOT NULL AND " + f + " <> 0")
                         .toLongLong();
    ASSERT_GT(n, 0);
    EXPECT_EQ(header(r).value(QStringLiteral("总体个数")).toLongLong(), n);

    // Bracketed rows restrict it as they read: (code) and (debit or credit).
    const QString dfje = b.column(QStringLiteral("贷方金额"));
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
    // kh1 and kh2 hold the opening and closing brackets of a row, and bh the order. Without the
    // pair around rows 2 and 3, AND would bind before OR and let in credit lines over 1000 of
    // other accounts.
    b.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) VALUES "
                  "(?1, 0, 1, 'and', '1', '1', '科目编码', '象', '1002'), "
                  "(?1, 0, 2, 'and', '1', '0', '借方金额', '>', '1000'), "
                  "(?1, 0, 3, 'or', '0', '1', '贷方金额', '>', '1000')",
                  {pzk});
    r = b.sample({"--method", "attribute", "--field", QStringLiteral("借方金额"), "--reliability", "95",
                  "--expected", "1.0", "--tolerable", "5", "--seed", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const qint64 grouped = b.db->scalar("SELECT COUNT(*) FROM PZK WHERE substr(" + kmbh + ", 1, 4) = '1002' AND (" +
                                        f + " > 1000 OR " + dfje + " > 1000) AND " + f + " IS NOT NULL AND " + f +
                                        " <> 0")
                               .toLongLong();
    ASSERT_GT(grouped, 0);
    EXPECT_EQ(header(r).value(QStringLiteral("总体个数")).toLongLong(), grouped);
    // PPS's largest size within the error's range (2.5% risk, 1% error: 370)
    // above its population (the account's lines) stops the run with both named.
    ASSERT_LT(n, 370);
    r = b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "2.5", "--error", "1",
                  "--size-only"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PPS抽样的样本量370.00超过总体个数"))) << r.err.toStdString();

    // No line of the account: a total of 0 stops the run with nothing made.
    b.db->exec("DROP TABLE IF EXISTS zfindppstemp1");
    saveCondition("99999");
    // Run without --size-only, so it would go on to make tables. The interval is the total divided
    // by the size, and a total of 0 gives nothing to walk over.
    r = b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5", "--error", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("总体面值为0"))) << r.err.toStdString();
    EXPECT_FALSE(b.db->tableExists("zfindppstemp1"));
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
}

// Goes through input that could be taken for something else without notice. The exit codes differ:
// 2 where the options or --where texts cannot be used as written, 1 where a value is refused as a
// sampling parameter or as a condition's number.
TEST_F(Sampling, SilentWrongInputIsRefusedWithAMessage)
{
    Books &b = books();
    const QString target = QStringLiteral("凭证库");
    auto query = [&](const QStringList &wheres) {
        QStringList args{"--target", target, "--kind", "0"};
        for (const QString &w : wheres)
            args << "--where" << w;
        return b.run("query", args);
    };
    auto conditions = [&](const QString &before) {
        return b.run("conditions", {"--target", target, "--kind", "0", "--add", QStringLiteral("借方金额 > 1"),
                                    "--before", before});
    };
    auto attribute = [&](const QString &reliability) {
        return b.sample({"--method", "attribute", "--field", QStringLiteral("借方金额"), "--reliability", reliability,
                         "--expected", "1.0", "--tolerable", "5", "--size-only"});
    };
    auto stopGo = [&](const QString &reliability) {
        return b.sample({"--method", "stopgo", "--field", QStringLiteral("借方金额"), "--reliability", reliability,
                         "--tolerable", "5", "--errors", "1", "--size-only"});
    };
    auto discovery = [&](const QString &population) {
        return b.sample({"--method", "discovery", "--field", QStringLiteral("借方金额"), "--reliability", "95",
                         "--tolerable", "1.0", "--population", population, "--size-only"});
    };
    // Counted over all targets before the runs, so a condition row left by any of the refused
    // commands shows in the comparison at the end.
    const qint64 rows = b.db->scalar("SELECT COUNT(*) FROM zfind3v2").toLongLong();
    // One refused call. The calls are stored as functions and run in the loop, where the label is
    // already in the failure trace.
    const struct {
        const char *label;
        std::function<ToolRun()> run;
        int code;
        QString says;
    } cases[] = {
        {"field the target lacks", [&] { return query({QStringLiteral("没有的字段 = 1")}); }, 2,
         QStringLiteral("第1个 --where（“没有的字段 = 1”）：查询对象没有字段“没有的字段”")},
        {"bracket never closed",
         [&] { return query({QStringLiteral("借方金额 > 1"), QStringLiteral("or ( 贷方金额 > 1")}); }, 2,
         QStringLiteral("第2个 --where（“or ( 贷方金额 > 1”）：“(”没有配对的“)”")},
        {"bracket never opened", [&] { return query({QStringLiteral("借方金额 > 1 )")}); }, 2,
         QStringLiteral("“)”没有配对的“(”")},
        {"number that is not finite", [&] { return query({QStringLiteral("借方金额 > 1e999")}); }, 1,
         QStringLiteral("查询条件“借方金额 > 1e999”有误")},
        {"attribute 99.0", [&] { return attribute("99.0"); }, 1, QStringLiteral("可靠性“99.0”")},
        {"attribute 95.0", [&] { return attribute("95.0"); }, 1, QStringLiteral("可靠性“95.0”")},
        {"attribute -95", [&] { return attribute("-95"); }, 1, QStringLiteral("可靠性“-95”")},
        {"attribute NaN", [&] { return attribute("NaN"); }, 1, QStringLiteral("可靠性“NaN”")},
        {"attribute 50", [&] { return attribute("50"); }, 1, QStringLiteral("可靠性“50”")},
        {"stop-or-go 50", [&] { return stopGo("50"); }, 1, QStringLiteral("可靠性“50”")},
        {"PPS error below its range",
         [&] {
             return b.sample({"--method", "pps", "--field", QStringLiteral("借方金额"), "--risk", "5", "--error",
                              "0.0001", "--size-only"});
         },
         1, QStringLiteral("PPS抽样的误差“0.0001”有误：应为1到10之间的数")},
        {"population 0", [&] { return discovery("0"); }, 2, QStringLiteral("--population 应为1到")},
        {"population NaN", [&] { return discovery("NaN"); }, 2, QStringLiteral("--population 应为1到")},
        {"population beyond the rows", [&] { return discovery("99999999"); }, 2,
         QStringLiteral("--population 应为1到")},
        {"--before 0", [&] { return conditions("0"); }, 2, QStringLiteral("--before 应为1或更大")},
        {"--before -3", [&] { return conditions("-3"); }, 2, QStringLiteral("--before 应为1或更大")},
    };
    // Both the code and the text are checked: a run that fails for another reason may well end
    // with the same code.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun r = c.run();
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    EXPECT_EQ(b.db->scalar("SELECT COUNT(*) FROM zfind3v2").toLongLong(), rows) << "no condition row stays";

    // The values the window offers still run.
    EXPECT_EQ(attribute("99").code, 0);
    EXPECT_EQ(stopGo("97.5").code, 0);
    // The brackets are matched over all --where texts together, so one may open in the first and
    // close in the second.
    EXPECT_EQ(query({QStringLiteral("( 借方金额 > 1"), QStringLiteral("or 贷方金额 > 1 )")}).code, 0);
}

// adtool sample on a target holding a sampling condition saved by the
// window: given parameters are used (the saved condition set aside for the
// run and kept), none given reads the saved one and says so, and bad ones
// are refused by their option's name.
TEST_F(Sampling, AdtoolUsesItsParametersOrSaysItReadsTheSavedCondition)
{
    Books &b = books();
    const QString pzk = QStringLiteral("凭证库");
    // The saved condition says 90, while the runs with parameters say 95; the other two values are
    // the same, so the sample size shows which of them was used.
    const QString saved = query::attributeText("90", "1", "5");
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
    b.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                  "VALUES (?1, 0, 1, 'and', '0', '0', '借方金额', '属性抽样', ?2)",
                  {pzk, saved});
    const QStringList attribute{"--method", "attribute", "--field", QStringLiteral("借方金额"), "--size-only"};
    const int savedSize = query::shuxingYbrl("90", "1", "5"), givenSize = query::shuxingYbrl("95", "1", "5");
    // If both reliabilities gave the same size, the check of the size could not tell the saved
    // condition from the given parameters.
    ASSERT_NE(savedSize, givenSize);
    // One call of adtool beside the saved condition. The text is looked for in the output that
    // belongs to the exit code, and the size is checked just for runs that succeed.
    struct Case {
        const char *name;
        QStringList args;
        int code;
        QString says;  // stdout when 0, else stderr
        int size;      // 样本量 when the run goes ahead
    } cases[] = {
        {"given", attribute + QStringList{"--reliability", "95", "--expected", "1", "--tolerable", "5"}, 0,
         QStringLiteral("保存的抽样条件本次不用，按所给参数抽样"), givenSize},
        {"none given", attribute, 0, QStringLiteral("使用查询对象“凭证库”保存的抽样条件：属性抽样:") + saved, savedSize},
        {"not a number", attribute + QStringList{"--reliability", "abc", "--expected", "1", "--tolerable", "5"}, 2,
         QStringLiteral("--reliability 应为数字：abc"), 0},
        {"another method's option", attribute + QStringList{"--risk", "5"}, 2,
         QStringLiteral("--risk 不用于 --method attribute"), 0},
        {"one missing", attribute + QStringList{"--reliability", "95", "--expected", "1"}, 2,
         QStringLiteral("需要 --tolerable"), 0},
        {"saved one of another kind",
         QStringList{"--method", "pps", "--field", QStringLiteral("借方金额"), "--size-only"}, 2,
         QStringLiteral("保存的抽样条件是“属性抽样”，不是 --method pps"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = b.sample(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((c.code == 0 ? r.out : r.err).contains(c.says)) << r.out.toStdString() << r.err.toStdString();
        if (c.code == 0)
            EXPECT_EQ(header(r).value(QStringLiteral("样本量")).toInt(), c.size) << r.out.toStdString();
        // The saved condition is left as the window saved it.
        const auto rows = b.db->rows("SELECT zdtj, zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
        // Checked after each case, so a run that set the condition aside and did not put it back
        // is found at the call that did it.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value(1).toString(), saved);
    }
    // A run that makes its sample keeps the saved condition too.
    const ToolRun made = b.sample({"--method", "attribute", "--field", QStringLiteral("借方金额"), "--reliability", "95",
                                   "--expected", "1", "--tolerable", "5", "--seed", "7"});
    EXPECT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_EQ(b.db->rows("SELECT zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk}).value(0).value(0).toString(),
              saved);
    b.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {pzk});
}
