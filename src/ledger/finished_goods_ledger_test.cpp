// The finished-goods ledger on small hand-made books whose figures are
// worked out here by hand.
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

namespace {

// The goods step comes fifth, so its report is steps[4]. It reads what the steps before it leave
// behind: the month keys in flzyf and the money openings in FLZ.
const QStringList kSteps = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐"), QStringLiteral("产成品")};

// Collects the notices that the step hands over after its commit. Messages pile up when one host
// serves several runs, so a test that looks for a notice gives that run a fresh host.
struct Quiet : LedgerExecutor::Host {
    QStringList messages;
    void message(const QString &t) override { messages << t; }
};

LedgerRunReport run(LedgerFixture &fx, Quiet &host, const QString &step = {})
{
    LedgerExecutor ex(fx.db(), {fx.templateName(), step, fx.projectKey(), {}}, &host);
    return ex.execute();
}

// Money and quantity of one CCPK3 row, each balance as a signed net.
struct Goods {
    // Debit counts as positive in the nets. The members are filled by position, both in readGoods
    // and in the expected tables, so their order must match the SELECT list.
    double openMoney = 0, openQty = 0;
    double inMoney = 0, outMoney = 0, inQty = 0, outQty = 0;
    double ytdIn = 0, ytdOut = 0, ytdInQty = 0, ytdOutQty = 0;
    double startMoney = 0, startQty = 0, endMoney = 0, endQty = 0;
    QString name, direction;
};

QMap<QPair<QString, QString>, Goods> readGoods(db::Database &db)
{
    QMap<QPair<QString, QString>, Goods> out;
    // A net such as QCJFYE - QCDFYE cannot tell 5 - 0 from 0 - (-5), so the last column takes the
    // smallest of ten stored halves. MIN with several arguments is SQLite's per-row function, not
    // the aggregate, so column 18 is checked for each row.
    auto st = db.prepare(
        "SELECT YF, KMBH, NCJFYE - NCDFYE, NCJFSL - NCDFSL, JFFSE, DFFSE, JFSL, DFSL, JFLJFSE, DFLJFSE, jfljsl, "
        "dfljsl, QCJFYE - QCDFYE, qcjfsl - qcdfSL, QMJFYE - QMDFYE, qmjfsl - qmdfsl, KMMC, KMFX, "
        "MIN(NCJFYE, NCDFYE, QCJFYE, QCDFYE, QMJFYE, QMDFYE, qcjfsl, qcdfSL, qmjfsl, qmdfsl) FROM CCPK3");
    while (st.next()) {
        EXPECT_GE(st.real(18), 0) << "a split balance is negative";
        out.insert({st.text(0), st.text(1)},
                   {st.real(2), st.real(3), st.real(4), st.real(5), st.real(6), st.real(7), st.real(8), st.real(9),
                    st.real(10), st.real(11), st.real(12), st.real(13), st.real(14), st.real(15), st.text(16),
                    st.text(17)});
    }
    return out;
}

// 140501 opens with 1000.00 and 10 units, takes in 5 units for 500.00 and
// gives out 8 for 800.00 in March; 140502 opens with 300.00 but has no
// opening quantity and takes in 1 unit for 30.00 in June. The vouchers have
// lines in January, March and June.
void writeBooks(LedgerFixture &fx)
{
    fx.setLengths("4,6");
    fx.addAccount("1001", QStringLiteral("库存现金"));
    fx.addAccount("1405", QStringLiteral("库存商品"));
    fx.addAccount("140501", QStringLiteral("甲产品"));
    fx.addAccount("140502", QStringLiteral("乙产品"));
    fx.addAccount("6001", QStringLiteral("主营业务收入"), QStringLiteral("贷"));
    fx.addOpening("140501", 1000, 0);
    fx.addOpening("140502", 300, 0);
    fx.addOpening("1001", 0, 1300);
    // No goods move here, but the voucher puts 202401 into the month list, so the goods ledger
    // must supply January rows without movement.
    fx.addLine("20240110", "1", "1001", 50, 0);
    fx.addLine("20240110", "1", "6001", 0, 50);
    fx.addLine("20240305", "1", "140501", 500, 0);
    fx.addLine("20240305", "1", "1001", 0, 500);
    fx.addLine("20240320", "2", "1001", 800, 0);
    fx.addLine("20240320", "2", "140501", 0, 800);
    fx.addLine("20240610", "1", "140502", 30, 0);
    fx.addLine("20240610", "1", "1001", 0, 30);
    // As the conversion lays them out.
    fx.db().exec("CREATE TABLE CCPK1 (KMBH VARCHAR(40), PZRQ VARCHAR(12), JJE REAL, DJE REAL, JSL REAL, DSL REAL, "
                 "ZUSEINDEX INTEGER)");
    fx.db().exec("CREATE TABLE ccpk2 (KMBH VARCHAR(40), jsl REAL, dsl REAL, jje REAL, dje REAL, ZUSEINDEX INTEGER)");
    // The trailing blank in '140501 ' makes the step drop any rows read ahead and trim CCPK1
    // before it sums.
    fx.db().exec("INSERT INTO CCPK1 (KMBH, PZRQ, JJE, DJE, JSL, DSL) VALUES "
                 "('140501 ', '20240305', 500, 0, 5, 0), ('140501', '20240320', 0, 800, 0, 8), "
                 "('140502', '20240610', 30, 0, 1, 0)");
    // The leading blank must go before the roll-up: substr(' 140501', 1, 4) would give ' 140' and
    // never meet 1405. The NULL in dsl counts as 0. The 1000 in jje does not open the money; that
    // figure comes from FLZ.
    fx.db().exec("INSERT INTO ccpk2 (KMBH, jsl, dsl, jje, dje) VALUES (' 140501', 10, NULL, 1000, 0)");
}

// Money openings held on bottom-level codes; a1 whether opening quantities are too.
void setOpeningRollUp(LedgerFixture &fx, const QString &a1)
{
    // Removing the template's row first lets a test switch the option midway and still leave one
    // row to read.
    fx.db().execute("DELETE FROM mhsys.FLZMB4 WHERE MBMC = ?1", {fx.templateName()});
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH, a1) VALUES (?1, '是', ?2)", {fx.templateName(), a1});
}

