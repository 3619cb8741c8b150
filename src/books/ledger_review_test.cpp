// The ledger review on hand-made books and on the sample generator's books.
#include "books/ledger_review.h"
#include "books/voucher_books_fixture.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// The pointers refer to string literals, so a Posting can be copied freely.
struct Posting {
    const char *date, *number, *code;
    double debit, credit;
};

// Parent findings as "month code 起因 debit credit", in the grid's order.
QStringList parentFindings(db::Database &db)
{
    // The column 起因 is empty for sub-accounts, which leaves two spaces in the text: "202401 101
    // 300.00 0.00".
    QStringList out;
    for (const QVariantList &r : db.rows(LedgerReview::parentFindingsSql()))
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(r[2].toString(), r[0].toString(), r[3].toString())
                   .arg(r[4].toDouble(), 0, 'f', 2)
                   .arg(r[5].toDouble(), 0, 'f', 2);
    return out;
}

// Each line reads date/number/account; the voucher type is left out.
QStringList voucherFindings(db::Database &db)
{
    QStringList out;
    for (const QVariantList &r : db.rows(LedgerReview::voucherFindingsSql()))
        out << r[0].toString() + "/" + r[1].toString() + "/" + r[3].toString();
    return out;
}

} // namespace

TEST(LedgerReview, ComparesParentsAndVouchersToTheCent)
{
    // A parent's movement is what its sub-accounts roll up plus what is posted to it directly. In
    // the first case 300 + 199 + 1 gives 500 against sub-accounts of 499. A direct posting to "1"
    // is therefore how a case sets the size of the difference.
    struct Case {
        const char *name;
        const char *lengths;
        QVector<Posting> lines;
        QStringList parents;   // expected parent findings
        QStringList vouchers;  // expected voucher lines
    } cases[] = {
        {"500 against 300 + 199",
         "1,3",
         {{"20240105", "1", "1", 1, 0}, {"20240105", "1", "101", 300, 0}, {"20240105", "1", "102", 199, 0},
          {"20240105", "1", "2", 0, 500}},
         {"202401 1 是 500.00 0.00", "202401 101  300.00 0.00", "202401 102  199.00 0.00"},
         {}},
        {"100.90 against 100.20 differs only below one unit",
         "1,3",
         {{"20240105", "1", "1", 0.70, 0}, {"20240105", "1", "101", 100.20, 0}, {"20240105", "1", "2", 0, 100.90}},
         {"202401 1 是 100.90 0.00", "202401 101  100.20 0.00"},
         {}},
        {"1000.00 against 999.95",
         "1,3",
         {{"20240105", "1", "1", 0.05, 0}, {"20240105", "1", "101", 999.95, 0}, {"20240105", "1", "2", 0, 1000}},
         {"202401 1 是 1000.00 0.00", "202401 101  999.95 0.00"},
         {}},
        {"0.004 apart is no finding",
         "1,3",
         {{"20240105", "1", "1", 0.004, 0}, {"20240105", "1", "101", 1000, 0}, {"20240105", "1", "2", 0, 1000.004}},
         {},
         {}},
        {"a voucher 1000.00 against 999.95 is listed with all its lines",
         "1,3",
         {{"20240105", "1", "101", 1000, 0}, {"20240105", "1", "2", 0, 999.95}, {"20240106", "2", "101", 5, 0},
          {"20240106", "2", "2", 0, 5}},
         {},
         {"20240105/1/101", "20240105/1/2"}},
        {"a voucher 0.004 apart balances",
         "1,3",
         {{"20240105", "1", "101", 1000, 0}, {"20240105", "1", "2", 0, 999.996}},
         {},
         {}},
        {"a voucher dated outside every ledger month is not examined",
         "1,3",
         {{"20240105", "1", "101", 10, 0}, {"20240105", "1", "2", 0, 10}, {"20250105", "9", "101", 10, 0}},
         {},
         {}},
        {"a deeper level under a differing parent is listed too",
         "1,3,5",
         {{"20240105", "1", "1", 2, 0}, {"20240105", "1", "10101", 8, 0}, {"20240105", "1", "2", 0, 10}},
         {"202401 1 是 10.00 0.00", "202401 101  8.00 0.00", "202401 10101  8.00 0.00"},
         {}},
    };
    // Each case gets a fresh fixture, so findings of one cannot reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger::LedgerFixture fx;
        fx.setLengths(c.lengths);
        tickLedgerSteps(fx);
        // the accounts posted to and the accounts above them
        QStringList codes;
        // Cuts each posted code at every level length it reaches: with "1,3,5" the code "10101"
        // gives "1", "101" and "10101", while "2" gives only itself.
        for (const Posting &p : c.lines)
            for (const QString &n : QString(c.lengths).split(','))
                if (n.toInt() <= int(strlen(p.code)))
                    codes << QString(p.code).left(n.toInt());
        // Several lines share a parent, and each account is to be added once.
        codes.removeDuplicates();
        for (const QString &code : codes)
            fx.addAccount(code, QStringLiteral("科目") + code);
        for (const Posting &p : c.lines)
            fx.addLine(p.date, p.number, p.code, p.debit, p.credit);
        // The review reads the ledger tables, so they have to be built after the lines are in.
        buildLedger(fx);
        const LedgerReview::Outcome out = LedgerReview(fx.db()).run();
        EXPECT_EQ(parentFindings(fx.db()), c.parents);
        EXPECT_EQ(voucherFindings(fx.db()), c.vouchers);
        // The count includes the sub-accounts listed below a parent: three in the first case.
        EXPECT_EQ(out.parentFindings, c.parents.size());
        // The message has to appear exactly when the voucher list is empty.
        EXPECT_EQ(out.messages().contains(QStringLiteral("没有查出凭证不平")), c.vouchers.isEmpty());
    }
}

