/*
 * Runs the costing methods against a test project and compares the stored results with figures
 * small enough to work out by hand. Movements go in through saveMovement, runCosting prices them,
 * and the tests read CHK and CHKF1 back with SQL, so the load and save steps are covered too. The
 * last test leaves costing aside and checks how saveMovement and deleteMovement treat keys and bad
 * input.
 */
#include "analysis/costing.h"
#include "analysis/inventory_entry.h"

#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

// A movement as it would be typed in, hence the text figures. Issues mostly leave price and amount
// blank for the costing to fill.
struct Move {
    const char *date;
    int serial;
    const char *type;
    const char *quantity, *price, *amount;
    const char *difference = "";
};

// GoogleTest builds a new fixture object for each test, so p is constructed anew and movements
// entered by one test are not carried in it to the next.
class Costing : public ::testing::Test {
protected:
    testkit::InstalledProject p;

    void enter(const QVector<Move> &moves, const QString &item = QStringLiteral("钢材"))
    {
        for (const Move &m : moves) {
            MovementEntry e;
            e.date = m.date;
            e.serial = QString::number(m.serial);
            e.type = m.type;
            e.quantity = m.quantity;
            e.price = m.price;
            e.amount = m.amount;
            e.difference = m.difference;
            // A failed ASSERT returns from enter only; the calling test goes on with the movements
            // stored so far.
            ASSERT_TRUE(saveMovement(*p.db, item, e, EntryMode::New));
        }
    }
    // Looks a row up without its date, so the serials of one item must be unique within a test.
    // The column name is spliced in because SQL can't bind an identifier.
    QVariant field(int serial, const char *column, const QString &item = QStringLiteral("钢材"))
    {
        return p.db->scalar(QStringLiteral("SELECT %1 FROM CHK WHERE CHMC = ?1 AND CHXH = ?2").arg(column),
                            {item, serial});
    }
    // The fixed order makes two snapshots comparable with a plain equality check.
    QVector<QVariantList> snapshot() { return p.db->rows("SELECT * FROM CHK ORDER BY CHMC, CHRQ, CHXH"); }
};

// 20 units worth 110 come in and 14 go out, so 6 remain whatever the method; only their value
// differs.
const QVector<Move> twoInTwoOut{
    {"20230101", 1, "转入", "10", "5", "50"},
    {"20230102", 2, "转入", "10", "6", "60"},
    {"20230103", 3, "发出", "4", "", ""},
    {"20230104", 4, "发出", "10", "", ""},
};

} // namespace

TEST_F(Costing, FirstInFirstOutTakesReceiptsInOrderAndLeavesTheRestMarked)
{
    enter(twoInTwoOut);
    // An abnormal issue between them is neither taken nor counted.
    enter({{"20230103", 5, "非正常发出", "3", "5", "15"}});
    runCosting(*p.db, "钢材", CostingMethod::Fifo);
    EXPECT_DOUBLE_EQ(field(3, "CHJE").toDouble(), 20);
    // The 6 left of the first receipt at 5, plus 4 of the second at 6: 30 + 24.
    EXPECT_DOUBLE_EQ(field(4, "CHJE").toDouble(), 54);
    EXPECT_EQ(field(1, "JZBZ").toString(), "全转");
    EXPECT_EQ(field(2, "JZBZ").toString(), "半转");
    // What remains on the second receipt, 6 units worth 36, must agree with the closing balance
    // checked below.
    EXPECT_DOUBLE_EQ(field(2, "JZSL").toDouble(), 6);
    EXPECT_DOUBLE_EQ(field(2, "JZJE").toDouble(), 36);
    EXPECT_DOUBLE_EQ(field(3, "JCSL").toDouble(), 16);
    EXPECT_DOUBLE_EQ(field(3, "JCJE").toDouble(), 90);
    EXPECT_DOUBLE_EQ(field(4, "JCSL").toDouble(), 6);
    EXPECT_DOUBLE_EQ(field(4, "JCJE").toDouble(), 36);
    EXPECT_EQ(field(5, "JZBZ").toString(), " ");
    // Serial 5 sorts right after serial 3 of the same date, so it shows the balance that issue
    // left.
    EXPECT_DOUBLE_EQ(field(5, "JCSL").toDouble(), 16);
    EXPECT_DOUBLE_EQ(field(5, "CHJE").toDouble(), 15);
    // A second run starts from cleared marks and gives the same figures.
    runCosting(*p.db, "钢材", CostingMethod::Fifo);
    EXPECT_DOUBLE_EQ(field(4, "CHJE").toDouble(), 54);
}

TEST_F(Costing, LastInFirstOutTakesTheLatestEarlierReceipts)
{
    enter(twoInTwoOut);
    runCosting(*p.db, "钢材", CostingMethod::Lifo);
    // 4 units of the latest receipt at 6. The next issue takes its remaining 6 for 36 and 4 of the
    // older one for 20, which makes 56.
    EXPECT_DOUBLE_EQ(field(3, "CHJE").toDouble(), 24);
    EXPECT_DOUBLE_EQ(field(4, "CHJE").toDouble(), 56);
    EXPECT_DOUBLE_EQ(field(4, "JCSL").toDouble(), 6);
    EXPECT_DOUBLE_EQ(field(4, "JCJE").toDouble(), 30);
}