struct Expected {
    const char *yf, *code;
    Goods g;
};

void expectGoods(const QMap<QPair<QString, QString>, Goods> &got, const QVector<Expected> &want)
{
    EXPECT_EQ(got.size(), want.size());
    for (const Expected &e : want) {
        SCOPED_TRACE(std::string(e.yf) + " " + e.code);
        ASSERT_TRUE(got.contains({e.yf, e.code}));
        const Goods &g = got[{e.yf, e.code}];
        const double have[] = {g.openMoney, g.openQty, g.inMoney, g.outMoney, g.inQty, g.outQty, g.ytdIn, g.ytdOut,
                               g.ytdInQty, g.ytdOutQty, g.startMoney, g.startQty, g.endMoney, g.endQty};
        const double need[] = {e.g.openMoney, e.g.openQty, e.g.inMoney, e.g.outMoney, e.g.inQty, e.g.outQty,
                               e.g.ytdIn, e.g.ytdOut, e.g.ytdInQty, e.g.ytdOutQty, e.g.startMoney, e.g.startQty,
                               e.g.endMoney, e.g.endQty};
        // The index in a failure message counts through the arrays above: 0 is openMoney, 1 is
        // openQty, 13 is endQty.
        for (size_t i = 0; i < std::size(have); ++i)
            EXPECT_DOUBLE_EQ(have[i], need[i]) << "column " << i;
    }
}

} // namespace

