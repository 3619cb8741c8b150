// The account analyses on the README's path: a fresh installation, 示例公司
// 2023 registered with 标准SQLite格式, the accounting flow on the generated
// small books (seed 7), the account step 科目内容含多级 ticked with the
// voucher library's name field as a user sets it in the account-template
// editor, then the accounts and the ledger again; all through adtool.
// Figures are checked against the generator's oracle and plain queries.
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_sample.h"
#include "testkit/temp_install.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

using testkit::adtool;
using testkit::runAdtool;

// A row maps column titles to cell texts, so the tests pick columns by title and not by position.
QVector<QMap<QString, QString>> table(const QString &out)
{
    return testkit::tabTable(out);
}

// Amounts are compared as whole cents to keep binary fractions out of the comparison: "0.29" times
// 100 is slightly under 29 and is rounded to 29. An empty cell counts as 0, and so does a column
// the row does not have.
qint64 cents(const QString &text)
{
    return text.isEmpty() ? 0 : std::llround(text.toDouble() * 100);
}

// The generated project with the multi-level account step applied. The oracle holds the
// generator's own balances in cents, and the methods below turn them into the figures the tool is
// expected to print.
struct Sample : testkit::AdtoolSample {
    explicit Sample(unsigned variants) : AdtoolSample(variants)
    {
        // The template is changed first, so that the accounts and then the ledger are run with the
        // step ticked and the name field paired.
        const QString t = templateName();
        adtool(home, {"template", "accounts", "--template", t, "--tick", QStringLiteral("科目内容含多级"),
                      "--name-pair", QStringLiteral("凭证库.科目名称=凭证库.科目编码")});
        adtool(home, {"accounts", "--project", key});
        adtool(home, {"ledger", "--project", key});
    }
    // Finds the balance of one account in one month (yyyymm), or null if the books have none;
    // callers assert the pointer before using it. It points into the oracle and lives as long as
    // this Sample.
    const sd::BalanceRow *balance(const QString &yf, const QString &kmbh) const
    {
        for (const sd::BalanceRow &b : oracle.balances)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
    // Balances lying against the account's direction as (code, debit, credit)
    // in cents: the month-end balance, or the opening sides as given (a parent
    // carries the sums of its children's sides).
    QSet<QString> againstDirection(bool closing) const
    {
        // All months are examined, so an account can add several closing entries, one per
        // differing balance. Opening sides that repeat from month to month fall together in the
        // set.
        QSet<QString> out;
        for (const sd::BalanceRow &b : oracle.balances) {
            // The closing is one signed balance that is split into its sides, while the opening
            // already comes as two sides and is not netted.
            const qint64 debit = closing ? sd::BalanceRow::debitPart(b.qmye) : b.ncjfye;
            const qint64 credit = closing ? sd::BalanceRow::creditPart(b.qmye) : b.ncdfye;
            // A 借 account 1122 with nothing in debit and 500 cents in credit gives "1122 0 500",
            // the same form directionRows() builds from the tool's output.
            if ((b.kmfx == QStringLiteral("借") && credit > 0) || (b.kmfx == QStringLiteral("贷") && debit > 0))
                out << QStringLiteral("%1 %2 %3").arg(b.kmbh).arg(debit).arg(credit);
        }
        return out;
    }
};

// Built at the first call and then shared by the tests of the process, because setting up the
// project takes a whole run of the flow. A test that needs other books makes its own Sample, as
// the one with CreditOpening does.
Sample &plain()
{
    static Sample s(sd::NoVariant);
    return s;
}

TEST(AccountChecksOnSample, RatioCellsAreTheYearsMovements)
{
    Sample &s = plain();
    // The suffix ":贷" picks the credit side of the numerator; the denominator has no suffix and is
    // taken in debit. The 借贷 column is checked for both below.
    const auto rows = table(adtool(s.home, {"ratio", "--project", s.key, "--num", QStringLiteral("主营业务收入:贷"),
                                            "--den", QStringLiteral("应收账款"), "--year", "2023"}));
    // Rows are found by name, because sub-accounts may stand between them. Two rows of the same
    // name would leave just the later one.
    QMap<QString, QMap<QString, QString>> byName;
    for (const auto &r : rows)
        byName[r["科目名称"]] = r;
    const QStringList months{"一月", "二月", "三月", "四月", "五月", "六月",
                             "七月", "八月", "九月", "十月", "十一月", "十二月"};
    // Checked before the lookups below: operator[] on this map would insert an empty row for an
    // unknown name, and its cells would then read as 0.
    ASSERT_TRUE(byName.contains(QStringLiteral("主营业务收入")));
    ASSERT_TRUE(byName.contains(QStringLiteral("应收账款")));
    const auto &num = byName[QStringLiteral("主营业务收入")];
    const auto &den = byName[QStringLiteral("应收账款")];
    const auto &ratio = byName[QStringLiteral("主营业务收入/应收账款（%）")];
    EXPECT_EQ(num["借贷"], QStringLiteral("贷方"));
    EXPECT_EQ(den["借贷"], QStringLiteral("借方"));
    qint64 numTotal = 0, denTotal = 0;
    for (int m = 0; m < 12; ++m) {
        // Index 0 gives 202301 and index 11 gives 202312, in step with the titles in months.
        const QString yf = QStringLiteral("2023%1").arg(m + 1, 2, 10, QChar('0'));
        const sd::BalanceRow *revenue = s.balance(yf, "6001");
        const sd::BalanceRow *receivable = s.balance(yf, "1122");
        ASSERT_TRUE(revenue && receivable);
        EXPECT_EQ(cents(num[months[m]]), revenue->dffse) << yf.toStdString();
        EXPECT_EQ(cents(den[months[m]]), receivable->jffse) << yf.toStdString();
        // Both amounts are in cents, so the unit cancels: 25000 against 10000 gives 250 per cent,
        // and cents() reads the printed "250.00" as 25000, the same as expected * 100. A month
        // without a debit expects 0, which an empty cell satisfies.
        const double expected = receivable->jffse ? revenue->dffse * 100.0 / receivable->jffse : 0;
        EXPECT_EQ(cents(ratio[months[m]]), std::llround(expected * 100)) << yf.toStdString();
        numTotal += revenue->dffse;
        denTotal += receivable->jffse;
    }
    EXPECT_EQ(cents(num["合计"]), numTotal);
    EXPECT_EQ(cents(den["合计"]), denTotal);

    const testkit::ToolRun unknown = runAdtool(s.home, {"ratio", "--project", s.key, "--num", QStringLiteral("营业收入"),
                                                  "--den", QStringLiteral("应收账款"), "--year", "2023"});
    // An unknown account ends with code 1, whereas a malformed period ends with 2 (see
    // PeriodsThatAreNotDatesAreRefused).
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("科目库中没有名为“营业收入”的科目"))) << unknown.err.toStdString();
}

