// The analyses on the README's path: a fresh installation, 示例公司 2023
// registered with 标准SQLite格式, the accounting flow on the generated small
// books (seed 7), all through adtool. Figures are recomputed here from the
// project's own lines and the generator's oracle.
#include "analysis/ageing_window.h"
#include "analysis/ageing_view.h"
#include "analysis/finished_goods_window.h"
#include "analysis/graph_analysis.h"
#include "analysis/graph_window.h"
#include "analysis/summary_window.h"
#include "platform/db/database.h"
#include "platform/ui/data_grid.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_sample.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPieSeries>
#include <QBarCategoryAxis>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QScrollBar>
#include <QChart>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

using testkit::adtool;
using testkit::runAdtool;

// Each row maps a column name to its cell text, so the tests do not depend on the order of the
// columns in adtool's output.
QVector<QMap<QString, QString>> table(const QString &out)
{
    return testkit::tabTable(out, true);
}

using Sample = testkit::AdtoolSample;

// Built on the first call and shared by the tests of this process. What one test changes in the
// project stays for those that run after it, so a new test should not assume untouched settings.
Sample &sample()
{
    static Sample s;
    return s;
}

// Whole cents make sums of doubles comparable with ==: 0.1 + 0.2 gives 30, just as 0.3 does.
// Halves round away from zero, so debits and credits are treated alike.
qint64 cents(double v)
{
    return std::llround(v * 100);
}

// ---- the ageing, recomputed from WLK's lines

struct Windows {
    const char *end;
    // Windows 3 to 7 as (low, high), written out.
    const char *brackets[5][2];
};

// The months are literals so that the check does not repeat the calculation it tests. The brackets
// need not join up: for 202305 none of them holds 202302, and for 202303 the month 202212 is in
// both window 3 and window 4.
const Windows kWindows[] = {
    {"202312", {{"202310", "202312"}, {"202307", "202309"}, {"202301", "202306"}, {"202201", "202212"}, {"202101", "202112"}}},
    {"202305", {{"202303", "202305"}, {"202212", "202301"}, {"202206", "202211"}, {"202106", "202205"}, {"202006", "202105"}}},
    {"202303", {{"202212", "202303"}, {"202210", "202212"}, {"202204", "202209"}, {"202104", "202203"}, {"202004", "202103"}}},
};

// y[1] is the balance at the start month and y[2] the one at the end month; y[3] to y[8] split the
// size of y[2] by age. j9 and d9 are the debits and credits within the period.
struct Expected {
    double y[9] = {};  // y[1] … y[8]
    double j9 = 0, d9 = 0;
};

