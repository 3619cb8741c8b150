// The account analyses on small ledgers and voucher lines written into a
// project of a fresh installation: ratio, movement, balance direction and
// own-bank transfers.
#include "analysis/account_movement.h"
#include "analysis/balance_direction.h"
#include "analysis/bank_transfer.h"
#include "analysis/ratio_analysis.h"

#include "testkit/installed_project.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::analysis;

namespace {

// Each test writes a small chart and ledger or voucher lines, runs one analysis and reads its
// result through the query that belongs to it, such as ratioSql(). Cells are addressed by column
// position, so a change to the column order of those queries has to be followed here.
class AccountChecks : public ::testing::Test {
protected:
    testkit::InstalledProject p;

    void account(const QString &code, const QString &name, const char *direction = "借")
    {
        p.db->execute("INSERT INTO KMK (KMBH, KMMC, KMFX) VALUES (?1, ?2, ?3)", {code, name, direction});
    }
    // One ledger row of an account. The tests fill it by position, so the order of the fields
    // matters: {"202312", 200, 0, 10, 0, 150, 90, 260} is an opening debit of 200, a month's debit
    // of 10, totals to date of 150 and 90, and a closing debit of 260. Fields left out stay 0.
    struct Month {
        QString yf;
        double nc = 0, ncCredit = 0, debit = 0, credit = 0, debitToDate = 0, creditToDate = 0, closing = 0,
               closingCredit = 0;
        QString side = "借";  // the ledger's KMFX follows the balance
    };
    // The name is looked up in the chart, so account() has to come first or the row gets a null
    // name. The figures are stored as given; nothing derives the totals to date or the closing
    // from the month's movement.
    void month(const QString &code, const Month &m)
    {
        p.db->execute("INSERT INTO FLZ (YF, KMBH, KMMC, KMFX, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QMJFYE, "
                      "QMDFYE) VALUES (?1, ?2, (SELECT KMMC FROM KMK WHERE KMBH = ?2), ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                      "?10, ?11)",
                      {m.yf, code, m.side, m.nc, m.ncCredit, m.debit, m.credit, m.debitToDate, m.creditToDate,
                       m.closing, m.closingCredit});
    }
    QVector<QVariantList> rows(const QString &sql) { return p.db->rows(sql); }
};

// Rounds to the two decimals a grid shows: 91.666… becomes 91.67. A null cell reads as 0 here, so
// tests that expect an empty cell ask isNull() instead.
double at(const QVariantList &row, int column)
{
    return std::round(row.value(column).toDouble() * 100) / 100;
}

// ---------------------------------------------------------------- ratio

