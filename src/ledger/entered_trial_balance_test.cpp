// The entered trial balance: the last month of FLZ with the entered-balance
// adjustments folded in.
#include "ledger/entered_trial_balance.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::ledger;

namespace {

struct Quiet : LedgerExecutor::Host {
    void message(const QString &) override {}
};

// These steps fill the monthly ledger FLZ and its month list, which the rebuild reads. The
// entered-balance step is not among them, so a test starts it itself.
const QStringList kSpine = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐")};

LedgerRunReport run(LedgerFixture &fx, const QString &oneStep = {})
{
    Quiet host;
    LedgerExecutor ex(fx.db(), {fx.templateName(), oneStep, fx.projectKey(), {}}, &host);
    return ex.execute();
}

// Three-level books: 101 with 10101 and 10102, 201; two months.
void smallBooks(LedgerFixture &fx)
{
    // Lengths 3 and 5 make 101 the parent of 10101 and 10102, while 201 is a first-level code
    // without children.
    fx.setLengths("3,5");
    fx.tickSteps(kSpine);
    fx.addAccount("101", QStringLiteral("现金"));
    fx.addAccount("10101", QStringLiteral("人民币"));
    fx.addAccount("10102", QStringLiteral("外币"));
    fx.addAccount("201", QStringLiteral("借款"), QStringLiteral("贷"));
    fx.addOpening("10101", 100, 0);
    fx.addOpening("201", 0, 100);
    fx.addLine("20240110", "1", "10101", 40, 0);
    fx.addLine("20240110", "1", "201", 0, 40);
    fx.addLine("20240215", "1", "10102", 25, 0);
    fx.addLine("20240215", "1", "201", 0, 25);
    ASSERT_FALSE(run(fx).failed);
}

// The member order is the column order of the SELECT in readEntered, which fills the struct by
// position, so move a member and its column together.
struct Entered {
    double fselrj, fselrd, lrTJF, lrTDF, jffse, dffse, jfljfse, dfljfse, qcjfye, qcdfye, qmjfye, qmdfye;
    QString yf, kmfx;
};

QMap<QString, Entered> readEntered(db::Database &db)
{
    QMap<QString, Entered> out;
    auto st = db.prepare("SELECT kmbh, fselrj, fselrd, lrTJF, lrTDF, jffse, dffse, jfljfse, dfljfse, qcjfye, "
                         "qcdfye, qmjfye, qmdfye, yf, kmfx FROM FLZLR");
    while (st.next())
        out[st.text(0)] = {st.real(1), st.real(2), st.real(3), st.real(4), st.real(5), st.real(6), st.real(7),
                           st.real(8), st.real(9), st.real(10), st.real(11), st.real(12), st.text(13), st.text(14)};
    return out;
}

} // namespace

TEST(EnteredTrialBalance, WithoutAdjustmentsEqualsTheLastMonth)
{
    LedgerFixture fx;
    smallBooks(fx);
    // A month imported by the simple reports sorts after the year's last.
    fx.db().exec("INSERT INTO FLZ (YF, KMBH, JFFSE) VALUES ('202412导入', '101', 999)");
    // The key goes into flzyf as well because the rebuild picks its month there. As text
    // '202412导入' is greater than '202402', so without the filter on marked months MAX(yf) would
    // choose it and 101 would show 999.
    fx.db().exec("INSERT INTO flzyf (yf) VALUES ('202412导入')");
    ASSERT_FALSE(run(fx, QStringLiteral("过数去录入余额表")).failed);

    const auto got = readEntered(fx.db());
    // The expected figures are the monthly ledger's own February rows. The rebuild copies
    // movements and year openings but works the balances out again, so equality shows that both
    // follow one balance rule.
    auto st = fx.db().prepare("SELECT KMBH, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QCJFYE, QCDFYE, QMJFYE, QMDFYE, KMFX "
                              "FROM FLZ WHERE YF = '202402'");
    int rows = 0;
    while (st.next()) {
        ++rows;
        SCOPED_TRACE(st.text(0).toStdString());
        ASSERT_TRUE(got.contains(st.text(0)));
        const Entered &e = got[st.text(0)];
        EXPECT_EQ(e.yf, "202402");
        EXPECT_DOUBLE_EQ(e.fselrj, st.real(1));
        EXPECT_DOUBLE_EQ(e.fselrd, st.real(2));
        EXPECT_DOUBLE_EQ(e.jffse, st.real(1));
        EXPECT_DOUBLE_EQ(e.dffse, st.real(2));
        EXPECT_DOUBLE_EQ(e.jfljfse, st.real(3));
        EXPECT_DOUBLE_EQ(e.dfljfse, st.real(4));
        EXPECT_DOUBLE_EQ(e.qcjfye, st.real(5));
        EXPECT_DOUBLE_EQ(e.qcdfye, st.real(6));
        EXPECT_DOUBLE_EQ(e.qmjfye, st.real(7));
        EXPECT_DOUBLE_EQ(e.qmdfye, st.real(8));
        EXPECT_EQ(e.kmfx, st.text(9));
        EXPECT_EQ(e.lrTJF, 0);
        EXPECT_EQ(e.lrTDF, 0);
    }
    // Four accounts give four rows; this catches a query that finds nothing, where the loop would
    // check nothing.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(got.size(), rows);
    // The statement stage is told to rebuild its totals.
    EXPECT_EQ(fx.db().scalar("SELECT ztzflhzwork FROM ztzflk3").toString(), QStringLiteral("是"));
}