// Works in two passes. The first adds each line's debit and credit to every window its month falls
// in, per key; the second spreads each key's closing balance over the age windows, newest first.
QMap<QString, Expected> expectedAgeing(db::Database &db, const Windows &w, const QString &start, int grouping)
{
    struct Sums {
        // Indexed by window number, 1 to 9; element 0 stays unused.
        double j[10] = {}, d[10] = {};
    };
    QMap<QString, Sums> sums;
    const QString end = w.end;
    for (const QVariantList &r : db.rows("SELECT dwbh, kmbh, rq, jf, df, zy FROM wlk")) {
        if (r[5].toString() == QStringLiteral("项目余额数"))
            continue;
        const QString unit = r[0].toString(), account = r[1].toString();
        // A line lacking a code that the grouping needs is left out: grouping 1 needs the unit, 2
        // the account, 3 and 4 both.
        if ((grouping != 2 && unit.isEmpty()) || (grouping != 1 && account.isEmpty()))
            continue;
        // Groupings 3 and 4 share one key form, since they hold the same pairs and the rows are
        // compared by key, not by position.
        const QString k = grouping == 1 ? unit : grouping == 2 ? account : unit + "|" + account;
        // Fixed-width yyyymm text sorts like the calendar, so plain string comparison is enough
        // below.
        const QString m = r[2].toString().left(6);
        const double jf = r[3].toDouble(), df = r[4].toDouble();
        Sums &s = sums[k];
        auto add = [&](int i, bool in) {
            if (in) {
                s.j[i] += jf;
                s.d[i] += df;
            }
        };
        // Both ends are inclusive: a line of the start month counts in window 1 and also in window
        // 9. The windows are tested one by one, so a line can count in several.
        add(1, m <= start);
        add(2, m <= end);
        for (int i = 0; i < 5; ++i)
            add(3 + i, m >= w.brackets[i][0] && m <= w.brackets[i][1]);
        // Window 8 takes everything up to the end month, whatever windows 3 to 7 already hold. It
        // thereby catches the part of the balance that those five do not explain.
        add(8, m <= end);
        add(9, m >= start && m <= end);
    }
    QMap<QString, Expected> result;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const Sums &s = it.value();
        Expected e;
        e.y[1] = s.j[1] - s.d[1];
        e.y[2] = s.j[2] - s.d[2];
        const double balance = std::fabs(e.y[2]);
        double taken = 0;
        for (int k = 3; k <= 8; ++k) {
            // A debit balance is aged by its debits and a credit balance by its credits; a zero
            // balance has no ages. A window whose sum is zero or negative is passed over.
            const double window = e.y[2] > 0 ? s.j[k] : e.y[2] < 0 ? s.d[k] : 0;
            if (window > 0) {
                // A window gives no more than what is still open. With a balance of 500 and
                // windows of 300, 0 and 400, y3 becomes 300, y4 stays 0, y5 gets the remaining 200
                // and the later ones 0.
                e.y[k] = std::min(window, balance - taken);
                taken += e.y[k];
            }
        }
        e.j9 = s.j[9];
        e.d9 = s.d[9];
        result[it.key()] = e;
    }
    return result;
}

} // namespace

TEST(AnalysisOnSampleBooks, AgeingEqualsTheLinesRecomputedForEveryEndMonthAndGrouping)
{
    Sample &s = sample();
    auto db = s.open();
    const char *groups[] = {"unit", "account", "unit-account", "account-unit"};
    for (const Windows &w : kWindows) {
        for (int g = 1; g <= 4; ++g) {
            SCOPED_TRACE(std::string(w.end) + " " + groups[g - 1]);
            const auto rows = table(adtool(s.home, {"ageing", "--project", s.key, "--from", "202301", "--to", w.end,
                                                    "--group", groups[g - 1]}));
            const QMap<QString, Expected> expected = expectedAgeing(*db, w, "202301", g);
            // Equal sizes, together with the lookup of each row's key below, catch a missing group
            // as well as an extra one.
            ASSERT_EQ(rows.size(), expected.size());
            double ageTotal = 0, shares = 0;
            for (const auto &r : rows) {
                const QString k = g == 1 ? r["dwbh"] : g == 2 ? r["kmbh"] : r["dwbh"] + "|" + r["kmbh"];
                ASSERT_TRUE(expected.contains(k)) << k.toStdString();
                const Expected &e = expected[k];
                for (int i = 1; i <= 8; ++i)
                    EXPECT_EQ(cents(r[QStringLiteral("y%1").arg(i)].toDouble()), cents(e.y[i])) << k.toStdString() << " y" << i;
                EXPECT_EQ(cents(r["j9"].toDouble()), cents(e.j9));
                EXPECT_EQ(cents(r["d9"].toDouble()), cents(e.d9));
                for (int i = 3; i <= 8; ++i)
                    ageTotal += e.y[i];
                shares += r["zcxk"].toDouble();
            }
            // Without any aged amount the shares have no base and are not checked. Otherwise the
            // tolerance grows with the rows, by 0.01 each, so 30 rows may be off by 0.30 in total.
            if (ageTotal > 0)
                EXPECT_NEAR(shares, 100, 0.01 * rows.size());
        }
    }
}