TEST(LedgerReview, FillsNamesAndKeepsTheLastFindingsWhenAReviewFails)
{
    ledger::LedgerFixture fx;
    fx.setLengths("1,3");
    tickLedgerSteps(fx);
    fx.addAccount("1", "资产");
    fx.addAccount("101", "现金");
    // One voucher gives both kinds of finding. Account 1 has 5 debit and 4 credit while 101 has
    // only the 4 credit, so the debits differ; and the voucher itself has 5 against 4.
    for (const Posting &p : {Posting{"20240105", "1", "1", 5, 0}, Posting{"20240105", "1", "101", 0, 4}})
        fx.addLine(p.date, p.number, p.code, p.debit, p.credit);
    buildLedger(fx);
    LedgerReview(fx.db()).run();
    // Sorted by code, the parent's name comes first and the sub-account's second.
    const auto names = fx.db().rows("SELECT kmmc FROM zflzsck5 ORDER BY kmbh");
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0][0].toString(), QStringLiteral("资产"));
    EXPECT_EQ(names[1][0].toString(), QStringLiteral("现金"));
    const QStringList vouchers = voucherFindings(fx.db());
    // Both lines of the voucher are listed, not just the one on the larger side.
    EXPECT_EQ(vouchers.size(), 2);

    // A review that fails half-way leaves both lists as they were.
    fx.db().exec("ALTER TABLE PZK RENAME TO PZK_OLD");
    EXPECT_THROW(LedgerReview(fx.db()).run(), db::DbError);
    EXPECT_EQ(voucherFindings(fx.db()), vouchers);
    // The parent and its one sub-account are still there.
    EXPECT_EQ(fx.db().scalar("SELECT count(*) FROM zflzsck5").toInt(), 2);
}

TEST(LedgerReview, SampleBooks)
{
    // Clean books: nothing to report.
    {
        // Each block has a sample project of its own, which is gone before the next one is made.
        SampleProject p(sd::NoVariant);
        const LedgerReview::Outcome out = LedgerReview(p.fx.db()).run();
        // Both lists are empty, so both messages appear, parents first.
        EXPECT_EQ(out.messages(), QStringList({QStringLiteral("没有查出上下级不平"), QStringLiteral("没有查出凭证不平")}));
    }
    // The generator's unbalanced voucher, with every one of its lines.
    {
        SampleProject p(sd::Unbalanced);
        // The oracle records what the generator put in; the test relies on there being exactly one
        // such voucher.
        ASSERT_EQ(p.oracle.summary.unbalanced.size(), 1);
        const sd::UnbalancedVoucher u = p.oracle.summary.unbalanced[0];
        LedgerReview(p.fx.db()).run();
        // The expected lines are read straight from PZK by rowid, the order in which the review
        // lists the lines of one voucher.
        QStringList expected;
        for (const QVariantList &r : p.fx.db().rows("SELECT PZRQ, PZBH, KMBH FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2 "
                                                    "AND PZLX = ?3 ORDER BY rowid",
                                                    {u.pzrq, u.pzbh, u.pzlx}))
            expected << r[0].toString() + "/" + r[1].toString() + "/" + r[2].toString();
        // Without this check two empty lists would compare equal and the test would prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(voucherFindings(p.fx.db()), expected);
        // A voucher that does not balance leaves parents and sub-accounts in agreement, so the two
        // checks stay apart.
        EXPECT_EQ(p.fx.db().scalar("SELECT count(*) FROM zflzsck5").toInt(), 0);
    }
    // A balanced voucher posting to a parent: the parent in its month with 起因 是, above its sub-accounts.
    {
        SampleProject p(sd::ParentPosting);
        ASSERT_EQ(p.oracle.summary.parentPostings.size(), 1);
        const sd::ParentPostingLine pp = p.oracle.summary.parentPostings[0];
        const LedgerReview::Outcome out = LedgerReview(p.fx.db()).run();
        // The posting is wrong only in its account level; its voucher balances and must not be
        // listed.
        EXPECT_EQ(out.voucherFindings, 0);
        const auto rows = p.fx.db().rows(LedgerReview::parentFindingsSql());
        // The parent and at least two accounts below it.
        ASSERT_GE(rows.size(), 3);
        // The first six characters of the date are the ledger month: "20240105" gives "202401".
        const QString month = pp.pzrq.left(6);
        // The parent's code is a prefix of the others and sorts ahead of them, so it is row 0.
        EXPECT_EQ(rows[0][0].toString(), pp.kmbh);
        EXPECT_EQ(rows[0][2].toString(), month);
        EXPECT_EQ(rows[0][3].toString(), QStringLiteral("是"));
        EXPECT_EQ(rows[0][1].toString(), QStringLiteral("银行存款"));
        // the parent's movement is its sub-accounts' plus the posting
        double subDebit = 0;
        // Starts behind the parent. Every further row has to lie below it, in the same month, with
        // 起因 left empty.
        for (int i = 1; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i][0].toString().startsWith(pp.kmbh));
            EXPECT_EQ(rows[i][2].toString(), month);
            EXPECT_TRUE(rows[i][3].toString().isEmpty());
            // Only six-character codes are added up, because a deeper account is already contained
            // in the one above it.
            if (rows[i][0].toString().size() == 6)
                subDebit += rows[i][4].toDouble();
        }
        // The oracle keeps its amounts in cents, the ledger in whole units, hence the division by
        // 100.
        EXPECT_NEAR(rows[0][4].toDouble() - subDebit, pp.debit / 100.0, 0.001);
    }
}