TEST_F(AccountChecks, RatioSetsTheNumeratorsMovementAgainstTheDenominatorsMonthByMonth)
{
    account("1122", "应收账款");
    account("112201", "应收账款-甲公司");
    account("6001", "主营业务收入", "贷");
    // The credit of 40 must not appear anywhere, because the numerator is taken in debit.
    month("1122", {"202301", 0, 0, 100, 40});
    month("112201", {"202301", 0, 0, 100, 0});
    // The debit of 7 plays the same part for the denominator, which is taken in credit: 100 in
    // each of the twelve months.
    for (int m = 1; m <= 12; ++m)
        month("6001", {QStringLiteral("2023%1").arg(m, 2, 10, QChar('0')), 0, 0, 7, 100});
    // Numerator first, then denominator, then the year; true picks an account's credit side, false
    // its debit side.
    runRatioAnalysis(*p.db, {{"1122", false}, {"6001", true}, "2023"});
    const auto r = rows(ratioSql());
    // The rows are the numerator, its sub-account, the ratio, the mean, the difference and the
    // denominator. Column 0 is the side, 1 the name, 2 to 13 the months and 14 the year's total.
    ASSERT_EQ(r.size(), 6);
    // The block: the numerator carries its side, its sub-account none.
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("借方"));
    EXPECT_EQ(r[0][1].toString(), QStringLiteral("应收账款"));
    EXPECT_EQ(at(r[0], 2), 100);
    EXPECT_EQ(at(r[0], 14), 100);
    EXPECT_TRUE(r[1][0].isNull());
    EXPECT_EQ(r[1][1].toString(), QStringLiteral("应收账款-甲公司"));
    // 100 in January against 100 a month (the denominator's credit side).
    EXPECT_EQ(r[2][1].toString(), QStringLiteral("应收账款/主营业务收入（%）"));
    EXPECT_EQ(at(r[2], 2), 100);
    EXPECT_EQ(r[3][1].toString(), QStringLiteral("均值（%）"));
    EXPECT_EQ(r[4][1].toString(), QStringLiteral("差额（%）"));
    // The mean runs over all twelve months, with the empty ones as 0: 100 / 12 = 8.33. January
    // differs from it by 100 - 8.33 = 91.67, the other months by 0 - 8.33 = -8.33.
    EXPECT_EQ(at(r[4], 2), 91.67);
    for (int c = 3; c <= 13; ++c) {
        EXPECT_TRUE(r[2][c].isNull()) << c;  // a ratio of 0 shows empty
        EXPECT_EQ(at(r[3], c), 8.33);
        EXPECT_EQ(at(r[4], c), -8.33);
    }
    // The computed rows have no yearly total.
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(r[i][14].isNull());
    EXPECT_EQ(r[5][0].toString(), QStringLiteral("贷方"));
    // Twelve months of 100 in credit.
    EXPECT_EQ(at(r[5], 14), 1200);

    // A year without ledger months: every figure empty, nothing divides by zero.
    runRatioAnalysis(*p.db, {{"1122", false}, {"6001", true}, "2022"});
    for (const QVariantList &row : rows(ratioSql()))
        for (int c = 2; c <= 14; ++c)
            EXPECT_TRUE(row[c].isNull());

    // Differences that show as 0.00 (or -0.00) are residues: empty.
    account("2202", "应付账款");
    // The ratios are 100.01 in January and 100 in the other months, so the mean is 100.00083.
    // January differs by 0.00917, shown as 0.01; the others differ by -0.00083, which would show
    // as -0.00.
    for (int m = 1; m <= 12; ++m)
        month("2202", {QStringLiteral("2023%1").arg(m, 2, 10, QChar('0')), 0, 0, m == 1 ? 100.01 : 100, 0});
    runRatioAnalysis(*p.db, {{"2202", false}, {"6001", true}, "2023"});
    const auto near = rows(ratioSql());
    // The difference is row 3 here and not 4, because 2202 has no sub-account.
    ASSERT_EQ(near[3][1].toString(), QStringLiteral("差额（%）"));
    EXPECT_EQ(at(near[3], 2), 0.01);
    for (int c = 3; c <= 13; ++c)
        EXPECT_TRUE(near[3][c].isNull()) << c << ": " << near[3][c].toString().toStdString();
}

TEST_F(AccountChecks, AccountNamesResolveExactlyOrSayWhy)
{
    account("1122", "应收账款");
    account("2241", "O'Neil往来");
    // Two codes share this name, so it cannot be resolved to one account.
    account("2242", "重名");
    account("2243", "重名");
    // The input may be a full name or a code; both lead to the code.
    EXPECT_EQ(accountCodeOf(*p.db, "应收账款"), "1122");
    EXPECT_EQ(accountCodeOf(*p.db, "1122"), "1122");
    EXPECT_EQ(accountCodeOf(*p.db, "O'Neil往来"), "2241");  // an apostrophe matches literally
    // The first is the beginning of an existing name and must not match it; the second matches
    // twice, and the message points to the picker.
    const struct {
        const char *typed;
        const char *message;
    } failures[] = {{"应收", "科目库中没有名为“应收”的科目"},
                    {"重名", "科目库中有多个名为“重名”的科目，请用“…”按钮选择科目"}};
    for (const auto &f : failures) {
        try {
            accountCodeOf(*p.db, QString::fromUtf8(f.typed));
            // Reached when nothing was thrown, which would otherwise let the case pass.
            ADD_FAILURE() << f.typed;
        } catch (const AccountToolError &e) {
            EXPECT_EQ(e.message, QString::fromUtf8(f.message));
        }
    }
    // The grid's double click finds the account a row names, not a computed row.
    EXPECT_EQ(ratioRowAccount(*p.db, "应收账款"), "1122");
    // A computed row gives an empty code and no error, unlike an unknown name in accountCodeOf().
    EXPECT_EQ(ratioRowAccount(*p.db, "均值（%）"), "");
    EXPECT_THROW(runRatioAnalysis(*p.db, {{"1122", false}, {"1122", false}, "23"}), AccountToolError);
}

// ------------------------------------------------------------- movement

