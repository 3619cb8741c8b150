// The current-account ledger on hand-made lines over several calendar
// years, with the figures worked out here by hand.
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

namespace {

// These tests seed a fixture database, run the ledger step on it and compare the tables it leaves
// with figures worked out beforehand. A test fills its own fixture through writeLines, then calls
// runStep, which hands back the run report while Quiet keeps the messages for checking. The
// database is the shared state: a second runStep on the same fixture starts from what the first
// one wrote, and the rerun, empty-ledger and failure tests depend on that order.
struct Quiet : LedgerExecutor::Host {
    QStringList messages;
    void message(const QString &t) override { messages << t; }
};

// A new executor is built for each call, so two runs in one test share the database but no
// executor state.
LedgerRunReport runStep(LedgerFixture &fx, Quiet &host)
{
    LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
    return ex.execute();
}

// WLK as a conversion lays it out: without the balance column a15.
// 甲公司 800 debit in 2002, 300 credit; 乙's 公司 300 debit, 800 credit in
// 2003 on the same account; 丙公司 1000 credit in 2001 and 1000 debit in
// 2003 (no lines in 2002); 丁公司 half a cent.
void writeLines(LedgerFixture &fx)
{
    // Code lengths 4 and 6 make the step sum each line twice: 112201 counts under itself and,
    // through its first four characters, under 1122.
    fx.setLengths("4,6");
    fx.tickSteps({QStringLiteral("生成分类往来帐")});
    fx.addQueryDictionary();
    fx.addAccount("1122", QStringLiteral("应收账款"));
    fx.addAccount("112201", QStringLiteral("货款"));
    fx.addAccount("1221", QStringLiteral("其他应收款"));
    fx.addAccount("122101", QStringLiteral("押金"));
    fx.addAccount("2202", QStringLiteral("应付账款"), QStringLiteral("贷"));
    fx.addAccount("220201", QStringLiteral("材料款"), QStringLiteral("贷"));
    fx.db().exec("CREATE TABLE WLK (KMBH VARCHAR(40), KMMC VARCHAR(80), DWBH VARCHAR(20), DWMC VARCHAR(80), "
                 "RQ VARCHAR(12), JF REAL, DF REAL, ZY VARCHAR(200), PZBH VARCHAR(20), PZLX VARCHAR(20), "
                 "ZUSEINDEX INTEGER)");
    // The first line has a space before its code and one after its unit name. The step must trim
    // both before grouping, otherwise 甲公司 would split into two units and its 800 and 300 would not
    // net to 500. Such spaces also make the step drop any sums read ahead and read WLK again.
    fx.db().exec("INSERT INTO WLK (KMBH, KMMC, DWBH, DWMC, RQ, JF, DF, ZY) VALUES "
                 "(' 112201', '货款', 'A01', '甲公司 ', '20021115', 800, 0, '销货'), "
                 "('112201', '货款', 'A01', '甲公司', '20021210', 0, 300, '收款'), "
                 "('112201', '货款', 'B02', '乙''s 公司', '20030205', 300, 0, '销货'), "
                 "('112201', '货款', 'B02', '乙''s 公司', '20030310', 0, 800, '收款'), "
                 "('220201', '材料款', 'C03', '丙公司', '20010520', 0, 1000, '购料'), "
                 "('220201', '材料款', 'C03', '丙公司', '20030415', 1000, 0, '付款'), "
                 "('122101', '押金', 'D04', '丁公司', '20030120', 0.005, 0, '押金')");
}

// Every WLKSUM row as text, for comparing two runs.
QString dumpSums(db::Database &db)
{
    // In SQLite a NULL operand turns the whole concatenation NULL and group_concat skips it, so a
    // row shows up here only if none of its columns is NULL. KMMC is filled from the account list,
    // which is why writeLines adds the four-digit parents too. The inner ORDER BY keeps the text
    // comparable between runs.
    return db.rows("SELECT group_concat(r, ';') FROM (SELECT KMBH || ',' || YF || ',' || KMMC || ',' || JF || ',' || "
                   "DF || ',' || JL || ',' || DL || ',' || ncj || ',' || ncd || ',' || qcj || ',' || qcd || ',' || "
                   "qmj || ',' || qmd || ',' || KMFX || ',' || yfindex AS r FROM WLKSUM ORDER BY KMBH, YF)")
        .value(0)
        .value(0)
        .toString();
}

} // namespace

