// The finished-goods view and the bad-debt check on the README's path: a
// fresh installation, 示例公司 2023 registered with 标准SQLite格式, the
// accounting flow on the generated small books (seed 7), through adtool.
#include "analysis/finished_goods.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_sample.h"
#include "testkit/temp_install.h"

#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

using testkit::adtool;

// Rows are keyed by column title, so the checks do not depend on the order of the display fields.
QVector<QMap<QString, QString>> table(const QString &out, QStringList *header = nullptr)
{
    return testkit::tabTable(out, false, header);
}

using Sample = testkit::AdtoolSample;

// Built on first use and shared by the tests in this process, so changes one test makes to its
// project can reach the next.
Sample &sample()
{
    static Sample s;
    return s;
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// Checks the listing twice: row by row against CCPK3 itself, then for two goods accounts against
// the generator's own figures, which would also catch a wrongly built ledger.
TEST(FinishedGoodsOnSampleBooks, EveryRowEqualsTheLedgerAndTheGoodsOracle)
{
    Sample &s = sample();
    auto db = s.open();
    const auto rows = table(adtool(s.home, {"finished-goods", "--project", s.key, "--year"}));
    // Same order as finishedGoodsQuery ends with, so row i on both sides is the same account and
    // month.
    const auto ledger = db->rows("SELECT KMBH, YF, JFSL, DFSL, JFFSE, DFFSE, qmjfsl, QMJFYE FROM CCPK3 ORDER BY KMBH, YF");
    ASSERT_EQ(rows.size(), ledger.size());
    // Two empty lists would pass the size check and the loop without comparing anything.
    ASSERT_FALSE(rows.isEmpty());
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        const auto &l = ledger[i];
        SCOPED_TRACE((l[0].toString() + " " + l[1].toString()).toStdString());
        EXPECT_EQ(r["科目编号"], l[0].toString());
        EXPECT_EQ(r["月份"], l[1].toString());
        // The index follows the SELECT list above: 2 is JFSL, 5 is DFFSE, 7 is QMJFYE.
        EXPECT_EQ(r["借方数量"], money(l[2].toDouble()));
        EXPECT_EQ(r["贷方发生额"], money(l[5].toDouble()));
        EXPECT_EQ(r["期末借方余额"], money(l[7].toDouble()));
    }
    int checked = 0;
    for (const sd::GoodsRow &g : s.oracle.goods) {
        if (g.kmbh != "140501" && g.kmbh != "140502")
            continue;
        const auto r = std::find_if(rows.begin(), rows.end(),
                                    [&](const auto &x) { return x["科目编号"] == g.kmbh && x["月份"] == g.yf; });
        // Stops here on a missing row, because the lines below dereference the iterator.
        ASSERT_NE(r, rows.end()) << g.kmbh.toStdString() << " " << g.yf.toStdString();
        EXPECT_EQ((*r)["借方数量"], money(g.inQty));
        EXPECT_EQ((*r)["贷方数量"], money(g.outQty));
        EXPECT_EQ((*r)["借方发生额"], sd::centsText(g.inMoney));
        EXPECT_EQ((*r)["贷方发生额"], sd::centsText(g.outMoney));
        EXPECT_EQ((*r)["期末借方余额"], sd::centsText(g.closingMoney));
        ++checked;
    }
    // Fails if the oracle holds neither account, when the loop would have compared nothing.
    EXPECT_GT(checked, 0);
}