TEST_F(AccountChecks, MovementGivesEachSubAccountsShareOfTheBase)
{
    // Sets the lengths of the first two code levels to 4 and 6 digits, matching 1002 and its
    // sub-accounts.
    p.db->exec("DELETE FROM kmcd; INSERT INTO kmcd (bh, kmcd) VALUES (0, 4), (1, 6)");
    account("1002", "银行存款");
    account("100201", "银行存款-工商银行");
    account("100202", "银行存款-建设银行");  // no ledger rows
    account("100203", "银行存款-农业银行");
    // January and December differ on purpose: the figures to date and the closing have to come
    // from December. With January's closing of 500 the base's change would be 100 instead of 200.
    month("1002", {"202301", 400, 0, 100, 0, 100, 0, 500});
    month("1002", {"202312", 400, 0, 50, 30, 300, 100, 600});
    month("100201", {"202301", 200, 0, 100, 0, 100, 0, 300});
    month("100201", {"202312", 200, 0, 10, 0, 150, 90, 260});
    month("100203", {"202312", 0, 0, 0, 0, 150, 10, 140});
    runMovementAnalysis(*p.db, "1002");
    const auto r = rows(movementSql());
    // The base and its three sub-accounts, including the one without ledger rows.
    ASSERT_EQ(r.size(), 4);
    // KMBH KMMC NCJFYE NCJFYE1 JFLJFSE JFLJFSE1 DFLJFSE DFLJFSE1 QMJFYE QMJFYE1 CHAE CHAE1
    EXPECT_EQ(r[0][0].toString(), "1002");
    // These columns are the shares of opening, debit, credit and closing; the base is the whole in
    // all four.
    for (int c : {3, 5, 7, 9})
        EXPECT_EQ(at(r[0], c), 100) << c;
    // The closing of 600 less the opening of 400 is 200, and 200 / 400 is 50 per cent.
    EXPECT_EQ(at(r[0], 10), 200);
    EXPECT_EQ(at(r[0], 11), 50);
    // 200 → 260: change 60, 30 per cent of the opening.
    EXPECT_EQ(r[1][1].toString(), QStringLiteral("银行存款-工商银行"));
    EXPECT_EQ(at(r[1], 2), 200);
    // 200 of the base's opening of 400.
    EXPECT_EQ(at(r[1], 3), 50);
    EXPECT_EQ(at(r[1], 4), 150);
    // 150 of the base's debits of 300.
    EXPECT_EQ(at(r[1], 5), 50);
    // 90 of the base's credits of 100, so the share equals the amount.
    EXPECT_EQ(at(r[1], 7), 90);
    EXPECT_EQ(at(r[1], 10), 60);
    EXPECT_EQ(at(r[1], 11), 30);
    // Without ledger rows: its chart name and nothing else, the run goes on.
    EXPECT_EQ(r[2][0].toString(), "100202");
    EXPECT_EQ(r[2][1].toString(), QStringLiteral("银行存款-建设银行"));
    for (int c = 2; c <= 11; ++c)
        EXPECT_TRUE(r[2][c].isNull()) << c;
    // An opening of 0 leaves the change ratio empty whatever the change.
    EXPECT_EQ(at(r[3], 10), 140);
    EXPECT_TRUE(r[3][11].isNull());

    // A choice in the picker runs its first-level account.
    EXPECT_EQ(movementBaseOfChoice(*p.db, "100201"), "1002");
    // An account already on the first level is its own base.
    EXPECT_EQ(movementBaseOfChoice(*p.db, "1002"), "1002");
}

// ------------------------------------------------------------ direction