TEST(AccountChecksOnSample, OwnBankTransfersAreTheVouchersBetweenTheTwoBanks)
{
    Sample &s = plain();
    const auto rows = table(adtool(s.home, {"bank-transfer", "--project", s.key, "--base",
                                            QStringLiteral("银行存款-工商银行"), "--from", "20230101", "--to",
                                            "20231231"}));
    const QString base = QStringLiteral("银行存款-工商银行"), other = QStringLiteral("银行存款-建设银行");
    // Each row becomes one string of voucher key and four amounts, so the two sources can be
    // compared without regard to order.
    QSet<QString> found;
    for (const auto &r : rows) {
        // Four columns for the voucher and a debit and a credit column for each of the two banks.
        EXPECT_EQ(r.size(), 8) << "the base and one counterpart";
        // Going through cents() turns an empty cell into 0, the value the voucher line carries on
        // its unused side.
        found << QStringList{r["凭证日期"], r["凭证号"], r["凭证类型"], QString::number(cents(r[base + "|借方"])),
                             QString::number(cents(r[base + "|贷方"])), QString::number(cents(r[other + "|借方"])),
                             QString::number(cents(r[other + "|贷方"]))}
                     .join(' ');
    }
    // The same pairs by a plain query over the voucher lines.
    auto db = s.open();
    QSet<QString> expected;
    // Line a is the base bank's, line b the other bank's in the same voucher, meaning the same
    // date, number and type. The amounts must be equal on opposite sides and not 0. Pairs with
    // opposite signs on one side are not queried, so the sets agree as long as the generated books
    // hold none.
    auto st = db->prepare(
        "SELECT a.PZRQ, a.PZBH, a.PZLX, round(a.JFJE * 100), round(a.DFJE * 100), round(b.JFJE * 100), "
        "round(b.DFJE * 100) FROM PZK a JOIN PZK b ON b.PZRQ = a.PZRQ AND b.PZBH = a.PZBH AND b.PZLX = a.PZLX "
        "WHERE a.KMBH = '100201' AND b.KMBH = '100202' AND "
        "((a.JFJE <> 0 AND b.DFJE = a.JFJE) OR (a.DFJE <> 0 AND b.JFJE = a.DFJE))");
    while (st.next())
        expected << QStringList{st.text(0), st.text(1), st.text(2), QString::number(st.integer(3)),
                                QString::number(st.integer(4)), QString::number(st.integer(5)),
                                QString::number(st.integer(6))}
                        .join(' ');
    EXPECT_EQ(found, expected);
    // A set hides duplicates; the row count shows that no pair was listed twice.
    EXPECT_EQ(rows.size(), 19);
    EXPECT_EQ(expected.size(), 19);
}