TEST(AnalysisOnSampleBooks, DecemberClosingOfEachUnitIsTheGeneratorsClosing)
{
    Sample &s = sample();
    const auto rows = table(adtool(s.home, {"ageing", "--project", s.key, "--from", "202301", "--to", "202312",
                                            "--group", "unit-account"}));
    // Keyed account first, then unit, as both lookups below build it. Only the oracle's units are
    // looked up, so further rows in the output are not an error here.
    QMap<QString, QString> y2;
    for (const auto &r : rows)
        y2[r["kmbh"] + "|" + r["dwbh"]] = r["y2"];
    ASSERT_FALSE(s.oracle.units.isEmpty());
    for (const sd::UnitRow &u : s.oracle.units) {
        SCOPED_TRACE((u.kmbh + " " + u.dwbh).toStdString());
        ASSERT_TRUE(y2.contains(u.kmbh + "|" + u.dwbh));
        EXPECT_EQ(cents(y2[u.kmbh + "|" + u.dwbh].toDouble()), u.closing);
    }
    // The detail of a unit lists its lines only, never the ledger's balance row.
    const sd::UnitRow &u = s.oracle.units.first();
    // The detail is asked for without a period, and its lines must still add up to the unit's
    // closing balance.
    const auto lines = table(adtool(s.home, {"ageing", "--project", s.key, "--detail", u.dwbh + "," + u.kmbh}));
    ASSERT_FALSE(lines.isEmpty());
    qint64 net = 0;
    for (const auto &l : lines) {
        EXPECT_NE(l["zy"], QStringLiteral("项目余额数"));
        // Each amount is turned into cents before adding, so the net is an exact integer that can
        // be compared with the oracle's.
        net += cents(l["jf"].toDouble()) - cents(l["df"].toDouble());
    }
    EXPECT_EQ(net, u.closing);
}

TEST(AnalysisOnSampleBooks, SummaryOfTheVouchersEqualsAnIndependentGroupBy)
{
    Sample &s = sample();
    auto db = s.open();
    // Debit and credit totals in cents for each account code, taken straight from the voucher
    // table without the analysis code.
    QMap<QString, QPair<qint64, qint64>> expected;
    for (const QVariantList &r :
         db->rows("SELECT KMBH, TOTAL(JFJE), TOTAL(DFJE) FROM PZK WHERE KMBH LIKE '1002%' GROUP BY KMBH"))
        expected[r[0].toString()] = {cents(r[1].toDouble()), cents(r[2].toDouble())};
    // With a single code the test could not tell grouping from a plain total.
    ASSERT_GT(expected.size(), 1);
    // A QMap returns its keys in ascending order; the loop over the detail tables relies on that
    // when it takes codes[n] for table n.
    const QStringList codes = expected.keys();
    // The codes 执行 象 1002 chooses.
    const QStringList base{"summary-analysis", "--project", s.key, "--table", QStringLiteral("转入库-凭证库"), "--main",
                           QStringLiteral("科目编码"), "--choose", codes.join(','), "--field", QStringLiteral("科目编码"),
                           "--field", QStringLiteral("借方金额:sum"), "--field", QStringLiteral("贷方金额:sum")};
    const auto summary = table(adtool(s.home, base + QStringList{"--summary"}));
    ASSERT_EQ(summary.size(), expected.size());
    for (const auto &r : summary) {
        const QString code = r[QStringLiteral("主汇总科目编码")];
        ASSERT_TRUE(expected.contains(code)) << code.toStdString();
        EXPECT_EQ(cents(r[QStringLiteral("借方金额")].toDouble()), expected[code].first);
        EXPECT_EQ(cents(r[QStringLiteral("贷方金额")].toDouble()), expected[code].second);
    }
    // One detail table per code, in code order, holding that code's lines.
    for (int n = 0; n < codes.size(); ++n) {
        const auto lines = table(adtool(s.home, base + QStringList{"--detail", QString::number(n)}));
        const qint64 count = db->scalar("SELECT COUNT(*) FROM PZK WHERE KMBH = ?1", {codes[n]}).toLongLong();
        ASSERT_EQ(lines.size(), count) << codes[n].toStdString();
        for (const auto &l : lines)
            EXPECT_EQ(l[QStringLiteral("科目编码")], codes[n]);
    }
    // An apostrophe in a value is a character like any other.
    db->exec("UPDATE PZK SET ZY = 'it''s' WHERE rowid = (SELECT MIN(rowid) FROM PZK WHERE KMBH LIKE '1002%')");
    // One voucher line was changed, so the lookup finds one code and the filtered summary must
    // have that code as its only row.
    const QString code = db->scalar("SELECT KMBH FROM PZK WHERE ZY = 'it''s'").toString();
    // The condition carries the apostrophe as typed, not doubled as in the SQL literal above;
    // adtool has to handle it.
    const auto quoted = table(adtool(s.home, base + QStringList{"--where", QStringLiteral("and 摘要 = it's"), "--summary"}));
    ASSERT_EQ(quoted.size(), 1);
    EXPECT_EQ(quoted[0][QStringLiteral("主汇总科目编码")], code);
}