TEST_F(AccountChecks, DirectionListsBalancesAgainstTheChartsDirection)
{
    account("1122", "应收账款");
    account("2202", "应付账款", "贷");
    account("1001", "库存现金");
    account("2211", "应付职工薪酬", "贷");
    // A debit account opening in credit: the ledger writes its side as 贷.
    Month m{"202301", 0, 500};
    // The ledger's side agrees with the credit balance, so a check against the ledger's own KMFX
    // would find nothing wrong. The account is found just by comparing with the chart, which says
    // debit.
    m.side = "贷";
    month("1122", m);
    // A credit account with a debit balance at the end of March only.
    for (int i = 1; i <= 12; ++i) {
        Month c{QStringLiteral("2023%1").arg(i, 2, 10, QChar('0'))};
        c.side = "贷";
        // March closes with a debit of 30 and the ledger's side turns with it; the other eleven
        // months close with 80 in credit, the account's normal side.
        if (i == 3) {
            c.closing = 30;
            c.side = "借";
        } else {
            c.closingCredit = 80;
        }
        month("2202", c);
    }
    // Balances of exactly 0, or that round to 0.00, lie on no side.
    month("1001", {"202301", 0, 0, 0, 0, 0, 0, 0, 0});
    // A credit account with tiny debit balances, 0.004 at the opening and 0.001 at the closing: a
    // plain comparison with 0 would list it on both pages.
    month("2211", {"202301", 0.004, 0, 0, 0, 0, 0, 0.001, 0});
    runBalanceDirectionCheck(*p.db);
    const auto opening = rows(openingDirectionSql());
    // 1122 alone. The columns are code, name, direction, debit and credit; the side without a
    // balance is null and not 0.
    ASSERT_EQ(opening.size(), 1);
    EXPECT_EQ(opening[0][0].toString(), "1122");
    EXPECT_EQ(opening[0][2].toString(), QStringLiteral("借"));  // the chart's direction
    EXPECT_TRUE(opening[0][3].isNull());
    EXPECT_EQ(at(opening[0], 4), 500);
    const auto closing = rows(closingDirectionSql());
    // Twelve months of 2202 were read, and March is the one that gives a row.
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing[0][0].toString(), "2202");
    EXPECT_EQ(closing[0][2].toString(), QStringLiteral("贷"));
    EXPECT_EQ(at(closing[0], 3), 30);
    EXPECT_TRUE(closing[0][4].isNull());

    // Run again on right-side balances only: both pages empty.
    p.db->exec("DELETE FROM FLZ WHERE KMBH IN ('1122', '2202')");
    // The second run has to replace the earlier result: rows left over from the first would show
    // up here. The accounts 1001 and 2211 are still in the ledger.
    runBalanceDirectionCheck(*p.db);
    EXPECT_TRUE(rows(openingDirectionSql()).isEmpty());
    EXPECT_TRUE(rows(closingDirectionSql()).isEmpty());
}

// -------------------------------------------------------- own-bank transfers

struct VoucherLine {
    const char *date, *number, *type, *account;
    double debit, credit;
};

// One voucher scenario and the rows the check must give for it, in the order shown. The base is
// 100201; 100202 and 100203 are the counterparts A1 and A2.
struct TransferCase {
    const char *name;
    QVector<VoucherLine> lines;
    // Expected rows: base debit, base credit, then per counterpart column
    // (A1, A2 debit and credit) the value or NAN for empty.
    QVector<QVector<double>> rows;
};