TEST(FinishedGoodsLedger, CarriesMoneyAndQuantityThroughEveryMonthAndLevel)
{
    LedgerFixture fx;
    writeBooks(fx);
    fx.tickSteps(kSteps);
    setOpeningRollUp(fx, QStringLiteral("是"));
    Quiet host;
    LedgerRunReport r = run(fx, host);
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    ASSERT_EQ(r.steps.size(), 5);
    EXPECT_EQ(r.steps[4].state, StepState::Done);
    // Three months times the codes 1405, 140501 and 140502. Accounts 1001 and 6001 have vouchers
    // but no lines in CCPK1, so they get no rows.
    EXPECT_EQ(r.steps[4].rows.value(0), (QPair<QString, qint64>{"CCPK3", 9}));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();

    // open money, qty | in, out money | in, out qty | ytd money | ytd qty | start money, qty | end money, qty
    const QVector<Expected> want = {
        {"202401", "140501", {1000, 10, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 10, 1000, 10}},
        {"202403", "140501", {1000, 10, 500, 800, 5, 8, 500, 800, 5, 8, 1000, 10, 700, 7}},
        {"202406", "140501", {1000, 10, 0, 0, 0, 0, 500, 800, 5, 8, 700, 7, 700, 7}},
        // a money opening without an opening quantity
        {"202401", "140502", {300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 300, 0}},
        {"202403", "140502", {300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 300, 0}},
        {"202406", "140502", {300, 0, 30, 0, 1, 0, 30, 0, 1, 0, 300, 0, 330, 1}},
        // the parent: its children summed, opening quantities rolled up
        {"202401", "1405", {1300, 10, 0, 0, 0, 0, 0, 0, 0, 0, 1300, 10, 1300, 10}},
        {"202403", "1405", {1300, 10, 500, 800, 5, 8, 500, 800, 5, 8, 1300, 10, 1000, 7}},
        {"202406", "1405", {1300, 10, 30, 0, 1, 0, 530, 800, 6, 8, 1000, 7, 1030, 8}},
    };
    const auto got = readGoods(fx.db());
    expectGoods(got, want);
    // The name is looked up in KMK, as CCPK1 has no name column. The direction follows the sign of
    // the closing money, here 700 debit.
    EXPECT_EQ((got[{"202403", "140501"}].name), QStringLiteral("甲产品"));
    EXPECT_EQ((got[{"202403", "140501"}].direction), QStringLiteral("借"));

    // Without the roll-up the parent has no opening quantity: it closes 2 units in credit.
    setOpeningRollUp(fx, QStringLiteral("否"));
    ASSERT_FALSE(run(fx, host, QStringLiteral("产成品")).failed);
    const auto parentOnly = readGoods(fx.db());
    EXPECT_DOUBLE_EQ((parentOnly[{"202406", "1405"}].openQty), 0);
    // 0 + 6 units in - 8 units out; the 10 opening units stay on 140501, which still closes at 7.
    EXPECT_DOUBLE_EQ((parentOnly[{"202406", "1405"}].endQty), -2);
    EXPECT_EQ(fx.db().scalar("SELECT qmdfsl FROM CCPK3 WHERE YF = '202406' AND KMBH = '1405'").toDouble(), 2);
    EXPECT_DOUBLE_EQ((parentOnly[{"202406", "140501"}].endQty), 7);
}

TEST(FinishedGoodsLedger, TemplatePeriodsAreItsMonths)
{
    LedgerFixture fx;
    writeBooks(fx);
    // Option 2 makes the template's periods the months, so the NY text from FLZMB3 becomes the key
    // YF in place of yyyymm.
    fx.tickSteps(kSteps, "2");
    setOpeningRollUp(fx, QStringLiteral("否"));
    // The first period has no goods movement and gets its rows from the fill-in of missing months.
    // Running totals and the choice of the first month go by the text order of the keys, in which
    // '第1期' precedes '第2期'.
    fx.db().execute("INSERT INTO mhsys.FLZMB3 (MBMC, BH, NY, STRQ, ENDRQ) VALUES "
                    "(?1, 1, '第1期', '20240101', '20240229'), (?1, 2, '第2期', '20240301', '20241231')",
                    {fx.templateName()});
    Quiet host;
    ASSERT_FALSE(run(fx, host).failed);
    // No roll-up option: only the bottom-level code has its opening quantity.
    const QVector<Expected> want = {
        {"第1期", "140501", {1000, 10, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 10, 1000, 10}},
        {"第2期", "140501", {1000, 10, 500, 800, 5, 8, 500, 800, 5, 8, 1000, 10, 700, 7}},
        {"第1期", "140502", {300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 300, 0}},
        {"第2期", "140502", {300, 0, 30, 0, 1, 0, 30, 0, 1, 0, 300, 0, 330, 1}},
        {"第1期", "1405", {1300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1300, 0, 1300, 0}},
        {"第2期", "1405", {1300, 0, 530, 800, 6, 8, 530, 800, 6, 8, 1300, 0, 1030, -2}},
    };
    const auto got = readGoods(fx.db());
    expectGoods(got, want);
}

