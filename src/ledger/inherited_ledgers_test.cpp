// Earlier years' ledgers of the same client copied beside this year's.
#include "ledger/inherited_ledgers.h"
#include "ledger/ledger_executor.h"

#include "app/app_state.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

const QString kClient = QStringLiteral("示例公司");
const QString kTemplate = QStringLiteral("示例模板");

// Drops the run's messages; progress() is left to the base class.
struct Quiet : LedgerExecutor::Host {
    void message(const QString &) override {}
};

// Registered projects of one client on generated books, each year's ledger
// built by the template's ticked steps.
struct Client {
    // Declared before the connection because members are built in order: the path must exist when
    // the system database is opened, and the connection closes before the installation goes.
    testkit::TempInstall install;
    db::DatabasePtr system = db::Database::open(install.dataPath() + "mhsys.db");

    Client()
    {
        QStringList lengths;
        for (int n : sd::codeLevels())
            lengths << QString::number(n);
        AccountLevels::parse(lengths.join(','))->save(*system, kTemplate, "main");
        // Incremented before use, so the steps are numbered 1 to 4 in list order. Inheriting comes
        // last, which is why the tests look for its note in steps.last().
        int bh = 0;
        for (const char *c : {"各月发生额汇总", "年初数处理", "计算期末余额", "继承以前年度余额表"})
            system->execute("INSERT INTO FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) VALUES (?1, ?2, ?3, '是', '1', '0')",
                            {kTemplate, ++bh, QString::fromUtf8(c)});
        system->execute("INSERT INTO FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {kTemplate});
    }
    QString add(int year)
    {
        // Registering puts the year into the system database, where earlierProjectKeys() finds it.
        // For 2022 the period runs from 20220101 to 20221231.
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(year);
        return reg.linsxm({kClient, y + "0101", y + "1231", {}, kTemplate, {}}).key;
    }
    db::DatabasePtr open(const QString &key)
    {
        auto db = db::Database::open(install.dataPath() + key + ".db");
        // The schema name matches the default of earlierProjectKeys() and dataFolderOf(), so both
        // can be called without naming it.
        db->attach(install.dataPath() + "mhsys.db", "mhsys");
        return db;
    }
    sd::Oracle books(const QString &key, int year)
    {
        sd::Options o;
        o.lines = sd::kTinyLines;
        o.year = year;
        auto db = open(key);
        return sd::writeProjectBooks(*db, o);
    }
    LedgerRunReport ledger(const QString &key)
    {
        // Outlives the executor, which is given its address. The run has a connection of its own,
        // so the tests' open connections see its results only once committed.
        Quiet host;
        auto db = open(key);
        LedgerExecutor ex(*db, {kTemplate, {}, key, {}}, &host);
        return ex.execute();
    }
};

using FlzRows = QMap<QPair<QString, QString>, QStringList>;

// Every FLZ row of the months with the given ending ("" for unmarked).
FlzRows flzRows(db::Database &db, const QString &mark)
{
    FlzRows rows;
    auto st = db.prepare("SELECT YF, KMBH, KMMC, KMFX, NCJFYE, NCDFYE, QCJFYE, QCDFYE, JFFSE, DFFSE, JFLJFSE, "
                         "DFLJFSE, QMJFYE, QMDFYE FROM FLZ");
    while (st.next()) {
        // The mark is tested before it is cut off. An empty mark needs its own branch, since every
        // string ends with the empty one and marked months would slip in.
        QString yf = st.text(0);
        const bool marked = yf.endsWith(QStringLiteral("继承")) || yf.endsWith(QStringLiteral("导入"));
        if (mark.isEmpty() ? marked : !yf.endsWith(mark))
            continue;
        // 202212继承 becomes 202212, so inherited rows can be compared directly with the unmarked
        // rows of the year they came from.
        yf.chop(mark.size());
        QStringList values;
        // Name and direction stay text; amounts become whole cents, 12.5 giving "1250", so that
        // equality is exact. Values sit two places before their column: index 6 is JFFSE, 10 and
        // 11 are QMJFYE and QMDFYE.
        for (int i = 2; i < 14; ++i)
            values << (i < 4 ? st.text(i) : QString::number(std::llround(st.real(i) * 100)));
        // A repeated month and code replaces the earlier entry, so the map's size counts distinct
        // pairs, not table rows.
        rows.insert({yf, st.text(1)}, values);
    }
    return rows;
}

} // namespace