TEST(AccountChecksOnSample, MovementOfTheBankAccountsIsTheLedgersYear)
{
    Sample &s = plain();
    const auto rows = table(adtool(s.home, {"movement", "--project", s.key, "--base", "1002"}));
    ASSERT_EQ(rows.size(), 3);
    // The base comes first, then its sub-accounts in code order.
    const QStringList codes{"1002", "100201", "100202"};
    for (int i = 0; i < 3; ++i) {
        const auto &r = rows[i];
        EXPECT_EQ(r["KMBH"], codes[i]);
        // The opening is read from January; the totals to date and the closing come from December,
        // where they cover the whole year.
        const sd::BalanceRow *first = s.balance("202301", codes[i]);
        const sd::BalanceRow *last = s.balance("202312", codes[i]);
        ASSERT_TRUE(first && last);
        // The opening is netted before its debit part is taken, unlike in againstDirection(),
        // where the sides stay apart.
        const qint64 opening = sd::BalanceRow::debitPart(first->ncjfye - first->ncdfye);
        const qint64 closing = sd::BalanceRow::debitPart(last->qmye);
        EXPECT_EQ(cents(r["NCJFYE"]), opening) << codes[i].toStdString();
        EXPECT_EQ(cents(r["JFLJFSE"]), last->jfljfse);
        EXPECT_EQ(cents(r["DFLJFSE"]), last->dfljfse);
        EXPECT_EQ(cents(r["QMJFYE"]), closing);
        EXPECT_EQ(cents(r["CHAE"]), closing - opening);
    }
    // The base is measured against itself, so its four shares are 100.
    for (const char *share : {"NCJFYE1", "JFLJFSE1", "DFLJFSE1", "QMJFYE1"})
        EXPECT_EQ(rows[0][share], "100.00") << share;
    // The sub-accounts' shares add up to the base's.
    EXPECT_NEAR(rows[1]["JFLJFSE1"].toDouble() + rows[2]["JFLJFSE1"].toDouble(), 100, 0.02);
}

// The tool prints both pages in one table and tells them apart by the column 页. The rows of one
// page are brought into the "code debit credit" form of againstDirection(), in cents.
QSet<QString> directionRows(const QVector<QMap<QString, QString>> &rows, const QString &page)
{
    QSet<QString> out;
    for (const auto &r : rows)
        if (r["页"] == page)
            out << QStringLiteral("%1 %2 %3").arg(r["科目编号"]).arg(cents(r["借方余额"])).arg(cents(r["贷方余额"]));
    return out;
}