TEST(FinishedGoodsLedger, NoticesEndTheStepOrOnlyInform)
{
    struct Case {
        const char *name;
        // Applied after a good first run, so that CCPK3 has rows to keep or replace.
        std::function<void(LedgerFixture &)> change;
        const char *notice;
        bool ledgerKept;  // CCPK3 still holds the first run's rows
    } cases[] = {
        {"no movements", [](LedgerFixture &fx) { fx.db().exec("DELETE FROM CCPK1"); }, "没有产成品库，不能进行", true},
        {"no movement table", [](LedgerFixture &fx) { fx.db().exec("DROP TABLE CCPK1"); }, "没有产成品库，不能进行",
         true},
        {"periods missing",
         [](LedgerFixture &fx) {
             // Option 2 without rows in FLZMB3 leaves the step nothing to read, and it stops
             // before it empties CCPK3.
             fx.db().execute("UPDATE mhsys.FLZMB1 SET BHSM = '2' WHERE MBMC = ?1", {fx.templateName()});
         },
         "没有定义会计期间", true},
        {"no opening quantities", [](LedgerFixture &fx) { fx.db().exec("DELETE FROM ccpk2"); }, "没有产成品年初数",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture fx;
        writeBooks(fx);
        fx.tickSteps(kSteps);
        Quiet host;
        ASSERT_FALSE(run(fx, host).failed);
        const auto before = readGoods(fx.db());
        c.change(fx);
        Quiet second;
        // Just the goods step runs again, so the monthly ledger keeps its openings and the change
        // affects this step alone.
        LedgerRunReport r = run(fx, second, QStringLiteral("产成品"));
        ASSERT_FALSE(r.failed) << r.error.toStdString();
        EXPECT_TRUE(second.messages.contains(QString::fromUtf8(c.notice))) << second.messages.join('|').toStdString();
        const auto after = readGoods(fx.db());
        if (c.ledgerKept) {
            // These cases return before the DELETE on CCPK3, so 140501 still closes at 10 + 5 - 8
            // = 7.
            EXPECT_EQ(after.size(), before.size());
            EXPECT_DOUBLE_EQ((after[{"202406", "140501"}].endQty), 7);
        } else {
            // Quantities open at 0; money still opens from the monthly ledger.
            EXPECT_DOUBLE_EQ((after[{"202406", "140501"}].endQty), -3);
            // 1000 + 500 - 800, with the 1000 taken from FLZ, while the quantity above is 0 + 5 -
            // 8.
            EXPECT_DOUBLE_EQ((after[{"202406", "140501"}].endMoney), 700);
        }
    }
}

TEST(FinishedGoodsLedger, AFailureLeavesThePreviousLedger)
{
    LedgerFixture fx;
    writeBooks(fx);
    fx.tickSteps(kSteps);
    Quiet host;
    ASSERT_FALSE(run(fx, host).failed);
    const auto before = readGoods(fx.db());
    // Had the rerun been kept, June would show 1 unit in and a closing quantity of 8 instead of 7.
    fx.db().exec("INSERT INTO CCPK1 (KMBH, PZRQ, JJE, DJE, JSL, DSL) VALUES ('140501', '20240601', 10, 0, 1, 0)");
    // The step first updates QMJFYE in its balance part, after CCPK3 has been emptied, refilled
    // and given its openings. Failing there tests that the rollback brings back deleted rows, not
    // merely that nothing was begun.
    fx.db().exec("CREATE TRIGGER block_goods BEFORE UPDATE OF QMJFYE ON CCPK3 "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    LedgerRunReport r = run(fx, host, QStringLiteral("产成品"));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.failedStep, 6);
    // The text raised by the trigger reaches the run report, which shows that the failure is the
    // intended one.
    EXPECT_TRUE(r.error.contains("disk full"));
    const auto after = readGoods(fx.db());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_DOUBLE_EQ((after[{"202406", "140501"}].inQty), 0);
    EXPECT_DOUBLE_EQ((after[{"202406", "140501"}].endQty), (before[{"202406", "140501"}].endQty));
}