// Joins the ledger fixture with the parameter, so each case starts from a project of its own and
// no vouchers carry over.
class OwnBankTransfers : public AccountChecks, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(OwnBankTransfers, PairsMirroredAmountsOfOneVoucher)
{
    account("1002", "银行存款");
    account("100201", "银行存款-工商银行");
    account("100202", "银行存款-建设银行");
    account("100203", "银行存款-农业银行");
    account("1001", "库存现金");
    // The name is taken from the chart, so the accounts above have to be written before the lines.
    for (const VoucherLine &l : GetParam().lines)
        p.db->execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE) VALUES (?1, ?2, ?3, '转存', ?4, "
                      "(SELECT KMMC FROM KMK WHERE KMBH = ?4), ?5, ?6)",
                      {l.date, l.number, l.type, l.account, l.debit, l.credit});
    // Neither 1002 itself nor the cash account 1001 is in the list. The position in it matters: 0
    // is passed below as the base, and the positions give the words A0, A1 and A2 in the column
    // names.
    const QVector<BankAccount> list = bankSubAccounts(*p.db);
    ASSERT_EQ(list.size(), 3);
    // Dates given in either order.
    const BankTransferResult result = runBankTransferCheck(*p.db, list, 0, " 20231231", "20230101 ");
    EXPECT_EQ(result.baseWord, "A0");
    // Has to hold before the loop, which picks the expected row by the index of the shown one.
    ASSERT_EQ(result.rows, GetParam().rows.size());
    const auto shown = p.db->rows(bankTransferSql());
    // Columns are found by name in the result table, but the index is used on the rows of
    // bankTransferSql(), so that query must return the columns in the table's order.
    const QStringList columns = p.db->columns("WYhckTemp1");
    for (int r = 0; r < shown.size(); ++r) {
        const QVector<double> &want = GetParam().rows[r];
        QVector<double> got;
        for (const QString &word : {QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2")})
            for (const QString &side : {QStringLiteral("_借方"), QStringLiteral("_贷方")}) {
                const int c = columns.indexOf(word + side);
                // A column that does not exist counts as empty, the same as a null cell. The test
                // for c < 0 has to come first, or the row would be read at -1.
                got << (c < 0 || shown[r][c].isNull() ? NAN : shown[r][c].toDouble());
            }
        // NAN is not equal to itself, so empty cells are compared by isnan(). Amounts are compared
        // exactly, which means the check must return them as entered and not rounded.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(std::isnan(want[i]) ? std::isnan(got[i]) : want[i] == got[i])
                << GetParam().name << " row " << r << " column " << i << ": " << got[i];
    }
    // The scratch table outlives the run and holds as many rows as the result.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM WYhckTemp0").toInt(), GetParam().rows.size());
}

// Stands for a cell that must be empty. Six values make a row, debit then credit for A0, A1 and
// A2: {5000, E, E, 5000, E, E} is a base debit of 5000 against a credit of 5000 at A1.
const double E = NAN;

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnBankTransfers,
    ::testing::Values(
        TransferCase{"debit 5000 against another bank's credit 5000",
                     {{"20230301", "5", "银", "100201", 5000, 0}, {"20230301", "5", "银", "100202", 0, 5000}},
                     {{5000, E, E, 5000, E, E}}},
        TransferCase{"a negative base debit pairs with the other bank's debit",
                     {{"20230302", "6", "银", "100201", -300, 0}, {"20230302", "6", "银", "100202", 300, 0}},
                     {{-300, E, 300, E, E, E}}},
        TransferCase{"two counterparts give two rows",
                     {{"20230303", "7", "银", "100201", 0, 1000},
                      {"20230303", "7", "银", "100202", 1000, 0},
                      {"20230303", "7", "银", "100203", 1000, 0}},
                     {{E, 1000, 1000, E, E, E}, {E, 1000, E, E, 1000, E}}},
        TransferCase{"zero amounts never pair",
                     {{"20230304", "8", "银", "100201", 0, 700}, {"20230304", "8", "银", "100202", 0, 900}},
                     {}},
        TransferCase{"another date, another type or another account is no pair",
                     {{"20230305", "9", "银", "100201", 800, 0},
                      {"20230306", "9", "银", "100202", 0, 800},
                      {"20230305", "9", "现", "100202", 0, 800},
                      {"20230305", "9", "银", "1001", 0, 800}},
                     {}},
        TransferCase{"types compared line by line: empty equals empty",
                     {{"20230307", "10", "银", "100201", 1, 0},
                      {"20230307", "11", "", "100201", 250.5, 0},
                      {"20230307", "11", "", "100203", 0, 250.5}},
                     {{250.5, E, E, E, E, 250.5}}},
        TransferCase{"equal to the cent",
                     {{"20230308", "12", "银", "100201", 0.1 + 0.2, 0}, {"20230308", "12", "银", "100202", 0, 0.3}},
                     {{0.1 + 0.2, E, E, 0.3, E, E}}},
        TransferCase{"outside the range",
                     {{"20240101", "1", "银", "100201", 10, 0}, {"20240101", "1", "银", "100202", 0, 10}}, {}}),
    [](const ::testing::TestParamInfo<TransferCase> &info) { return "case" + std::to_string(info.index); });

TEST_F(AccountChecks, OwnBankTransfersNeedTwoBankSubAccounts)
{
    // No sub-account at all, and a single one that has nothing to be compared with; each has its
    // own message.
    const struct {
        QStringList accounts;
        const char *message;
    } cases[] = {{{}, "科目库中没有银行存款的明细科目"},
                 {{"100201"}, "银行存款只有一个明细科目，没有可对照的其他开户行"}};
    account("1002", "银行存款");
    for (const auto &c : cases) {
        // Keeps 1002 and removes what the previous case added, so the list holds just this case's
        // sub-accounts.
        p.db->exec("DELETE FROM KMK WHERE KMBH <> '1002'");
        for (const QString &code : c.accounts)
            account(code, QStringLiteral("银行存款-") + code);
        try {
            // In the first case the list is empty and base 0 points at nothing, so the refusal
            // must come before the base is read from the list.
            runBankTransferCheck(*p.db, bankSubAccounts(*p.db), 0, "20230101", "20231231");
            ADD_FAILURE() << c.message;
        } catch (const AccountToolError &e) {
            EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        }
    }
}

} // namespace
