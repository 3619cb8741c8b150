// The multi-column ledger on hand-made books and on the sample generator's books.
#include "books/multi_column_ledger.h"
#include "books/voucher_books_fixture.h"
#include "ledger/account_levels.h"

#include <QMap>
#include <cmath>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// Openings are given on leaf accounts and rolled up by the ledger.
void leafOpenings(ledger::LedgerFixture &fx)
{
    // Keyed by the fixture's template name; the tests that use this helper call it after
    // tickLedgerSteps and before buildLedger.
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
}

// Rows of a ledger in the grid's order: "date|summary|own debit|own credit|fx|ye|pairs…".
QStringList ledgerRows(db::Database &db, MultiColumnLedger &l, const QString &code)
{
    QStringList out;
    // NULL prints as "-" and a stored zero as "0.00", so the expected rows can tell a pair the
    // line does not touch from one whose other side is zero: a 100.00 debit shows as
    // "100.00|0.00", the untouched pair beside it as "-|-".
    auto money = [](const QVariant &v) { return v.isNull() ? QString("-") : QString::number(v.toDouble(), 'f', 2); };
    for (const QVariantList &r : db.rows(l.view(code).sql)) {
        // Columns 1 and 2 (编号, 类型) are left out. The fixed cells therefore take columns 0, 3, 4,
        // 5, 6 and 7, and the sub-account pairs start at column 8.
        QStringList cells{r[0].toString(), r[3].toString(), money(r[4]), money(r[5]), r[6].toString(), money(r[7])};
        for (int i = 8; i < r.size(); ++i)
            cells << money(r[i]);
        out << cells.join('|');
    }
    return out;
}

} // namespace

TEST(MultiColumnLedger, PairsRunningBalanceAndMonthRows)
{
    ledger::LedgerFixture fx;
    // Code lengths per level: 1002 has four digits, 100201 six and 10020101 eight, so 1002 has two
    // levels below it and 10020101 none.
    fx.setLengths("4,6,8");
    tickLedgerSteps(fx);
    leafOpenings(fx);
    fx.addAccount("1002", "银行存款");
    fx.addAccount("100201", "工行");
    fx.addAccount("10020101", "工行基本户");
    fx.addAccount("100202", "短期借款");
    fx.addAccount("6001", "主营业务收入", "贷");
    fx.addAccount("2202", "应付账款", "贷");
    // Entered on the third level, yet expected as the 年初余额 of 1002, two levels up.
    fx.addOpening("10020101", 5000, 0);
    fx.addLine("20240105", "1", "10020101", 100, 0);
    fx.addLine("20240105", "1", "6001", 0, 100);
    fx.addLine("20240110", "2", "100202", 0, 300);
    fx.addLine("20240110", "2", "2202", 300, 0);
    // No sub-account pair can take this line, so its row ends in four "-" while the balance still
    // moves from 4800 to 4850.
    fx.addLine("20240201", "1", "1002", 50, 0);  // on the account itself
    fx.addLine("20240201", "1", "6001", 0, 50);
    // Runs once all accounts, openings and lines are in, and before the multi-column build, which
    // takes its month rows from FLZ.
    buildLedger(fx);

    MultiColumnLedger l(fx.db());
    l.build("1002", QStringLiteral("银行存款"));
    const MultiColumnLedger::View v = l.view("1002");
    // mid(4) skips 日期, 编号, 类型 and 摘要. The third-level 10020101 gets no columns of its own.
    EXPECT_EQ(v.titles.mid(4), QStringList({"1002借", "1002贷", "方向", "余额", "100201-工行借", "100201-工行贷",
                                            "100202-短期借款借", "100202-短期借款贷"}));
    // Positions count from the first column of the whole grid: four text columns, the own pair at
    // 4 and 5, direction at 6, balance at 7, then the pairs at 8/9 and 10/11.
    EXPECT_EQ(v.debitColumns, QVector<int>({8, 10}));
    EXPECT_EQ(v.creditColumns, QVector<int>({9, 11}));
    // 5000 +100 −300 gives 5100 and 4800 借; the line on 1002 itself enters
    // its own pair and the balance; a third-level line sits in its
    // second-level pair.
    EXPECT_EQ(ledgerRows(fx.db(), l, "1002"),
              QStringList({"202401|年初余额|-|-|借|5000.00|-|-|-|-",
                           "20240105||100.00|0.00|借|5100.00|100.00|0.00|-|-",
                           "20240110||0.00|300.00|借|4800.00|-|-|0.00|300.00",
                           "202401合计|本月合计|100.00|300.00|借|4800.00|-|-|-|-",
                           "202401累计|本期累计|100.00|300.00|借|4800.00|-|-|-|-",
                           "20240201||50.00|0.00|借|4850.00|-|-|-|-",
                           "202402合计|本月合计|50.00|0.00|借|4850.00|-|-|-|-",
                           "202402累计|本期累计|150.00|300.00|借|4850.00|-|-|-|-"}))
        << ledgerRows(fx.db(), l, "1002").join('\n').toStdString();
    // Footer: the account's pair and balance from the last cumulative row,
    // the sub-account pairs their column totals.
    const QVector<double> footer = l.footer("1002", v);
    // The footer is indexed like the titles. 150 is 100 + 50 from the 202402累计 row; adding up the
    // whole column would count the month rows again.
    EXPECT_DOUBLE_EQ(footer[4], 150);
    EXPECT_DOUBLE_EQ(footer[5], 300);
    EXPECT_DOUBLE_EQ(footer[7], 4850);
    // A plain column total works here because the month rows hold NULL in the pair columns,
    // leaving just the 100.00 of 20240105.
    EXPECT_DOUBLE_EQ(footer[8], 100);
    EXPECT_DOUBLE_EQ(footer[11], 300);
    // Six accounts were added to the books, but only the one whose ledger was built is listed.
    EXPECT_EQ(l.accounts().size(), 1);
    EXPECT_EQ(l.accounts()[0].entry(), QStringLiteral("1002银行存款"));

    // An account of the deepest level has no multi-column ledger.
    try {
        l.build("10020101", QStringLiteral("工行基本户"));
        ADD_FAILURE() << "built a ledger of a deepest-level account";
    } catch (const MultiColumnRefused &r) {
        EXPECT_EQ(r.message, QStringLiteral("底级科目，没有多栏帐"));
    }
    // The refusal comes before an older ledger of the account is dropped.
    fx.setLengths("4");
    // With the single length 4, the four-digit 1002 is itself of the deepest level, so the build
    // that succeeded above is now refused.
    ledger::AccountLevels::copyToProject(fx.db(), fx.templateName());
    EXPECT_THROW(l.build("1002", QStringLiteral("银行存款")), MultiColumnRefused);
    EXPECT_TRUE(l.exists("1002"));

    l.remove("1002");
    EXPECT_FALSE(fx.db().tableExists("DLZ1002"));
    EXPECT_FALSE(fx.db().tableExists("dlzSHOW1002"));
    EXPECT_TRUE(l.accounts().isEmpty());
}