TEST(CurrentAccountLedger, ChainsTheYearsOfEachAccountAtEveryLevel)
{
    LedgerFixture fx;
    writeLines(fx);
    Quiet host;
    LedgerRunReport r = runStep(fx, host);
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    ASSERT_EQ(r.steps.size(), 1);
    EXPECT_EQ(r.steps[0].state, StepState::Done);

    struct Row {
        const char *yf;
        double jf, df, jl, dl, ncj, ncd, qcj, qcd, qmj, qmd;
        const char *kmfx;
    };
    // These months mix two units, since the sums go by account and not by unit. For 200303 the
    // closing is 500 + 300 - 800 = 0, hence 平, and the month's start is worked back from it: 0 - 0
    // + 800 = 800.
    const QVector<Row> receivable = {
        {"200211", 800, 0, 800, 0, 0, 0, 0, 0, 800, 0, "借"},
        {"200212", 0, 300, 800, 300, 0, 0, 800, 0, 500, 0, "借"},
        // 2003 opens with the 2002 closing; the year to date starts again
        {"200302", 300, 0, 300, 0, 500, 0, 500, 0, 800, 0, "借"},
        {"200303", 0, 800, 300, 800, 500, 0, 800, 0, 0, 0, "平"},
    };
    // Credit balances are negative nets split by sign. The 2001 closing of -1000 becomes ncd 1000,
    // and 200304 closes at -1000 + 1000 = 0.
    const QVector<Row> payable = {
        {"200105", 0, 1000, 0, 1000, 0, 0, 0, 0, 0, 1000, "贷"},
        // no lines in 2002: 2003 opens with the 2001 closing
        {"200304", 1000, 0, 1000, 0, 0, 1000, 0, 1000, 0, 0, "平"},
    };
    // The half cent is rounded to 0.01 when summed. The balanced test is strictly below 0.01, so
    // this account still counts as 借.
    const QVector<Row> deposit = {
        // an amount under a cent is taken to the cent
        {"200301", 0.01, 0, 0.01, 0, 0, 0, 0, 0, 0.01, 0, "借"},
    };
    // Each four-digit code has a single child with lines, so parent and child must show identical
    // rows and one table serves both.
    const QVector<QPair<QStringList, QVector<Row>>> accounts = {
        {{"1122", "112201"}, receivable}, {{"2202", "220201"}, payable}, {{"1221", "122101"}, deposit}};
    // Counts the rows looked up, here 2 * (4 + 2 + 1) = 14. Comparing it with the table's size
    // afterwards catches extra rows that the lookups by code and month would miss.
    int expectedRows = 0;
    for (const auto &[codes, rows] : accounts)
        for (const QString &code : codes)
            for (const Row &w : rows) {
                SCOPED_TRACE((code + " " + w.yf).toStdString());
                ++expectedRows;
                const auto got = fx.db().rows("SELECT JF, DF, JL, DL, ncj, ncd, qcj, qcd, qmj, qmd, KMFX, KMMC "
                                              "FROM WLKSUM WHERE KMBH = ?1 AND YF = ?2",
                                              {code, w.yf});
                ASSERT_EQ(got.size(), 1);
                const double want[] = {w.jf, w.df, w.jl, w.dl, w.ncj, w.ncd, w.qcj, w.qcd, w.qmj, w.qmd};
                // The order of want must follow the SELECT list, because values are matched by
                // position; the direction comes after the ten figures.
                for (int i = 0; i < 10; ++i)
                    EXPECT_NEAR(got[0].value(i).toDouble(), want[i], 1e-9) << "column " << i;
                EXPECT_EQ(got[0].value(10).toString(), QString::fromUtf8(w.kmfx));
            }
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM WLKSUM").toInt(), expectedRows);
    // The parent's name has to come from the account list, as the lines carry only the child's
    // name 货款.
    EXPECT_EQ(fx.db().scalar("SELECT KMMC FROM WLKSUM WHERE KMBH = '1122' LIMIT 1").toString(),
              QStringLiteral("应收账款"));
    // Months come from the lines themselves, so gaps such as the rest of 2002 are not filled in.
    EXPECT_EQ(fx.db().scalar("SELECT group_concat(yf, ',') FROM (SELECT yf FROM wlkyf ORDER BY yf)").toString(),
              "200105,200211,200212,200301,200302,200303,200304");

    // Units are registered by name (trimmed, in name order), an apostrophe and all.
    EXPECT_EQ(fx.db()
                  .scalar("SELECT group_concat(bh || ':' || knamec, ',') FROM "
                          "(SELECT bh, knamec FROM zfind1v2 WHERE klx = 6 AND klxname = '分类往来明细帐' "
                          " AND knamee = 'wlk' ORDER BY bh)")
                  .toString(),
              QStringLiteral("1:丁公司,2:丙公司,3:乙's 公司,4:甲公司"));
}

