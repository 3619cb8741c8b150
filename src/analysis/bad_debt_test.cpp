/*
 * Checks the provision table against a small ledger covering two months of 2023. The fixture's
 * month writes FLZ rows, the check runs over them, and row reads four columns of HzzbTemp1 back by
 * label.
 */
#include "analysis/bad_debt.h"

#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

class BadDebt : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    void month(const char *yf, const char *name, double opening, double closing, double jf, double df)
    {
        p.db->execute("INSERT INTO FLZ (YF, KMBH, KMMC, NCJFYE, QCDFYE, QMJFYE, JFFSE, DFFSE) "
                      "VALUES (?1, '', ?2, 0, ?3, ?4, ?5, ?6)",
                      {yf, name, opening, closing, jf, df});
    }
    // The values come as required, book, raise, reduce. A label with no row yields an empty list,
    // so the indexing in the test relies on the row being there.
    QVariantList row(const QString &label)
    {
        return p.db->rows("SELECT \"应提数\", \"坏账准备账面余额\", \"提取坏账准备\", \"冲减坏账准备\" FROM HzzbTemp1 "
                          "WHERE \"月份\" = ?1",
                          {label})
            .value(0);
    }
};

} // namespace

TEST_F(BadDebt, ComparesTheRequiredProvisionWithTheBookOneMonthByMonth)
{
    // The older spellings of receivables and provision are found as well.
    month("202301", "应收帐款", 0, 100000, 0, 0);
    month("202301", "其他应收款", 0, 20000, 0, 0);
    month("202301", "坏帐准备", 5000, 0, 0, 0);
    month("202302", "应收账款", 0, 100000, 0, 0);
    // The 5000 here is not read by the check: February's book balance is carried over from
    // January's opening.
    month("202302", "坏账准备", 5000, 0, 0, 0);
    // The second pass must give the same table, which shows that the rebuild replaces the rows
    // instead of adding to them.
    for (int run = 0; run < 2; ++run) {
        runBadDebtCheck(*p.db, "2023", badDebtRate("0.05"));
        // One opening row plus twelve months.
        EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM HzzbTemp1").toInt(), 13);
        const QVariantList jan = row("202301");
        EXPECT_DOUBLE_EQ(jan[0].toDouble(), 6000);
        EXPECT_DOUBLE_EQ(jan[1].toDouble(), 5000);
        EXPECT_DOUBLE_EQ(jan[2].toDouble(), 1000);
        EXPECT_TRUE(jan[3].isNull());
        // Equal balances: neither raise nor reduce.
        const QVariantList feb = row("202302");
        EXPECT_TRUE(feb[2].isNull());
        EXPECT_TRUE(feb[3].isNull());
        // A month the ledger lacks keeps the book balance and judges nothing.
        const QVariantList mar = row("202303");
        EXPECT_DOUBLE_EQ(mar[1].toDouble(), 5000);
        EXPECT_TRUE(mar[0].isNull());
        EXPECT_TRUE(mar[2].isNull());
        EXPECT_TRUE(mar[3].isNull());
    }
    EXPECT_THROW(badDebtRate("五个百分点"), BadDebtError);
}