TEST(AnalysisOnSampleBooks, FirstOpeningOfTheAgeingTakesTheLedgersFirstAndLastMonth)
{
    Sample &s = sample();
    auto db = s.open();
    // Removes the stored period, so the window has to work one out from the ledger. The last check
    // shows that opening alone stores it again, the start under bh 1 and the end under bh 2.
    db->exec("DELETE FROM zwlk2");
    analysis::Tzwlzf1 w(db);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    EXPECT_EQ(w.startEdit()->text(), "202301");
    EXPECT_EQ(w.endEdit()->text(), "202312");
    EXPECT_EQ(db->rows("SELECT bh, rq FROM zwlk2 ORDER BY bh"), (QVector<QVariantList>{{1, "202301"}, {2, "202312"}}));
}

// The chart's points are the ledger's figures rounded to whole yuan.
TEST(AnalysisOnSampleBooks, GraphPointsAreTheMonthlyBalancesAndMovements)
{
    Sample &s = sample();
    // Rounds to the nearest yuan with halves away from zero: 12350 cents give 124 and -12350 give
    // -124.
    auto yuan = [](qint64 cents) { return qint64(std::llround(double(cents) / 100.0)); };
    // The pointers refer to the oracle inside the static sample, which stays in place for the
    // whole test.
    QMap<QString, const sd::BalanceRow *> oracle;
    for (const sd::BalanceRow &b : s.oracle.balances)
        oracle[b.kmbh + "|" + b.yf] = &b;
    // kind is what the first output line must end with. expected picks the figure from a month's
    // balance row: the debit or credit part of the closing balance, or the debit movement for 发生额.
    struct Case {
        QStringList args;
        const char *kind;
        std::function<qint64(const sd::BalanceRow &)> expected;
    } cases[] = {
        {{"--accounts", "1002,1122"}, "曲线", [&](const sd::BalanceRow &b) { return yuan(sd::BalanceRow::debitPart(b.qmye)); }},
        {{"--accounts", QStringLiteral("2202:贷"), "--type", QStringLiteral("饼图")}, "饼图",
         [&](const sd::BalanceRow &b) { return yuan(sd::BalanceRow::creditPart(b.qmye)); }},
        {{"--accounts", "1122", "--measure", QStringLiteral("发生额"), "--type", QStringLiteral("柱型")}, "柱型",
         [&](const sd::BalanceRow &b) { return yuan(b.jffse); }},
        // One month is always bars.
        {{"--accounts", "1002", "--from", "202306", "--to", "202306"}, "柱型",
         [&](const sd::BalanceRow &b) { return yuan(sd::BalanceRow::debitPart(b.qmye)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The output is a title line, a tab-separated header and one line per account. Dropping
        // empty parts removes the piece after the final newline, so the size check below counts
        // real lines.
        const QStringList lines =
            adtool(s.home, QStringList{"graph", "--project", s.key} + c.args).split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(c.kind))) << lines[0].toStdString();
        const QStringList header = lines[1].split('\t');
        for (int i = 2; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split('\t');
            // The first cell starts with the account code, followed by a space. Month columns
            // begin at index 2, and their headings start with yyyymm.
            const QString code = cells[0].section(' ', 0, 0);
            for (int m = 2; m < header.size(); ++m) {
                const QString month = header[m].left(6);
                ASSERT_TRUE(oracle.contains(code + "|" + month)) << code.toStdString() << month.toStdString();
                EXPECT_EQ(cells[m].toLongLong(), c.expected(*oracle[code + "|" + month]))
                    << code.toStdString() << " " << month.toStdString();
            }
        }
    }
    // A start after the end must fail. runAdtool is used here because the test needs the exit code
    // and the error text, not just the output.
    const testkit::ToolRun late = runAdtool(s.home, {"graph", "--project", s.key, "--accounts", "1002", "--from", "202306",
                                               "--to", "202305"});
    EXPECT_EQ(late.code, 1);
    EXPECT_TRUE(late.err.contains(QStringLiteral("时间不对")));
}

TEST(AnalysisOnSampleBooks, GraphAccountsMonthsAndChartWindow)
{
    Sample &s = sample();
    auto db = s.open();
    analysis::GraphAnalysis g(*db);
    // Starts from an empty choice, so that the lists compared below hold only what this test adds.
    g.clearAccounts();
    // Adding 1002 this way brings in its two sub-accounts as well, each on side 借.
    g.addAccount("1002", true);
    QStringList codes;
    for (const auto &a : g.accounts())
        codes << a.kmbh + a.side;
    EXPECT_EQ(codes, (QStringList{"1002借", "100201借", "100202借"}));
    g.setSide("100201", QStringLiteral("贷"));
    g.addAccount("1002", true);  // a second drop resets the side
    codes.clear();
    for (const auto &a : g.accounts())
        codes << a.kmbh + a.side;
    // Still three entries: adding an account again replaces its entry and does not duplicate it.
    EXPECT_EQ(codes, (QStringList{"1002借", "100201借", "100202借"}));

    // 多年度: one month per year, cumulative movements; 一年: every month of the latest year.
    g.addMissingMonths();  // as the chooser does when it shows
    g.chooseMultiYear();
    // The sample has one year only, so one month per year comes down to its last month.
    EXPECT_EQ(g.chosenMonths(), QStringList{"202312"});
    // dataIsCumulative describes the data generated last, so each choice of months needs its own
    // generateData before the flag is checked.
    g.generateData();
    EXPECT_TRUE(g.dataIsCumulative());
    g.chooseOneYear();
    EXPECT_EQ(g.chosenMonths().size(), 12);
    g.generateData();
    EXPECT_FALSE(g.dataIsCumulative());

    // Empty limits mean the full range of the generated data, which the title shows as 202301 to
    // 202312. Each chosen account becomes one series.
    const analysis::ChartData pie = g.chart({}, {}, analysis::GraphMeasure::Balance, analysis::ChartKind::Pie);
    EXPECT_EQ(pie.title, QStringLiteral("202301期末余额-202312期末余额"));
    ASSERT_EQ(pie.series.size(), 3);
    analysis::Txchartf w(pie);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(w.chart()->series().size(), 3);
    EXPECT_TRUE(w.rotation()->isEnabled());
    // The control counts in hundredths of a full turn: 25 gives 25 × 3.6 = 90 degrees.
    w.rotation()->setValue(25);
    EXPECT_DOUBLE_EQ(qobject_cast<QPieSeries *>(w.chart()->series().first())->pieStartAngle(), 90);
    // One legend of the months serves every pie: a month has one colour in
    // each pie, and each pie names its account.
    w.show();
    QCoreApplication::processEvents();
    int legendEntries = 0;
    for (QLegendMarker *m : w.chart()->legend()->markers())
        legendEntries += m->isVisible();
    // Three pies of twelve slices make 36 markers, but only one pie's worth may be visible, or
    // each month would appear three times.
    EXPECT_EQ(w.chart()->legend()->markers().size(), 36);
    EXPECT_EQ(legendEntries, 12);
    ASSERT_EQ(w.pieTitles().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.pieTitles()[i]->text(), pie.series[i].title);
        const auto *series = qobject_cast<QPieSeries *>(w.chart()->series()[i]);
        for (int p = 0; p < 12; ++p)
            EXPECT_EQ(series->slices()[p]->color(),
                      qobject_cast<QPieSeries *>(w.chart()->series()[0])->slices()[p]->color());
    }
    // Guards the loop above, which would also pass if all slices had the same colour.
    EXPECT_NE(qobject_cast<QPieSeries *>(w.chart()->series()[0])->slices()[0]->color(),
              qobject_cast<QPieSeries *>(w.chart()->series()[0])->slices()[1]->color());

    analysis::Txchartf line(g.chart({}, {}, analysis::GraphMeasure::Balance, analysis::ChartKind::Line));
    line.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(line.rotation()->isEnabled());
    // Twelve month labels do not fit side by side and stand upright; two do.
    const auto labelAngle = [](analysis::Txchartf &c) {
        // The angle depends on the room for the labels, so the window is shown and its events are
        // processed before it is read.
        c.show();
        QCoreApplication::processEvents();
        return qobject_cast<QBarCategoryAxis *>(c.chart()->axes(Qt::Horizontal).value(0))->labelsAngle();
    };
    EXPECT_EQ(labelAngle(line), -90);
    analysis::Txchartf two(g.chart("202311", "202312", analysis::GraphMeasure::Balance, analysis::ChartKind::Bar));
    two.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(labelAngle(two), 0);
}