TEST(CurrentAccountLedger, SummaryRowsFollowTheAccountsYears)
{
    LedgerFixture fx;
    writeLines(fx);
    Quiet host;
    ASSERT_FALSE(runStep(fx, host).failed);
    // Sorting by yf puts a year's opening first, since the suffix 00 sorts before 合计; BZ then
    // orders month total, year to date and closing. Total rows have no KMFX, which leaves two
    // spaces before their figures.
    auto show = [&](const QString &code) {
        QStringList out;
        for (const auto &r : fx.db().rows("SELECT yf, BZ, ZY, KMFX, YE, JF, DF FROM wlkshow WHERE KMBH = ?1 "
                                          "ORDER BY yf, BZ",
                                          {code}))
            out << QStringLiteral("%1 %2%3 %4 %5/%6/%7")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString())
                       .arg(r[4].toDouble())
                       .arg(r[5].toDouble())
                       .arg(r[6].toDouble());
        return out;
    };
    // The opening row carries the first month with lines, not January: 2003 opens at 20030200 for
    // this account.
    const QStringList receivable = {
        "20021100 0  年初余额 平 0/0/0",   "200211合计 3  本期合计  0/800/0", "200211合计 4  本年累计  0/800/0",
        "200211合计 5  期末余额 借 800/0/0", "200212合计 3  本期合计  0/0/300", "200212合计 4  本年累计  0/800/300",
        "200212合计 5  期末余额 借 500/0/0", "20030200 0  年初余额 借 500/0/0", "200302合计 3  本期合计  0/300/0",
        "200302合计 4  本年累计  0/300/0",   "200302合计 5  期末余额 借 800/0/0", "200303合计 3  本期合计  0/0/800",
        "200303合计 4  本年累计  0/300/800", "200303合计 5  期末余额 平 0/0/0",
    };
    EXPECT_EQ(show("1122"), receivable);
    EXPECT_EQ(show("112201"), receivable);
    // A year opening in credit shows its credit balance.
    EXPECT_EQ(show("2202"), (QStringList{"20010500 0  年初余额 平 0/0/0", "200105合计 3  本期合计  0/0/1000",
                                         "200105合计 4  本年累计  0/0/1000", "200105合计 5  期末余额 贷 1000/0/0",
                                         "20030400 0  年初余额 贷 1000/0/0", "200304合计 3  本期合计  0/1000/0",
                                         "200304合计 4  本年累计  0/1000/0", "200304合计 5  期末余额 平 0/0/0"}));
}