TEST_F(Costing, LastInFirstOutConsumesAnEarlierDatedReceiptWithAHigherSerial)
{
    // The first receipt has the highest serial but the earliest date. Choosing receipts by serial
    // alone would miss it, and the issue of 15 could not be covered.
    enter({{"20230101", 5, "转入", "10", "5", "50"},
           {"20230102", 1, "转入", "10", "6", "60"},
           {"20230103", 2, "发出", "15", "", ""}});
    runCosting(*p.db, "钢材", CostingMethod::Lifo);
    EXPECT_DOUBLE_EQ(field(2, "CHJE").toDouble(), 60 + 25);
}

TEST_F(Costing, IssuesOfZeroCostNothingAndOverIssuesStopWithoutWriting)
{
    // A zero issue must pass without a price and leave the 10 in stock untouched.
    enter({{"20230101", 1, "转入", "10", "5", "50"}, {"20230102", 2, "发出", "0", "", ""}});
    for (CostingMethod m : {CostingMethod::Fifo, CostingMethod::Lifo, CostingMethod::MovingAverage}) {
        runCosting(*p.db, "钢材", m);
        EXPECT_DOUBLE_EQ(field(2, "CHJE").toDouble(), 0);
        EXPECT_DOUBLE_EQ(field(2, "JCSL").toDouble(), 10);
    }
    enter({{"20230103", 3, "发出", "11", "", ""}});
    // Taken after the three runs above, so it holds their marks and balances; a stopped run must
    // not disturb those either.
    const auto before = snapshot();
    for (CostingMethod m : {CostingMethod::Fifo, CostingMethod::Lifo}) {
        try {
            runCosting(*p.db, "钢材", m);
            ADD_FAILURE() << "an over-issue must stop the run";
        } catch (const CostingError &e) {
            // The message has to name the date of the issue that failed, not that of the earlier
            // zero issue.
            EXPECT_TRUE(e.message.contains("20230103")) << e.message.toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Costing, MovingAverageRecomputesAfterEveryReceiptAndReturn)
{
    enter({{"20230101", 1, "转入", "10", "5", "50"},
           {"20230102", 2, "转入", "10", "6", "60"},
           {"20230103", 3, "发出", "5", "", ""},
           {"20230104", 4, "发出", "-2", "7", ""}});
    // The negative issue is a return of 2 at its own price of 7, not at the average of 5.5.
    runCosting(*p.db, "钢材", CostingMethod::MovingAverage);
    EXPECT_DOUBLE_EQ(field(3, "CHDJ").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(field(3, "CHJE").toDouble(), 27.5);
    EXPECT_DOUBLE_EQ(field(3, "JCSL").toDouble(), 15);
    EXPECT_DOUBLE_EQ(field(3, "JCJE").toDouble(), 82.5);
    EXPECT_DOUBLE_EQ(field(3, "JCDJ").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(field(4, "CHJE").toDouble(), -14);
    EXPECT_DOUBLE_EQ(field(4, "JCSL").toDouble(), 17);
    // The return adds 14 to the 82.5 and 2 to the 15 units.
    EXPECT_DOUBLE_EQ(field(4, "JCDJ").toDouble(), 96.5 / 17);
}

TEST_F(Costing, MovingAverageLeavesTheUnitCostOfAnEmptyStockEmpty)
{
    enter({{"20230101", 1, "转入", "10", "5", "50"}, {"20230102", 2, "发出", "10", "", ""}});
    runCosting(*p.db, "钢材", CostingMethod::MovingAverage);
    EXPECT_DOUBLE_EQ(field(2, "CHJE").toDouble(), 50);
    // No stock is left to divide by, so the unit cost is stored as null rather than 0.
    EXPECT_TRUE(field(2, "JCDJ").isNull());
}

TEST_F(Costing, MonthlyAverageGivesEveryIssueOfTheMonthItsUnitCost)
{
    enter({{"20230101", 1, "转入", "10", "5", "50"},
           {"20230105", 2, "发出", "5", "", ""},
           {"20230110", 3, "转入", "10", "6", "60"},
           {"20230120", 4, "发出", "5", "", ""}});
    runCosting(*p.db, "钢材", CostingMethod::MonthlyAverage);
    for (int serial : {2, 4}) {
        // Even the issue of the 5th gets 110 / 20, although the dearer receipt came on the 10th.
        EXPECT_DOUBLE_EQ(field(serial, "CHDJ").toDouble(), 5.5);
        EXPECT_DOUBLE_EQ(field(serial, "CHJE").toDouble(), 27.5);
    }
    EXPECT_DOUBLE_EQ(field(4, "JCJE").toDouble(), 55);
    // One year gives twelve months with a receipts and an issues row each, whether or not anything
    // moved.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHKF1").toInt(), 24);
    EXPECT_DOUBLE_EQ(p.db->scalar("SELECT CHJE FROM CHKF1 WHERE CHRQ = '202301' AND CHXH = 2").toDouble(), 55);
}

TEST_F(Costing, PlannedCostSpreadsTheMonthsDifferenceRate)
{
    enter({{"20230301", 1, "转入", "100", "10", "1000", "50"}, {"20230310", 2, "发出", "40", "10", "400"}});
    runCosting(*p.db, "钢材", CostingMethod::Planned);
    const QVariantList issue =
        p.db->rows("SELECT CYL, CHJE2, CYE, JCJE FROM CHKF1 WHERE CHRQ = '202303' AND CHXH = 2").value(0);
    // Stops the test before the indexing below if the summary row was not found, as value(0) then
    // returns an empty list.
    ASSERT_EQ(issue.size(), 4);
    // The rate is 50 / 1000; the issue of 400 carries 20 of the difference, leaving 30 of it and
    // 600 of the planned amount.
    EXPECT_DOUBLE_EQ(issue[0].toDouble(), 0.05);
    EXPECT_DOUBLE_EQ(issue[1].toDouble(), 20);
    EXPECT_DOUBLE_EQ(issue[2].toDouble(), 30);
    EXPECT_DOUBLE_EQ(issue[3].toDouble(), 600);
    EXPECT_DOUBLE_EQ(field(2, "CYL").toDouble(), 0.05);
    EXPECT_DOUBLE_EQ(field(2, "CYE").toDouble(), 30);
    EXPECT_DOUBLE_EQ(field(2, "JCJE").toDouble(), 600);
    // January and February have no planned amount: no rate, no division.
    EXPECT_TRUE(p.db->scalar("SELECT CYL FROM CHKF1 WHERE CHRQ = '202301' AND CHXH = 1").isNull());
}

TEST_F(Costing, RunsWithoutMovementsSayWhy)
{
    // The two methods stop for different reasons: the planned one finds no date range in CHK, the
    // monthly one no rows for the item.
    EXPECT_THROW(runCosting(*p.db, "钢材", CostingMethod::Planned), CostingError);
    EXPECT_THROW(runCosting(*p.db, "钢材", CostingMethod::MonthlyAverage), CostingError);
    EXPECT_FALSE(costingMethod("随便法"));
    EXPECT_EQ(costingMethod("后进先出法"), CostingMethod::Lifo);
}

TEST_F(Costing, EntryRefusesTakenKeysAndBadInputAndEditsInPlace)
{
    enter({{"20230101", 1, "转入", "10", "5", "50"}});
    enter({{"20230101", 1, "转入", "7", "5", "35"}}, QStringLiteral("木材"));  // same key, other item
    MovementEntry e{"20230101", "1", "3", "5", "15", "转入"};
    EXPECT_THROW(saveMovement(*p.db, "钢材", e, EntryMode::New), InventoryError);

    // In turn: a day that does not exist, a date one digit short, and a quantity that is not
    // written in digits.
    struct Bad {
        const char *date, *quantity;
    } bad[] = {{"20230230", "1"}, {"2023011", "1"}, {"20230105", "十"}};
    for (const Bad &b : bad) {
        MovementEntry x{b.date, "9", b.quantity, "5", "", "转入"};
        EXPECT_THROW(saveMovement(*p.db, "钢材", x, EntryMode::New), InventoryError) << b.date;
    }
    // A zero date and serial return an empty result, in contrast to the bad values above, which
    // throw.
    EXPECT_FALSE(saveMovement(*p.db, "钢材", MovementEntry{"0", "0"}, EntryMode::New));

    // Edit mode: a key the item holds is updated, of this item only; a new
    // key (the loaded row's serial changed) inserts and leaves the old row.
    e = MovementEntry{"20230101", "1", "12", "5", "60", "转入"};
    ASSERT_TRUE(saveMovement(*p.db, "钢材", e, EntryMode::Edit));
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK WHERE CHMC = '钢材'").toInt(), 1);
    EXPECT_DOUBLE_EQ(field(1, "CHSL").toDouble(), 12);
    EXPECT_DOUBLE_EQ(field(1, "CHSL", QStringLiteral("木材")).toDouble(), 7);
    // Changing the serial makes a key the item does not hold yet, so the edit adds a second row
    // and the first keeps its 12.
    e.serial = "2";
    e.quantity = "3";
    const auto saved = saveMovement(*p.db, "钢材", e, EntryMode::Edit);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->serial, 2);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK WHERE CHMC = '钢材'").toInt(), 2);
    EXPECT_DOUBLE_EQ(field(1, "CHSL").toDouble(), 12);
    EXPECT_DOUBLE_EQ(field(2, "CHSL").toDouble(), 3);
    enter({{"20230105", 5, "发出", "1", "", ""}});
    EXPECT_TRUE(deleteMovement(*p.db, "钢材", "20230105", 5));
    // The row is already gone, which is reported by the return value and not by an exception.
    EXPECT_FALSE(deleteMovement(*p.db, "钢材", "20230105", 5));
}