// The running balance is debit minus credit: the opening counts as -1000, the credit of 200 makes
// it -1200 and the debit of 1500 makes it 300, so the direction turns from 贷 to 借 while the
// printed amount stays positive.
TEST(MultiColumnLedger, CreditOpeningEntersTheBalanceNegated)
{
    ledger::LedgerFixture fx;
    fx.setLengths("4,6");
    tickLedgerSteps(fx);
    leafOpenings(fx);
    fx.addAccount("2202", "应付账款", "贷");
    fx.addAccount("220201", "甲公司", "贷");
    fx.addAccount("1002", "银行存款");
    fx.addOpening("220201", 0, 1000);
    fx.addLine("20240105", "1", "220201", 0, 200);
    fx.addLine("20240105", "1", "1002", 200, 0);
    fx.addLine("20240301", "1", "220201", 1500, 0);
    fx.addLine("20240301", "1", "1002", 0, 1500);
    buildLedger(fx);
    MultiColumnLedger l(fx.db());
    l.build("2202", QStringLiteral("应付账款"));
    QStringList balances;
    // Month rows are recognised by the 合计 or 累计 in their date cell and dropped. That leaves the
    // opening and the two lines, of which cells 4 and 5 are direction and balance.
    for (const QString &row : ledgerRows(fx.db(), l, "2202"))
        if (!row.contains(QStringLiteral("合计")) && !row.contains(QStringLiteral("累计")))
            balances << row.section('|', 4, 5);
    EXPECT_EQ(balances, QStringList({QStringLiteral("贷|1000.00"), QStringLiteral("贷|1200.00"),
                                     QStringLiteral("借|300.00")}));
}