// Unit balances net a unit's lines over all years. 甲公司 keeps 500 debit and 乙's 公司 500 credit,
// although together they bring account 112201 to zero.
TEST(CurrentAccountLedger, UnitBalancesAreOneRowPerUnitAndAccountOverRuns)
{
    LedgerFixture fx;
    writeLines(fx);
    Quiet host;
    ASSERT_FALSE(runStep(fx, host).failed);
    const QString sums = dumpSums(fx.db());
    ASSERT_FALSE(sums.isEmpty());
    // A second run, with the first run's balance rows in WLK, gives the same ledger.
    ASSERT_FALSE(runStep(fx, host).failed);
    EXPECT_EQ(dumpSums(fx.db()), sums);
    // The first run's balance rows are dated today with zero amounts. If the sums did not leave
    // them out, the current month would appear as an eighth month.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM wlkyf").toInt(), 7);

    const QString today = QDate::currentDate().toString("yyyyMMdd");
    struct Balance {
        const char *code, *unit, *number;
        // The sign is kept in a15 and repeated as a direction in PZBH; JF and DF of a balance row
        // are 0, so the net can be read from a15 alone.
        double net;
        const char *direction;
    } want[] = {
        {"112201", "甲公司", "A01", 500, "借"},
        {"112201", "乙's 公司", "B02", -500, "贷"},
        {"220201", "丙公司", "C03", 0, "平"},
        {"122101", "丁公司", "D04", 0.01, "借"},
    };
    // Still four after two runs, because the step deletes the earlier balance rows before
    // inserting new ones.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM WLK WHERE ZY = '项目余额数'").toInt(), 4);
    for (const Balance &b : want) {
        SCOPED_TRACE(b.unit);
        const auto rows = fx.db().rows("SELECT a15, PZBH, DWBH, KMMC, RQ FROM WLK WHERE ZY = '项目余额数' "
                                       "AND KMBH = ?1 AND DWMC = ?2",
                                       {b.code, QString::fromUtf8(b.unit)});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_NEAR(rows[0][0].toDouble(), b.net, 1e-9);
        EXPECT_EQ(rows[0][1].toString(), QString::fromUtf8(b.direction));
        EXPECT_EQ(rows[0][2].toString(), b.number);
        EXPECT_FALSE(rows[0][3].toString().isEmpty());
        EXPECT_EQ(rows[0][4].toString(), today);
    }
}

// With no lines the monthly part stops before it clears wlkyf, which keeps its seven months.
// WLKSUM is emptied separately beforehand, and the later parts still run, clearing wlkshow and
// finding nothing to insert.
TEST(CurrentAccountLedger, WithoutLinesTheLedgerIsEmptiedAndTheMonthsStay)
{
    LedgerFixture fx;
    writeLines(fx);
    Quiet host;
    ASSERT_FALSE(runStep(fx, host).failed);
    fx.db().exec("DELETE FROM WLK");
    Quiet second;
    LedgerRunReport r = runStep(fx, second);
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    // The notice is collected during the step and passed on after the commit, so it reaches the
    // host although the step succeeds.
    EXPECT_TRUE(second.messages.contains(QStringLiteral("没有往来帐，不能进行")));
    EXPECT_EQ(r.steps.value(0).note, QStringLiteral("没有往来帐，不能进行"));
    auto count = [&](const char *sql) { return fx.db().scalar(sql).toInt(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM WLKSUM"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wlkshow"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM WLK"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 6"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wlkyf"), 7);

    // A project without any current-account table gets the same notice.
    fx.db().exec("DROP TABLE WLK");
    Quiet third;
    ASSERT_FALSE(runStep(fx, third).failed);
    EXPECT_TRUE(third.messages.contains(QStringLiteral("没有往来帐，不能进行")));
}

TEST(CurrentAccountLedger, AFailureLeavesThePreviousLedgerBalancesAndRegistrations)
{
    LedgerFixture fx;
    writeLines(fx);
    Quiet host;
    ASSERT_FALSE(runStep(fx, host).failed);
    const QString sums = dumpSums(fx.db());
    // A fifth unit in a new month, so a run that went through would change the sums, the
    // registrations and the balances. Unchanged counts below therefore prove a rollback.
    fx.db().exec("INSERT INTO WLK (KMBH, DWMC, RQ, JF, DF) VALUES ('112201', '戊公司', '20030601', 70, 0)");
    // Closing rows are written after WLKSUM and the registrations have been rebuilt, so the
    // failure comes midway. ABORT undoes just the failing statement; restoring the earlier ones is
    // up to the step's transaction.
    fx.db().exec("CREATE TRIGGER block_show BEFORE INSERT ON wlkshow WHEN NEW.BZ = 5 "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    LedgerRunReport r = runStep(fx, host);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.failedStep, 7);
    EXPECT_TRUE(r.error.contains("disk full"));
    EXPECT_EQ(dumpSums(fx.db()), sums);
    auto count = [&](const char *sql) { return fx.db().scalar(sql).toInt(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM WLK WHERE ZY = '项目余额数'"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 6"), 4);
    // One opening per year plus three rows per month: 14 for the receivable, 8 for the payable and
    // 4 for the deposit make 26, doubled for the two code levels.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wlkshow"), 52);
}