namespace {

// Saves a picture of the widget under the build directory. A failed save is reported without
// ending the test, so the remaining pictures are still made.
void shot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(AD_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    // Handling one event can post another, such as a layout or a repaint, hence several rounds
    // before the grab.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/" + name));
}

} // namespace

// Each window and dialog as the auditor sees it, saved for the docs.
TEST(AnalysisOnSampleBooks, WindowsAsShown)
{
    // Each block has its own scope, so its windows are gone before the next block opens any. They
    // live on the stack, which is why WA_DeleteOnClose is switched off for those that are set up
    // this way.
    Sample &s = sample();
    auto db = s.open();
    {
        // At the room beside the wizard on a 1024-pixel screen.
        analysis::Tzccpf1 w(db, s.install.workPath() + s.key + "/");
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(819, 560);
        w.show();
        // Found by object name; if the button were renamed, findChild would return null here.
        w.findChild<QPushButton *>("Button3")->click();  // 刷新
        shot(&w, "Tzccpf1.png");
    }
    {
        analysis::Tzwlzf1 w(db);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        // Runs the ageing first, because the detail opened below needs a row 0 to start from.
        w.groupings()->button(3)->click();
        shot(&w, "Tzwlzf1.png");
        // Declared after its parent w and therefore destroyed before it. In the other order w
        // would delete a child that lives on the stack.
        analysis::Tzwlzf4 columns(db, &w);
        columns.show();
        shot(&columns, "Tzwlzf4.png");
        std::unique_ptr<analysis::Tzwlzf5> detail(w.DBGridEh1DblClick(0, false));
        ASSERT_TRUE(detail);
        detail->show();
        shot(detail.get(), "Tzwlzf5.png");
        // A fixed year, not today's, keeps the list of years in the picture independent of the day
        // the test runs.
        analysis::Tzwlf2 time(analysis::AgeingView::offeredYears(*db, 2026), 2023, 12, &w);
        time.show();
        shot(&time, "Tzwlf2.png");
        w.close();
    }
    {
        // Prepares items, filter, fields and report without a window. The window below gets only
        // the database, so what it shows of this work comes from there, and it has to be created
        // afterwards.
        analysis::SummaryAnalysis sa(*db);
        ASSERT_TRUE(sa.generateItems(QStringLiteral("转入库-凭证库"), QStringLiteral("科目编码"), {}));
        sa.filter("1002", analysis::ValueFilter::Like);
        for (const char *f : {"科目编码", "摘要", "借方金额", "贷方金额"})
            sa.addReportField(QStringLiteral("转入库-凭证库"), QString::fromUtf8(f));
        sa.generateReport(false);
        analysis::Tzxmhzf1 w(db);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        shot(&w, "Tzxmhzf1-1.png");
        w.pages()->setCurrentIndex(1);
        shot(&w, "Tzxmhzf1-2.png");
        w.pages()->setCurrentIndex(2);
        w.ListBox3()->setCurrentRow(0);
        shot(&w, "Tzxmhzf1-3.png");
        w.summaryRadio()->click();
        shot(&w, "Tzxmhzf1-summary.png");
    }
    {
        // Months are chosen before the data is generated, and the accounts are set before the
        // chooser window opens. g is kept to the end of the block because the three charts are
        // made from it.
        analysis::GraphAnalysis g(*db);
        g.addMissingMonths();
        g.chooseOneYear();
        g.generateData();
        g.clearAccounts();
        for (const char *a : {"1002", "1122", "2202"})
            g.addAccount(a, false);
        g.setSide("2202", QStringLiteral("贷"));
        analysis::Tzzbfxf2 w(db, s.install.workPath() + s.key + "/");
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        shot(&w, "Tzzbfxf2.png");
        analysis::Tzzbfxf3 months(db, &w);
        months.show();
        shot(&months, "Tzzbfxf3.png");
        const struct {
            analysis::ChartKind kind;
            const char *name;
        } kinds[] = {{analysis::ChartKind::Pie, "Txchartf-pie.png"},
                     {analysis::ChartKind::Line, "Txchartf-line.png"},
                     {analysis::ChartKind::Bar, "Txchartf-bar.png"}};
        for (const auto &k : kinds) {
            analysis::Txchartf chart(g.chart({}, {}, analysis::GraphMeasure::Balance, k.kind));
            chart.setAttribute(Qt::WA_DeleteOnClose, false);
            chart.show();
            shot(&chart, QString::fromLatin1(k.name));
        }
    }
}

