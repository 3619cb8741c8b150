/*
 * Checks the loan figures on their own and then their storage in a test project's database. The
 * plain test calls estimateLoan and parseLoanDate directly; the fixture tests save, refresh and
 * delete through the module's functions and read the columns of LDKLX back with SQL. Database
 * failures are provoked with triggers.
 */
#include "analysis/loan_interest.h"

#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

TEST(LoanInterest, EstimatesByDaysAmountAndRate)
{
    // Interest worked by hand: 365 days * 100000 = 36500000, times 0.0365 / 365 = 3650. The third
    // case types a monthly rate of 0.5, which the annual rate must replace with 0.01.
    struct Case {
        LoanEntry entry;
        qint64 days;
        double product, monthly, interest;
    } cases[] = {
        {{"100000", "0.0365", "", "1998-1-1", "1999-1-1"}, 365, 36500000, 0.0365 / 12, 3650},
        {{"100000", "0.0365", "", "19980101", "19990101"}, 365, 36500000, 0.0365 / 12, 3650},
        {{"1000", "0.12", "0.5", "1998-1-1", "1998-1-31"}, 30, 30000, 0.01, 30000 * 0.12 / 365},
        // No annual rate: the typed monthly rate stays.
        {{"1000", "0", "0.01", "1998-1-1", "1998-1-31"}, 30, 30000, 0.01, 30000 * 0.12 / 365},
    };
    for (const Case &c : cases) {
        const LoanFigures f = estimateLoan(c.entry);
        EXPECT_EQ(f.days, c.days);
        EXPECT_DOUBLE_EQ(f.product, c.product);
        EXPECT_DOUBLE_EQ(f.monthlyRate, c.monthly);
        EXPECT_NEAR(f.interest, c.interest, 1e-9);
    }
    // The first has the right shape but names no real day; the second lacks a four-digit year.
    EXPECT_FALSE(parseLoanDate("1998-2-30"));
    EXPECT_FALSE(parseLoanDate("98-1-1"));
}

namespace {

class Loans : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    QVariant get(int bh, const char *column)
    {
        // The column name goes into the text because SQL binds only values; the tests pass
        // literals.
        return p.db->scalar(QStringLiteral("SELECT %1 FROM LDKLX WHERE BH = ?1").arg(column), {bh});
    }
};

} // namespace

TEST_F(Loans, SavesNewLoansAndUpdatesTheEditedOne)
{
    EXPECT_EQ(saveLoan(*p.db, {"100000", "0.0365", "", "1998-1-1", "1999-1-1"}, std::nullopt), 1);
    EXPECT_EQ(saveLoan(*p.db, {"5000", "0.12", "", "1998-1-1", "1998-3-1"}, std::nullopt), 2);
    EXPECT_NEAR(get(1, "LX").toDouble(), 3650, 1e-9);
    EXPECT_EQ(get(1, "TS").toInt(), 365);
    // Two 确认 in edit mode update the same loan.
    const LoanEntry edited{"200000", "0.0365", "", "1998-1-1", "1999-1-1"};
    EXPECT_EQ(saveLoan(*p.db, edited, 1), 1);
    EXPECT_EQ(saveLoan(*p.db, edited, 1), 1);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 2);
    // Twice the amount at the same rate and days doubles the interest from 3650 to 7300.
    EXPECT_NEAR(get(1, "LX").toDouble(), 7300, 1e-9);

    // Empty, unreadable and zero amounts are refused even though the rate and dates are good.
    for (const char *amount : {"", "abc", "0"})
        EXPECT_THROW(saveLoan(*p.db, {amount, "0.1", "", "1998-1-1", "1999-1-1"}, std::nullopt), LoanError);
    EXPECT_THROW(saveLoan(*p.db, {"1", "0.1", "", "1998-13-1", "1999-1-1"}, std::nullopt), LoanError);
    // An end before the start is saved only when confirmed.
    try {
        saveLoan(*p.db, {"1000", "0.0365", "", "1999-1-1", "1998-1-1"}, std::nullopt);
        // Reached only if the save did not throw.
        ADD_FAILURE();
    } catch (const LoanError &e) {
        EXPECT_TRUE(e.confirm);
    }
    // None of the refused saves left a row behind, so the confirmed one gets number 3.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 2);
    EXPECT_EQ(saveLoan(*p.db, {"1000", "0.0365", "", "1999-1-1", "1998-1-1"}, std::nullopt, true), 3);
    EXPECT_LT(get(3, "LX").toDouble(), 0);
}

TEST_F(Loans, RefreshRecomputesFromTheStoredRates)
{
    saveLoan(*p.db, {"100000", "0.0365", "", "1998-1-1", "1999-1-1"}, std::nullopt);
    saveLoan(*p.db, {"1000", "0", "0.01", "1998-1-1", "1998-1-31"}, std::nullopt);
    // Doubling YLX directly in the table leaves MLX and LX stale until the refresh.
    p.db->execute("UPDATE LDKLX SET YLX = 0.073 WHERE BH = 1");  // edited in the grid
    refreshLoans(*p.db);
    EXPECT_NEAR(get(1, "MLX").toDouble(), 0.073 / 12, 1e-15);
    EXPECT_NEAR(get(1, "LX").toDouble(), 7300, 1e-9);
    // Loan 2 has no annual rate, so its typed monthly rate must survive.
    EXPECT_DOUBLE_EQ(get(2, "MLX").toDouble(), 0.01);
    EXPECT_EQ(get(2, "TS").toInt(), 30);
}

TEST_F(Loans, AFailedSaveIsReportedAndKeepsTheRow)
{
    saveLoan(*p.db, {"100000", "0.0365", "", "1998-1-1", "1999-1-1"}, std::nullopt);
    // The triggers abort the statement inside SQLite, so the error comes from the database after
    // the entry has passed its checks.
    p.db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON LDKLX BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    p.db->exec("CREATE TRIGGER refuse2 BEFORE INSERT ON LDKLX BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    EXPECT_THROW(saveLoan(*p.db, {"5", "0.1", "", "1998-1-1", "1999-1-1"}, 1), db::DbError);
    EXPECT_THROW(saveLoan(*p.db, {"5", "0.1", "", "1998-1-1", "1999-1-1"}, std::nullopt), db::DbError);
    // Still the first amount, not 5.
    EXPECT_DOUBLE_EQ(get(1, "DKE").toDouble(), 100000);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 1);
    p.db->exec("CREATE TRIGGER refuse3 BEFORE DELETE ON LDKLX BEGIN SELECT RAISE(ABORT, '只读'); END");
    EXPECT_THROW(deleteLoan(*p.db, 1), db::DbError);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 1);
}