TEST(EnteredTrialBalance, AdjustmentsMoveTheRowsTheyReach)
{
    struct Case {
        const char *name;
        const char *toLevelOne;  // ztzflk3.ztzflhz
        // The credit of 50 on 201 is not tabled: its code already has first-level length, so it
        // gets the same amount either way.
        double adj101, adj10101, adj10102;  // debit adjustment received
    } cases[] = {
        // Summed to level 1: only the first-level row moves.
        {"level 1", "是", 50, 0, 0},
        // Per code: the entered code and its parent move.
        {"per code", "否", 50, 50, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture fx;
        smallBooks(fx);
        fx.db().execute("INSERT INTO ztzflk3 (ztzflhz, ztzflhzwork) VALUES (?1, '否')", {QString::fromUtf8(c.toLevelOne)});
        // A line without an account code, which the sums skip through length(kmbh) > 0.
        fx.db().exec("INSERT INTO ztzflk2lrbb (sjjd, bh, bh1, bh2) VALUES ('第1', 1, 1, 1)");
        fx.db().exec("INSERT INTO ztzflk2lrbb (kmbh, kmmc, jf, df, bh, bh1, bh2, bh3) VALUES "
                     "('10101', '人民币', 50, 0, 1, 1, 1, 2), ('201', '借款', 0, 50, 1, 1, 1, 3)");
        rebuildEnteredTrialBalance(fx.db());
        const auto before = readEntered(fx.db());
        // The second run must replace the first: were the adjustment sums not emptied, the 50
        // would count twice.
        rebuildEnteredTrialBalance(fx.db());
        const auto got = readEntered(fx.db());
        EXPECT_EQ(got.keys(), before.keys());
        for (const auto &[code, adj] : {std::pair{"101", c.adj101}, std::pair{"10101", c.adj10101},
                                        std::pair{"10102", c.adj10102}}) {
            SCOPED_TRACE(code);
            const Entered &e = got[code];
            EXPECT_DOUBLE_EQ(e.lrTJF, adj);
            EXPECT_DOUBLE_EQ(e.jffse, e.fselrj + adj);
            EXPECT_DOUBLE_EQ(e.qmjfye, before[code].qmjfye);  // two runs, one table
        }
        // 101: movement 40 + 25 (its opening sits on 10101), plus the adjustment.
        EXPECT_DOUBLE_EQ(got["101"].qmjfye, 65 + c.adj101);
        EXPECT_DOUBLE_EQ(got["101"].jfljfse, 65 + c.adj101);
        // The adjustment is part of the last month's movement, so it cancels out of the month's
        // start: with 50 on 101, closing 115 less movement 25 + 50 gives 40, which is January's
        // closing.
        EXPECT_DOUBLE_EQ(got["101"].qcjfye, 40);
        EXPECT_DOUBLE_EQ(got["10101"].qmjfye, 140 + c.adj10101);
        // Opening 100, movements 40 + 25 and adjustment 50 are all credit, so the net is -215: the
        // debit side holds 0 and this side 215.
        EXPECT_DOUBLE_EQ(got["201"].qmdfye, 215);
        EXPECT_EQ(got["201"].kmfx, QStringLiteral("贷"));
        EXPECT_EQ(fx.db().scalar("SELECT ztzflhzwork FROM ztzflk3").toString(), QStringLiteral("是"));
    }
}

TEST(EnteredTrialBalance, ALevelOneRollUpWithoutLengthsChangesNothing)
{
    LedgerFixture fx;
    smallBooks(fx);
    // This first run also makes sure ztzflk3 has a row for the UPDATE below to change.
    rebuildEnteredTrialBalance(fx.db());
    const auto before = readEntered(fx.db());
    fx.db().exec("DELETE FROM kmcd");
    // Starting from '否' makes a rollback visible, since the rebuild writes '是' before it looks at
    // the level lengths.
    fx.db().exec("UPDATE ztzflk3 SET ztzflhz = '是', ztzflhzwork = '否'");
    fx.db().exec("INSERT INTO ztzflk2lrbb (kmbh, jf, df) VALUES ('10101', 5, 0)");
    EXPECT_THROW(rebuildEnteredTrialBalance(fx.db()), db::DbError);
    // By the time of the throw FLZLR has been emptied and refilled and the flag set, all in a
    // transaction that is then left without a commit. The flag reading '否' again shows that this
    // was undone.
    EXPECT_EQ(readEntered(fx.db()).size(), before.size());
    EXPECT_EQ(fx.db().scalar("SELECT ztzflhzwork FROM ztzflk3").toString(), QStringLiteral("否"));
}