// The summary window as the auditor drives it: table, main field, 生成项目,
// 执行 象 1002, report fields by double click, 生成报告.
TEST(AnalysisOnSampleBooks, SummaryWindowFromItemsToReport)
{
    Sample &s = sample();
    auto db = s.open();
    analysis::Tzxmhzf1 w(db);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // The entry is selected by its text, and the change handler is then called directly, so the
    // test does not depend on the signal that normally triggers it.
    w.ComboBox1()->setCurrentIndex(w.ComboBox1()->findText(QStringLiteral("转入库-凭证库")));
    w.ComboBox1Change();
    w.ComboBox2()->setCurrentIndex(w.ComboBox2()->findText(QStringLiteral("科目编码")));
    w.Button1Click();
    w.Edit1()->setText("1002");
    w.filterKinds()->button(1)->setChecked(true);  // 象
    w.filterClick();
    QStringList chosen;
    for (int i = 0; i < w.DBGrid2()->count(); ++i)
        chosen << w.DBGrid2()->item(i)->text();
    // The pattern 1002 selects the codes that begin with it, and these two become the report's
    // tables.
    EXPECT_EQ(chosen, (QStringList{"100201", "100202"}));
    w.pages()->setCurrentIndex(1);
    // Set by hand before the fields are added, because no grid is actually clicked in this test.
    w.lastClickedGrid = 1;
    for (const char *f : {"科目编码", "借方金额"})
        w.addField(QString::fromUtf8(f));
    EXPECT_EQ(w.DBGridEh5()->rowCount(), 2);
    w.generateReport();
    EXPECT_EQ(w.pages()->currentIndex(), 2);
    ASSERT_EQ(w.ListBox3()->count(), 2);
    const qint64 lines = db->scalar("SELECT COUNT(*) FROM PZK WHERE KMBH = '100201'").toLongLong();
    // The first code's table is on show right after the report is made, without a selection in
    // ListBox3.
    EXPECT_EQ(w.DBGridEh3()->rowCount(), lines);
    w.summaryRadio()->click();
    EXPECT_EQ(w.DBGridEh3()->rowCount(), 2);
    // The summary has one row per code, and its footer adds both. The expected text goes through
    // formatNumber with the same pattern, so 1234.5 would read 1,234.50.
    EXPECT_EQ(w.DBGridEh3()->footerText(w.DBGridEh3()->columnIndex(QStringLiteral("借方金额"))),
              ui::formatNumber(db->scalar("SELECT TOTAL(JFJE) FROM PZK WHERE KMBH IN ('100201', '100202')").toDouble(),
                               QStringLiteral("#,##0.00")));
}