TEST(AccountChecksOnSample, DirectionListsTheClosingsAgainstTheChart)
{
    Sample &s = plain();
    const auto rows = table(adtool(s.home, {"direction", "--project", s.key}));
    const QSet<QString> closing = directionRows(rows, QStringLiteral("年末余额"));
    EXPECT_EQ(closing, s.againstDirection(true));
    // The code is the part before the first space; an account listed for several months counts
    // once.
    QSet<QString> accounts;
    for (const QString &r : closing)
        accounts << r.section(' ', 0, 0);
    // The codes are written out because the comparison with the oracle alone would also pass if
    // both sets were empty.
    EXPECT_EQ(accounts, (QSet<QString>{"100202", "22210101"}));
    EXPECT_EQ(directionRows(rows, QStringLiteral("年初余额")), s.againstDirection(false));
}

TEST(AccountChecksOnSample, DirectionListsTheOpeningsAgainstTheChart)
{
    // The shared books are not used here: this variant has openings that lie against the chart.
    Sample s(sd::CreditOpening);
    const auto rows = table(adtool(s.home, {"direction", "--project", s.key}));
    const QSet<QString> opening = directionRows(rows, QStringLiteral("年初余额"));
    EXPECT_EQ(opening, s.againstDirection(false));
    QSet<QString> accounts;
    for (const QString &r : opening)
        accounts << r.section(' ', 0, 0);
    // The parent 1002 is listed along with 100202, because it carries the sum of its children's
    // credit sides and not a net balance.
    EXPECT_EQ(accounts, (QSet<QString>{"1002", "100202"}));
}

// A period is two real dates, the first not after the second: anything
// else is refused by name before a table is read or written.
TEST(AccountChecksOnSample, PeriodsThatAreNotDatesAreRefused)
{
    Sample &s = plain();
    // These are the commands that take a period; the loop below appends --from and --to to each.
    const QStringList commands[] = {
        {"negative", "--project", s.key},
        {"composition", "--project", s.key, "--side", QStringLiteral("借方")},
        {"bank-transfer", "--project", s.key, "--base", QStringLiteral("银行存款-工商银行")},
        {"counterpart", "--project", s.key, "--base", "1002"},
    };
    // The cases are a word, a thirteenth month, a date with hyphens, 30 February, and two real
    // dates in the wrong order. The first four name the option and the text given, the last names
    // both dates.
    struct Period {
        QString from, to, message;
    } periods[] = {
        {"abc", "20231231", QStringLiteral("--from “abc”不是日期（yyyymmdd）")},
        {"20231301", "20231231", QStringLiteral("--from “20231301”不是日期（yyyymmdd）")},
        {"20230101", "2023-12-31", QStringLiteral("--to “2023-12-31”不是日期（yyyymmdd）")},
        {"20230230", "20231231", QStringLiteral("--from “20230230”不是日期（yyyymmdd）")},
        {"20231231", "20230101", QStringLiteral("起始日期 20231231 晚于截止日期 20230101")},
    };
    for (const QStringList &command : commands)
        for (const Period &p : periods) {
            // Names the command and period in a failure, since four commands times five periods
            // share the same checks.
            SCOPED_TRACE((command[0] + ' ' + p.from + ' ' + p.to).toStdString());
            const testkit::ToolRun r = runAdtool(s.home, command + QStringList{"--from", p.from, "--to", p.to});
            EXPECT_EQ(r.code, 2);
            // Just the start of the output is compared, so text may follow the message.
            EXPECT_TRUE(r.err.startsWith(p.message)) << r.err.toStdString();
        }
    // Where the period may be left out, the whole of the books is taken.
    EXPECT_EQ(runAdtool(s.home, {"counterpart", "--project", s.key, "--base", "1002", "--to", "20230131"}).code, 0);
}

} // namespace