// The ledger of 1002 on the sample books: a running balance computed here from
// PZK and KMYE, and month rows agreeing with the oracle.
TEST(MultiColumnLedger, SampleBankAccount)
{
    for (unsigned variant : {unsigned(sd::NoVariant), unsigned(sd::CreditOpening)}) {
        SCOPED_TRACE(variant);
        SampleProject p(variant);
        db::Database &db = p.fx.db();
        MultiColumnLedger l(db);
        l.build("1002", QStringLiteral("银行存款"));
        const MultiColumnLedger::View v = l.view("1002");
        // Eight fixed columns plus two pairs. Fatal on mismatch, because positions up to 11 are
        // read below.
        ASSERT_EQ(v.titles.size(), 12);
        EXPECT_TRUE(v.titles[8].startsWith("100201-"));
        EXPECT_TRUE(v.titles[10].startsWith("100202-"));

        double balance = db.scalar("SELECT sum(NCJFYE - NCDFYE) FROM KMYE WHERE KMBH LIKE '1002%'").toDouble();
        QVector<double> expected;
        // The order has to match the grid's, since balances are compared by position. Sorting by
        // length first puts voucher "2" before "10".
        for (const QVariantList &r : db.rows("SELECT JFJE, DFJE FROM PZK WHERE KMBH LIKE '1002%' "
                                             "ORDER BY PZRQ, length(PZBH), PZBH, PZLX, ZUSEINDEX"))
            expected << (balance += r[0].toDouble() - r[1].toDouble());
        QMap<QString, double> monthEnd;  // balance after the month's last line
        QVector<double> got;
        for (const QVariantList &r : db.rows(v.sql)) {
            if (r[1].toString().isEmpty())
                continue;  // opening and month rows
            // The balance column carries no sign, so 贷 turns it negative to match the
            // debit-minus-credit sum above.
            const double signedYe = r[6].toString() == QStringLiteral("贷") ? -r[7].toDouble() : r[7].toDouble();
            got << signedYe;
            // Each line overwrites its month's entry, so the last one in grid order remains.
            monthEnd[r[0].toString().left(6)] = signedYe;
            // the line's amounts stand in its own pair and in its sub-account's
            const int pair = r[8].isNull() ? 10 : 8;
            // A line with neither pair filled fails here, so the check expects no sample line
            // posted directly to 1002.
            EXPECT_FALSE(r[pair].isNull());
            EXPECT_DOUBLE_EQ(r[pair].toDouble(), r[4].toDouble());
            EXPECT_DOUBLE_EQ(r[pair + 1].toDouble(), r[5].toDouble());
        }
        ASSERT_EQ(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 0.005) << "line " << i;

        int months = 0;
        for (const sd::BalanceRow &o : p.oracle.balances) {
            // A month without movement would have no entry in monthEnd, and value() would then
            // give 0 instead of the carried balance.
            if (o.kmbh != "1002" || (o.jffse == 0 && o.dffse == 0))
                continue;
            ++months;
            // value(0) gives an empty row when the month row is missing, which the size check
            // below reports before any cell is read.
            const auto row = db.rows("SELECT jfje0, dfje0, ye FROM " + MultiColumnLedger::ledgerTable("1002") +
                                         " WHERE pzrq = ?1",
                                     {o.yf + QStringLiteral("合计")})
                                 .value(0);
            ASSERT_EQ(row.size(), 3) << o.yf.toStdString();
            // The oracle's amounts are divided by 100 to reach the ledger's unit; the tolerance is
            // half of the smallest step.
            EXPECT_NEAR(row[0].toDouble(), o.jffse / 100.0, 0.005);
            EXPECT_NEAR(row[1].toDouble(), o.dffse / 100.0, 0.005);
            EXPECT_NEAR(monthEnd.value(o.yf), o.qmye / 100.0, 0.005) << o.yf.toStdString();
        }
        // Guards against the loop passing because it skipped months.
        EXPECT_EQ(months, 12);
        // footers: the year's movement and closing of 1002, the pairs' totals of their lines
        const sd::BalanceRow *december = nullptr;
        for (const sd::BalanceRow &o : p.oracle.balances)
            if (o.kmbh == "1002")
                december = &o;
        // The loop keeps the last row of 1002, so it relies on the oracle listing the months in
        // ascending order.
        ASSERT_NE(december, nullptr);
        const QVector<double> footer = l.footer("1002", v);
        EXPECT_NEAR(footer[4], december->jfljfse / 100.0, 0.005);
        EXPECT_NEAR(footer[5], december->dfljfse / 100.0, 0.005);
        // The footer's balance has no sign, while the oracle's closing is signed, hence the
        // absolute value.
        EXPECT_NEAR(footer[7], std::abs(december->qmye) / 100.0, 0.005);
        EXPECT_NEAR(footer[8], db.scalar("SELECT sum(JFJE) FROM PZK WHERE KMBH LIKE '100201%'").toDouble(), 0.005);
        EXPECT_NEAR(footer[11], db.scalar("SELECT sum(DFJE) FROM PZK WHERE KMBH LIKE '100202%'").toDouble(), 0.005);
    }
}