TEST(InheritedLedgers, EarlierYearsAreCopiedMarked)
{
    Client c;
    const QString k2022 = c.add(2022), k2023 = c.add(2023), k2024 = c.add(2024);
    const sd::Oracle oracle2022 = c.books(k2022, 2022);
    c.books(k2023, 2023);
    c.books(k2024, 2024);
    // Only 2022 is built beforehand, as inheriting reads the finished FLZ of the earlier year and
    // not its vouchers.
    ASSERT_FALSE(c.ledger(k2022).failed);

    auto p2023 = c.open(k2023);
    // A month of the simple reports stays through the run.
    p2023->exec("INSERT INTO FLZ (YF, KMBH, JFFSE) VALUES ('202312导入', '1001', 7)");
    p2023->exec("INSERT INTO flzyf (yf) VALUES ('202312导入')");
    // The second run must replace what the first one inherited instead of adding to it. Doubled
    // rows would vanish in the map of flzRows(), but the count of 12 months in flzyf below would
    // become 24.
    for (int run = 0; run < 2; ++run) {
        const LedgerRunReport r = c.ledger(k2023);
        ASSERT_FALSE(r.failed) << r.error.toStdString();
        // An empty note means that no earlier year was reported missing.
        EXPECT_TRUE(r.steps.last().note.isEmpty());
    }

    auto p2022 = c.open(k2022);
    const FlzRows earlier = flzRows(*p2022, {});
    EXPECT_EQ(flzRows(*p2023, QStringLiteral("继承")), earlier);
    EXPECT_EQ(flzRows(*p2023, QStringLiteral("导入")).size(), 1);
    // Against the generator's own summation of the 2022 books.
    ASSERT_EQ(earlier.size(), oracle2022.balances.size());
    // The oracle's amounts are in cents too. Its closing balance is signed, so it is compared with
    // the debit side less the credit side.
    for (const sd::BalanceRow &b : oracle2022.balances) {
        const QStringList &v = earlier.value({b.yf, b.kmbh});
        ASSERT_FALSE(v.isEmpty()) << b.yf.toStdString() << " " << b.kmbh.toStdString();
        EXPECT_EQ(v[6].toLongLong(), b.jffse);
        EXPECT_EQ(v[10].toLongLong() - v[11].toLongLong(), b.qmye);
    }
    EXPECT_EQ(p2023->scalar("SELECT COUNT(*) FROM flzyf WHERE yf LIKE '2022%继承'").toInt(), 12);
    // The workspace month list holds this year's months only.
    const QStringList months = LedgerExecutor::ledgerMonths(*p2023);
    // Twelve, although flzyf also holds the twelve inherited months and 202312导入 by now.
    EXPECT_EQ(months.size(), 12);
    EXPECT_TRUE(months.first().startsWith("2023"));
    EXPECT_EQ(app::state().months, months);

    // A third year gets both earlier years; a year whose database has gone
    // is named and the others are still copied.
    ASSERT_FALSE(c.ledger(k2024).failed);
    auto p2024 = c.open(k2024);
    FlzRows both = flzRows(*p2024, QStringLiteral("继承"));
    // The 2023 ledger itself holds 2022 rows marked 继承. Were they copied on, they would appear
    // here with a doubled mark and the sum would be too large.
    EXPECT_EQ(both.size(), earlier.size() + flzRows(*p2023, {}).size());
    // Only the file goes; 2022 stays registered, so its key is still looked for and ends up among
    // the missing ones.
    ASSERT_TRUE(QFile::remove(c.install.dataPath() + k2022 + ".db"));
    const LedgerRunReport r = c.ledger(k2024);
    ASSERT_FALSE(r.failed);
    EXPECT_TRUE(r.steps.last().note.contains(k2022)) << r.steps.last().note.toStdString();
    // The 2022 rows inherited by the previous run are gone as well: the step keeps just what it
    // could read this time.
    EXPECT_EQ(flzRows(*p2024, QStringLiteral("继承")), flzRows(*p2023, {}));
}