// Follows each filter by what it leaves in the output, then swaps two fields and swaps them back.
TEST(FinishedGoodsOnSampleBooks, GroupsLevelsBranchAndMonthChooseRowsAndFields)
{
    Sample &s = sample();
    QStringList header;
    // Debit and amount are on, credit and quantity off; a field shows when none of its groups is
    // off.
    table(adtool(s.home, {"finished-goods", "--project", s.key, "--groups", "借,金额"}), &header);
    EXPECT_TRUE(header.contains("借方发生额"));
    EXPECT_FALSE(header.contains("借方数量"));  // needs 数量 as well
    EXPECT_FALSE(header.contains("贷方发生额"));
    EXPECT_TRUE(header.contains("科目编号"));

    auto lengths = [&](const QStringList &extra) {
        QSet<int> seen;
        for (const auto &r : table(adtool(s.home, QStringList{"finished-goods", "--project", s.key, "--year"} + extra)))
            seen.insert(r["科目编号"].size());
        return seen;
    };
    // Level 1 codes have 4 characters and level 2 codes 6, so --multi adds the level above to the
    // one asked for.
    EXPECT_EQ(lengths({"--level", "2", "--multi"}), (QSet<int>{4, 6}));
    EXPECT_EQ(lengths({"--level", "2"}), (QSet<int>{6}));

    const auto branch = table(adtool(s.home, {"finished-goods", "--project", s.key, "--year", "--account", "1405"}));
    auto db = s.open();
    EXPECT_EQ(branch.size(), db->scalar("SELECT COUNT(*) FROM CCPK3 WHERE KMBH LIKE '1405%'").toInt());
    const auto march = table(adtool(s.home, {"finished-goods", "--project", s.key, "--month", "202303"}));
    ASSERT_FALSE(march.isEmpty());
    for (const auto &r : march)
        EXPECT_EQ(r["月份"], "202303");

    // Moving the first field up or the last down changes nothing.
    const auto before = db->rows("SELECT zdnamee, bh FROM ccpk4 ORDER BY bh");
    const int first = db->scalar("SELECT MIN(bh) FROM ccpk4").toInt();
    const int last = db->scalar("SELECT MAX(bh) FROM ccpk4").toInt();
    EXPECT_FALSE(analysis::moveFinishedGoodsField(*db, first, true));
    EXPECT_FALSE(analysis::moveFinishedGoodsField(*db, last, false));
    EXPECT_EQ(db->rows("SELECT zdnamee, bh FROM ccpk4 ORDER BY bh"), before);
    // Relies on first + 1 being in use. The second field takes position first, and moving that
    // position down restores the starting order.
    EXPECT_TRUE(analysis::moveFinishedGoodsField(*db, first + 1, true));
    EXPECT_EQ(db->scalar("SELECT zdnamee FROM ccpk4 ORDER BY bh LIMIT 1").toString(), before[1][0].toString());
    EXPECT_TRUE(analysis::moveFinishedGoodsField(*db, first, false));
    EXPECT_EQ(db->rows("SELECT zdnamee, bh FROM ccpk4 ORDER BY bh"), before);
}

TEST(BadDebtOnSampleBooks, ReceivablesAreTheLedgerClosingsAndTheRaiseTheirRate)
{
    Sample &s = sample();
    const auto rows = table(adtool(s.home, {"bad-debt", "--project", s.key, "--year", "2023", "--rate", "0.05"}));
    // The loop below passes over row 0 and compares the other twelve with the oracle month by
    // month.
    ASSERT_EQ(rows.size(), 13);
    QMap<QString, qint64> receivable, other;
    for (const sd::BalanceRow &b : s.oracle.balances) {
        if (b.kmbh == "1122")
            receivable[b.yf] = sd::BalanceRow::debitPart(b.qmye);
        if (b.kmbh == "1221")
            other[b.yf] = sd::BalanceRow::debitPart(b.qmye);
    }
    ASSERT_FALSE(receivable.isEmpty());
    for (int i = 1; i < rows.size(); ++i) {
        const auto &r = rows[i];
        const QString m = r["月份"];
        SCOPED_TRACE(m.toStdString());
        // Oracle amounts are whole cents; a zero shows as an empty cell.
        auto cell = [](qint64 c) { return c == 0 ? QString() : sd::centsText(c); };
        EXPECT_EQ(r["应收账款借方金额"], cell(receivable.value(m)));
        EXPECT_EQ(r["其他应收款借方余额"], cell(other.value(m)));
        // Cents become currency units before the rate: 100000 and 20000 cents give a base of
        // 1200.00 and a provision of 60.00.
        const double base = (receivable.value(m) + other.value(m)) / 100.0;
        EXPECT_EQ(r["提取坏账准备"], base == 0 ? QString() : money(base * 0.05));
        EXPECT_EQ(r["冲减坏账准备"], "");
    }
    // A rate that is no number must end with exit code 1 and a message, not count as zero.
    const testkit::ToolRun bad =
        testkit::runAdtool({"--home", s.home, "bad-debt", "--project", s.key, "--year", "2023", "--rate", "abc"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("不是数字"));
}