TEST(InheritedLedgers, AnEarlierLedgerWithOtherColumnsIsCopiedByName)
{
    Client c;
    const QString k2022 = c.add(2022), k2023 = c.add(2023);
    {
        // Scoped so that this connection is closed before the same file is attached for
        // inheriting.
        auto old = c.open(k2022);
        old->exec("DROP TABLE FLZ");
        // Differs from the project's table in three ways: another column order, a column the
        // project lacks, and most amount columns absent. A copy by position would put values in
        // the wrong columns.
        old->exec("CREATE TABLE FLZ (QMDFYE REAL, KMBH TEXT, YF TEXT, extra TEXT, QMJFYE REAL, KMMC TEXT)");
        old->exec("INSERT INTO FLZ VALUES (0, '1001', '202212', 'x', 12.5, '库存现金'), "
                  "(0, '1001', '202112继承', 'x', 3, '库存现金')");
        old->exec("DELETE FROM flzyf");
        // One month of its own and one inherited before, in both tables; the marked one must not
        // be passed on.
        old->exec("INSERT INTO flzyf (yf) VALUES ('202212'), ('202112继承')");
    }
    auto p2023 = c.open(k2023);
    // Called directly, without the executor, so the copied keys and the row count can be checked.
    const InheritanceResult r = inheritEarlierLedgers(*p2023, earlierProjectKeys(*p2023, k2023),
                                                      dataFolderOf(*p2023));
    EXPECT_EQ(r.copied, QStringList{k2022});
    EXPECT_EQ(r.rows, 1);
    const auto rows = p2023->rows("SELECT YF, KMBH, KMMC, QMJFYE, JFFSE FROM FLZ");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("202212继承"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("库存现金"));
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 12.5);
    // The old table has no JFFSE, so the copied value is NULL, which reads as 0.
    EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), 0);
    EXPECT_EQ(p2023->scalar("SELECT group_concat(yf) FROM flzyf").toString(), QStringLiteral("202212继承"));
}

TEST(InheritedLedgers, AdtoolRunsTheClosingStepsAndPrintsTheJournals)
{
    // The tool is a separate program; without it the test is skipped, not failed.
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Client c;
    const QString k2022 = c.add(2022), k2023 = c.add(2023);
    c.books(k2022, 2022);
    c.books(k2023, 2023);
    ASSERT_FALSE(c.ledger(k2022).failed);
    auto tool = [&](const QStringList &args) { return testkit::runAdtool(QStringList{"--home", c.install.root()} + args); };

    // The steps are picked by number on the command line; 9 is the inheriting one and needs the
    // 2022 ledger built above.
    const testkit::ToolRun run = tool({"ledger", "--project", k2023, "--steps", "1,2,3,4,5,6,9"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("跳过"))) << run.out.toStdString();
    auto project = c.open(k2023);
    for (const QString &step : {QStringLiteral("5 过数去录入余额表"), QStringLiteral("6 生成分类明细帐"),
                                QStringLiteral("9 继承以前年度余额表")})
        EXPECT_TRUE(run.out.contains(step)) << step.toStdString();
    // Counted in the database first, then used to check both the total the tool reports and the
    // number of lines it prints.
    const qint64 cashRows = project->scalar("SELECT COUNT(*) FROM xjrjz").toLongLong();
    EXPECT_GT(cashRows, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("xjrjz=%1").arg(cashRows))) << run.out.toStdString();
    EXPECT_GT(project->scalar("SELECT COUNT(*) FROM FLZLR").toLongLong(), 0);
    EXPECT_GT(project->scalar("SELECT COUNT(*) FROM FLZ WHERE YF LIKE '%继承'").toLongLong(), 0);

    const testkit::ToolRun cash = tool({"journal", "--project", k2023, "--cash"});
    ASSERT_EQ(cash.code, 0) << cash.err.toStdString();
    // Trimming removes the final line break, which would otherwise add an empty entry; what
    // remains is one heading and one line for each journal row.
    const QStringList lines = cash.out.trimmed().split('\n');
    EXPECT_EQ(lines.first(), "pzrq\tpzbh\tpzlx\tzy\tdfkm\tjfje\tdfje\tfx\tye");
    EXPECT_EQ(lines.size(), cashRows + 1);
    // fillJournal() inserts the opening row after the voucher lines, so finding it first shows
    // that the output is not in insertion order.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("年初余额")));

    // Command lines to be refused: neither journal chosen, both chosen, no project given, and a
    // project without a database. Each must exit with 2 and explain itself on the error output.
    struct Bad {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"journal", "--project", k2023}, "--cash 或 --bank"},
        {{"journal", "--project", k2023, "--cash", "--bank"}, "--cash 或 --bank"},
        {{"journal", "--cash"}, "缺少 --project"},
        {{"journal", "--project", QStringLiteral("无此项目"), "--bank"}, "项目数据库不存在"},
    };
    for (const Bad &b : cases) {
        const testkit::ToolRun r = tool(b.args);
        EXPECT_EQ(r.code, 2) << b.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.message))) << r.err.toStdString();
    }
}
