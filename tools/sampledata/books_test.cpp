// The generated books themselves: balanced vouchers, an oracle that agrees
// with an independent summation of the written rows, and the variants.

#include "sampledata/sample_books.h"

#include "platform/db/database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ad::sampledata;

namespace {

// Checks generated books from two sides: the tables written into an in-memory database and the
// oracle that comes from the same options. options() fixes size, variants and seed,
// booksDatabase() writes the tables and can hand out the matching oracle, and the tests compare
// SQL results with the oracle's integer cents. cents() joins the two by rounding a REAL amount to
// the nearest cent: 0.29 * 100 is slightly below 29 in binary, and truncation would give 28.
// Further tests cover command words, failed writes and the oracle files. Each test builds its own
// books, so they can run in any order.
qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

// The fixed default seed keeps the expected figures repeatable between runs; variants is a bit
// mask, so several can be joined with |.
Options options(qint64 lines, unsigned variants = NoVariant, std::uint64_t seed = 11)
{
    Options o;
    o.seed = seed;
    o.lines = lines;
    o.variants = variants;
    return o;
}

// The oracle handed out is the one returned by the write itself, so tables and oracle describe the
// same run. A null pointer means that the caller only needs the tables.
std::shared_ptr<ad::db::Database> booksDatabase(const Options &o, Oracle *oracle = nullptr)
{
    auto db = ad::db::Database::openMemory();
    Oracle r = writeProjectBooks(*db, o);
    if (oracle)
        *oracle = r;
    return db;
}

// One parameter set of OracleInvariants. The name ends up in the test name, so it must be unique
// within the suite and hold only letters, digits or underscores.
struct Case {
    const char *name;
    qint64 lines;
    unsigned variants;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class OracleInvariants : public ::testing::TestWithParam<Case> {};

}  // namespace

// Opening + debits - credits per account and month, running year-to-date
// sums, and every parent the sum of its children at every level.
TEST_P(OracleInvariants, BalancesRollForwardAndParentsAddUp)
{
    const Oracle o = computeOracle(options(GetParam().lines, GetParam().variants));
    // Stops here on an empty oracle, because the loops below would then have nothing to check.
    ASSERT_FALSE(o.balances.isEmpty());

    std::map<std::pair<QString, QString>, BalanceRow> byKey;
    // Last row seen for each account. This makes the order of o.balances part of the check: the
    // months of an account must come in ascending order.
    std::map<QString, BalanceRow> previous;
    for (const auto &r : o.balances) {
        // Balances are signed with debit positive: an opening of 500 with debits of 200 and
        // credits of 50 closes at 650, and a credit balance is negative.
        EXPECT_EQ(r.qmye, r.qcye + r.jffse - r.dffse) << r.yf.toStdString() << " " << r.kmbh.toStdString();
        auto p = previous.find(r.kmbh);
        if (p == previous.end()) {
            // The first month of an account has no predecessor, so its opening must come from the
            // year's opening columns and its running sums must equal the month's own movement.
            EXPECT_EQ(r.qcye, r.ncjfye - r.ncdfye);
            EXPECT_EQ(r.jfljfse, r.jffse);
            EXPECT_EQ(r.dfljfse, r.dffse);
        } else {
            // Later rows continue from the row before. This also holds for the 202401 rows of
            // NextYear, whose running sums go on from the previous month and do not restart.
            EXPECT_EQ(r.qcye, p->second.qmye);
            EXPECT_EQ(r.jfljfse, p->second.jfljfse + r.jffse);
            EXPECT_EQ(r.dfljfse, p->second.dfljfse + r.dffse);
        }
        previous[r.kmbh] = r;
        byKey[{r.yf, r.kmbh}] = r;
    }

    const QVector<int> levels = codeLevels();
    int parentsChecked = 0;
    for (const auto &[key, parent] : byKey) {
        // Levels count from 1, so a row whose level equals the number of code lengths is at the
        // deepest level and cannot have children.
        if (parent.level >= levels.size())
            continue;
        BalanceRow sum;
        bool hasChild = false;
        // Only rows of the same month exactly one level down count, matched by code prefix. Taking
        // all deeper levels would add the same money again for every level between.
        for (const auto &[k2, child] : byKey)
            if (k2.first == key.first && child.level == parent.level + 1 && child.kmbh.startsWith(parent.kmbh)) {
                hasChild = true;
                sum.ncjfye += child.ncjfye;
                sum.ncdfye += child.ncdfye;
                sum.qcye += child.qcye;
                sum.jffse += child.jffse;
                sum.dffse += child.dffse;
                sum.jfljfse += child.jfljfse;
                sum.dfljfse += child.dfljfse;
                sum.qmye += child.qmye;
            }
        // A leaf account may sit above the deepest level; comparing it with an empty sum of zero
        // would fail wrongly.
        if (!hasChild)
            continue;
        ++parentsChecked;
        const std::string at = key.first.toStdString() + " " + key.second.toStdString();
        EXPECT_EQ(parent.ncjfye, sum.ncjfye) << at;
        EXPECT_EQ(parent.ncdfye, sum.ncdfye) << at;
        EXPECT_EQ(parent.qcye, sum.qcye) << at;
        EXPECT_EQ(parent.jffse, sum.jffse) << at;
        EXPECT_EQ(parent.dffse, sum.dffse) << at;
        EXPECT_EQ(parent.jfljfse, sum.jfljfse) << at;
        EXPECT_EQ(parent.dfljfse, sum.dfljfse) << at;
        EXPECT_EQ(parent.qmye, sum.qmye) << at;
    }
    // Guards against an empty pass, where no parent had a child and the comparisons above never
    // ran.
    EXPECT_GT(parentsChecked, 0);

    // The opening trial balance balances, also with the opening variants.
    qint64 opening = 0;
    // One month at level 1 is enough: lower levels repeat the money of their parents. Debit
    // openings less credit openings must come to exactly zero cents.
    for (const auto &r : o.balances)
        if (r.level == 1 && r.yf == o.balances.first().yf)
            opening += r.ncjfye - r.ncdfye;
    EXPECT_EQ(opening, 0);
}

// The lambda turns the case name into the suffix, as in
// Sizes/OracleInvariants.BalancesRollForwardAndParentsAddUp/tiny. The "faults" case shows that the
// per-account rules hold even when a voucher does not balance.
INSTANTIATE_TEST_SUITE_P(Sizes, OracleInvariants,
                         ::testing::Values(Case{"tiny", kTinyLines, NoVariant}, Case{"small", kSmallLines, NoVariant},
                                           Case{"openings", kSmallLines, CreditOpening | BothSided},
                                           Case{"faults", 1500, Unbalanced | NextYear}),
                         [](const auto &info) { return std::string(info.param.name); });

// The oracle against plain SQL sums of the rows actually written.
TEST(SampleBooks, OracleAgreesWithSumsOfWrittenVoucherLines)
{
    Oracle o;
    auto db = booksDatabase(options(kSmallLines, NextYear), &o);
    std::map<std::pair<QString, QString>, std::pair<qint64, qint64>> sums;
    // GROUP BY 1, 2 refers to the month and the account code, so each result row is one account's
    // movement in one month.
    for (const auto &row : db->rows("SELECT substr(PZRQ,1,6), KMBH, sum(JFJE), sum(DFJE) FROM PZK GROUP BY 1, 2")) {
        // Adds each row to its own code and to each ancestor by cutting the code at every level
        // length. With lengths 4 and 6, 100202 counts under 1002 and under 100202.
        for (int len : codeLevels()) {
            const QString code = row[1].toString();
            // left() returns the whole string when it is shorter than the requested length, so
            // without this test a short code would be added to itself more than once.
            if (code.size() < len)
                continue;
            auto &s = sums[{row[0].toString(), code.left(len)}];
            s.first += cents(row[2].toDouble());
            s.second += cents(row[3].toDouble());
        }
    }
    int compared = 0;
    for (const auto &r : o.balances) {
        // The oracle also has rows for accounts without movement in a month; those have no entry
        // in sums and must show zero on both sides.
        const auto it = sums.find({r.yf, r.kmbh});
        const qint64 d = it == sums.end() ? 0 : it->second.first;
        const qint64 c = it == sums.end() ? 0 : it->second.second;
        EXPECT_EQ(r.jffse, d) << r.yf.toStdString() << " " << r.kmbh.toStdString();
        EXPECT_EQ(r.dffse, c) << r.yf.toStdString() << " " << r.kmbh.toStdString();
        // Counts only rows with movement, so the check after the loop proves that real amounts
        // were compared and not just zeros with zeros.
        compared += d != 0 || c != 0;
    }
    EXPECT_GT(compared, 100);

    // Openings: KMYE holds leaf accounts; the oracle's level-1 rows are their sums.
    std::map<QString, std::pair<qint64, qint64>> openings;
    for (const auto &row : db->rows("SELECT KMBH, NCJFYE, NCDFYE FROM KMYE")) {
        auto &s = openings[row[0].toString().left(4)];
        s.first += cents(row[1].toDouble());
        s.second += cents(row[2].toDouble());
    }
    for (const auto &r : o.balances)
        if (r.level == 1 && r.yf == o.balances.first().yf) {
            // operator[] yields a pair of zeros for an account that has no opening row, which is
            // the expected oracle value for it.
            EXPECT_EQ(r.ncjfye, openings[r.kmbh].first) << r.kmbh.toStdString();
            EXPECT_EQ(r.ncdfye, openings[r.kmbh].second) << r.kmbh.toStdString();
        }

    EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK").toLongLong(), o.summary.lines);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM WLK").toLongLong(), o.summary.wlkLines);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM CCPK1").toLongLong(), o.summary.goodsLines);
    // NULLs are not counted by count(DISTINCT), so equality with the line count means that
    // ZUSEINDEX is filled and unique on every line.
    EXPECT_EQ(db->scalar("SELECT count(DISTINCT ZUSEINDEX) FROM PZK").toLongLong(), o.summary.lines);
}

TEST(SampleBooks, EveryVoucherBalancesExceptTheNamedUnbalancedOne)
{
    for (unsigned variants : {unsigned(NoVariant), unsigned(Unbalanced)}) {
        Oracle o;
        auto db = booksDatabase(options(kSmallLines, variants), &o);
        // Voucher numbers start again each month, so the date has to be part of the key. The
        // tolerance of 0.001 is below one cent and only absorbs rounding in the REAL sums.
        const auto off = db->rows("SELECT PZRQ, PZBH, sum(JFJE), sum(DFJE) FROM PZK GROUP BY PZRQ, PZLX, PZBH "
                                  "HAVING abs(sum(JFJE) - sum(DFJE)) > 0.001");
        if (variants == NoVariant) {
            EXPECT_TRUE(off.isEmpty());
            EXPECT_TRUE(o.summary.unbalanced.isEmpty());
            EXPECT_EQ(o.summary.debitTotal, o.summary.creditTotal);
        } else {
            ASSERT_EQ(off.size(), 1);
            // The one faulty voucher has 1000.00 in debit and 998.00 in credit; the gap of 2.00 is
            // the 200 cents expected between the totals below.
            EXPECT_DOUBLE_EQ(off[0][2].toDouble(), 1000.0);
            EXPECT_DOUBLE_EQ(off[0][3].toDouble(), 998.0);
            ASSERT_EQ(o.summary.unbalanced.size(), 1);
            EXPECT_EQ(o.summary.unbalanced[0].pzrq, off[0][0].toString());
            EXPECT_EQ(o.summary.unbalanced[0].pzbh, off[0][1].toString());
            EXPECT_EQ(o.summary.debitTotal - o.summary.creditTotal, 200);
        }
    }
}

TEST(SampleBooks, VouchersAreNumberedPerMonthPastNineEveryMonthAndDatedInTheYear)
{
    for (qint64 lines : {kTinyLines, kSmallLines}) {
        auto db = booksDatabase(options(lines));
        EXPECT_EQ(db->scalar("SELECT count(DISTINCT substr(PZRQ,1,6)) FROM PZK").toInt(), 12);
        // PZBH is text, so both values are named outright; a distinct count of 2 means that
        // January has both a one-digit and a two-digit number.
        EXPECT_EQ(db->scalar("SELECT count(DISTINCT PZBH) FROM PZK WHERE PZRQ LIKE '202301%' AND PZBH IN ('9','10')")
                      .toInt(),
                  2);
        // Dates are yyyymmdd text, where string order is date order, so BETWEEN works without
        // conversion.
        EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK WHERE PZRQ NOT BETWEEN '20230101' AND '20231231'").toInt(), 0);
        EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK WHERE PZLX <> '记'").toInt(), 0);
        // Every month numbers from 1 without gaps.
        const auto gaps = db->rows("SELECT substr(PZRQ,1,6), max(CAST(PZBH AS INTEGER)), count(DISTINCT PZBH) "
                                   "FROM PZK GROUP BY 1");
        // With distinct numbers starting at 1, the highest equals the count only if none is
        // missing: 1, 2, 4 gives 4 against 3. The cast matters because as text '9' is greater than
        // '10'.
        for (const auto &g : gaps)
            EXPECT_EQ(g[1].toInt(), g[2].toInt()) << g[0].toString().toStdString();
    }
}

TEST(SampleBooks, SameSeedSameBooksOtherSeedOtherVouchers)
{
    auto a = booksDatabase(options(kSmallLines, NoVariant, 5));
    auto b = booksDatabase(options(kSmallLines, NoVariant, 5));
    auto c = booksDatabase(options(kSmallLines, NoVariant, 6));
    // The explicit order makes the comparison independent of the order in which the database
    // happens to return rows.
    const QString q = "SELECT PZRQ, PZBH, ZY, KMBH, JFJE, DFJE FROM PZK ORDER BY ZUSEINDEX";
    EXPECT_EQ(a->rows(q), b->rows(q));
    EXPECT_NE(a->rows(q), c->rows(q));
}

TEST(SampleBooks, SizeIsMetExactlyOnceMonthsHoldTwentyLines)
{
    // Covers an even split and remainders: 2400 is 200 lines a month, while 5003 is 12 * 416 + 11,
    // so the leftover lines must be placed without losing or adding any.
    for (qint64 lines : {qint64(2400), qint64(5003), qint64(100001)}) {
        const Oracle o = computeOracle(options(lines));
        EXPECT_EQ(o.summary.lines, lines);
    }
    // Smaller books may overshoot by a voucher a month; January still holds ten vouchers.
    for (qint64 lines : {qint64(1), kTinyLines, kSmallLines}) {
        const Oracle o = computeOracle(options(lines));
        EXPECT_GE(o.summary.lines, lines);
        // The floor of 30 and the allowance of 12 * 5 bound the overshoot: a request for a single
        // line may yield up to 90.
        EXPECT_LE(o.summary.lines, std::max<qint64>(lines, 30) + 12 * 5) << lines;
    }
}

// Current accounts and finished goods follow the voucher lines.
TEST(SampleBooks, UnitsAndGoodsAgreeWithTheirAccounts)
{
    Oracle o;
    auto db = booksDatabase(options(kSmallLines, BothSided), &o);
    // These pointers, and those in lastGoods, point into o.balances, so that container must not be
    // changed before the last comparison.
    const BalanceRow *receivable = nullptr, *payable = nullptr;
    std::map<QString, const BalanceRow *> lastGoods;
    for (const auto &r : o.balances)
        if (r.yf.endsWith("12")) {
            if (r.kmbh == "1122")
                receivable = &r;
            if (r.kmbh == "2202")
                payable = &r;
            if (r.kmbh.startsWith("1405") && r.level == 2)
                lastGoods[r.kmbh] = &r;
        }
    // Both accounts need a December row, as the pointers are dereferenced below.
    ASSERT_TRUE(receivable && payable);
    qint64 units1122 = 0, units2202 = 0;
    // Everything that is not 1122 goes into the second sum, so this relies on the units belonging
    // to just these two accounts.
    for (const auto &u : o.units)
        (u.kmbh == "1122" ? units1122 : units2202) += u.closing;
    EXPECT_EQ(units1122, receivable->qmye);
    EXPECT_EQ(units2202, payable->qmye);
    // The WLK table itself, opening lines included, gives the same closing.
    EXPECT_EQ(cents(db->scalar("SELECT sum(JF) - sum(DF) FROM WLK WHERE KMBH = '1122'").toDouble()), receivable->qmye);
    // Both-sided opening: 1122 opens with debit and credit.
    const auto kmye = db->rows("SELECT NCJFYE, NCDFYE FROM KMYE WHERE KMBH = '1122'");
    ASSERT_EQ(kmye.size(), 1);
    EXPECT_GT(kmye[0][0].toDouble(), 0);
    EXPECT_GT(kmye[0][1].toDouble(), 0);

    for (const auto &g : o.goods)
        if (g.yf.endsWith("12")) {
            // Must come before the lookup: operator[] on a missing code would insert a null
            // pointer, which the next line would dereference.
            ASSERT_TRUE(lastGoods.count(g.kmbh));
            EXPECT_EQ(g.closingMoney, lastGoods[g.kmbh]->qmye);
            EXPECT_GE(g.closingQty, 0);
            // Year-end stock is the opening quantity plus receipts less issues: 100 + 40 - 30
            // leaves 110. Summing all of CCPK1 is right because December is the last month here.
            EXPECT_EQ(g.closingQty,
                      db->scalar("SELECT sum(jsl) FROM ccpk2 WHERE KMBH = ?", {g.kmbh}).toLongLong() +
                          db->scalar("SELECT sum(JSL) - sum(DSL) FROM CCPK1 WHERE KMBH = ?", {g.kmbh}).toLongLong());
        }
}

TEST(SampleBooks, VariantsChangeWhatTheyName)
{
    struct VariantCase {
        unsigned variant;
        const char *sql;  // must give a count above 0
    };
    // Each query must yield more than zero with its variant switched on. To assert that no row
    // breaks a rule, it selects count(*) = 0, which gives 1 when nothing matches.
    const VariantCase cases[] = {
        {Separators, "SELECT count(*) FROM KMK WHERE KMBH IN ('1002.01', '2221.01.01')"},
        {Separators, "SELECT count(*) FROM PZK WHERE KMBH = '2221.01.02'"},
        {Uniform, "SELECT count(*) FROM KMK WHERE KMBH IN ('10020000', '10020100')"},
        {Uniform, "SELECT count(*) = 0 FROM KMK WHERE length(KMBH) <> 8"},
        {LeadingBlank, "SELECT count(*) FROM PZK WHERE KMBH = ' 1001'"},
        {LeadingBlank, "SELECT count(*) FROM KMK WHERE KMBH = ' 1001'"},
        {NextYear, "SELECT count(*) FROM PZK WHERE PZRQ = '20240105'"},
        {CreditOpening, "SELECT count(*) FROM KMYE WHERE KMBH = '100202' AND NCDFYE > 0 AND NCJFYE = 0"},
        {BothSided, "SELECT count(*) FROM KMYE WHERE NCDFYE > 0 AND NCJFYE > 0"},
        {NoType, "SELECT count(*) = 0 FROM PZK WHERE PZLX <> ''"},
    };
    // Same size and seed without variants; it is only read, so one database serves all the cases.
    auto plain = booksDatabase(options(kSmallLines));
    for (const auto &c : cases) {
        auto db = booksDatabase(options(kSmallLines, c.variant));
        EXPECT_GT(db->scalar(c.sql).toLongLong(), 0) << c.sql;
        // Without the variant the books do not show it.
        if (QString(c.sql).contains("= 0"))
            continue;
        EXPECT_EQ(plain->scalar(c.sql).toLongLong(), 0) << c.sql;
    }
    // The next-year voucher forms its own month in the oracle.
    const Oracle o = computeOracle(options(kSmallLines, NextYear));
    // Rows are ordered by month, so the extra month has to be the last one.
    EXPECT_EQ(o.balances.last().yf, "202401");
}

TEST(SampleBooks, WritesIntoExistingTablesKeepingTheirRowsAndColumns)
{
    auto db = ad::db::Database::openMemory();
    // The table has FLH, which the generator does not fill, and lacks ZY and KMMC, which the
    // queries below expect to have been added.
    db->exec("CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, KMBH TEXT, JFJE REAL, DFJE REAL, FLH TEXT)");
    db->exec("INSERT INTO PZK (PZRQ, KMBH, FLH) VALUES ('20220101', '9999', 'x')");
    const Oracle o = writeProjectBooks(*db, options(kTinyLines));
    // The extra one is the row inserted beforehand, which must survive the write.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK").toLongLong(), o.summary.lines + 1);
    // The old row has no values in the added columns, so only generated lines are counted.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK WHERE ZY IS NOT NULL AND KMMC IS NOT NULL").toLongLong(),
              o.summary.lines);
    EXPECT_TRUE(db->tableExists("ccpk2"));
}

TEST(SampleBooks, AFailedWriteLeavesTheDatabaseAsItWas)
{
    auto db = ad::db::Database::openMemory();
    // A column the generator does not fill makes the first voucher line fail.
    db->exec("CREATE TABLE PZK (PZRQ TEXT, KMBH TEXT, FLH TEXT NOT NULL)");
    try {
        writeProjectBooks(*db, options(kTinyLines));
        // Reached only if the write went through; FAIL() records the failure and returns from the
        // test.
        FAIL() << "no error";
    } catch (const SampleDataError &e) {
        EXPECT_TRUE(e.message().startsWith("写入数据库失败")) << e.message().toStdString();
    }
    // The rollback must cover table definitions as well as rows: no KMK table, no voucher lines,
    // and only the three columns declared above.
    EXPECT_FALSE(db->tableExists("KMK"));
    EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK").toInt(), 0);
    EXPECT_EQ(db->columns("PZK").size(), 3);
}

TEST(SampleBooks, CommandWordsAndBadInput)
{
    EXPECT_EQ(parseSize("tiny"), kTinyLines);
    EXPECT_EQ(parseSize("LARGE"), kLargeLines);
    EXPECT_EQ(parseSize("2500"), 2500);
    EXPECT_EQ(parseFormat("dbf"), Format::Dbase);
    EXPECT_EQ(parseFormat("dbase"), Format::Dbase);
    EXPECT_EQ(parseFormat("jz"), Format::Jiuzhang);
    // Words may be joined by commas or given as separate list items; the result is the union of
    // their bits.
    EXPECT_EQ(parseVariants({"separators,no-type", "unbalanced"}), unsigned(Separators | NoType | Unbalanced));
    EXPECT_EQ(variantNames(Separators | MissingExport), QStringList({"separators", "missing-export"}));
    for (const auto &bad : {"huge", "0", "-5", "12x"})
        EXPECT_THROW(parseSize(bad), SampleDataError) << bad;
    EXPECT_THROW(parseFormat("mdb"), SampleDataError);
    EXPECT_EQ(parseSeed("0"), 0u);
    // The largest 64-bit unsigned value is still accepted, while one more, in the list below, must
    // be refused and not wrap to 0.
    EXPECT_EQ(parseSeed("18446744073709551615"), 18446744073709551615u);
    for (const auto &bad : {"", "-1", "1.5", "seed", "18446744073709551616"})
        EXPECT_THROW(parseSeed(bad), SampleDataError) << bad;
    try {
        // One unknown word rejects the whole list, even after a valid one.
        parseVariants({"separators,bogus"});
        FAIL();
    } catch (const SampleDataError &e) {
        EXPECT_TRUE(e.message().contains("不认识的变体")) << e.message().toStdString();
    }
    // The sign must survive a whole part of zero, since "-0" read as an integer loses it. In the
    // next check a single decimal digit means tenths, so 12.5 is 1250 cents.
    EXPECT_EQ(parseCents("-0.05"), -5);
    EXPECT_EQ(parseCents("12.5"), 1250);
    EXPECT_EQ(centsText(-5), "-0.05");
    EXPECT_THROW(parseCents("1,000.00"), SampleDataError);
}

TEST(SampleBooks, OracleFilesReadBackAsComputed)
{
    QTemporaryDir dir;
    // Unbalanced ensures that the summary has an entry in its unbalanced list to read back.
    const Options o = options(kSmallLines, Unbalanced | NextYear);
    const Oracle written = computeOracle(o);
    // The "oracle" folder does not exist yet, so writeOracle has to create it inside the temporary
    // directory.
    writeOracle(written, o, dir.path() + "/oracle");
    const auto balances = readOracleBalances(dir.path() + "/oracle");
    // Fatal on purpose: the loop indexes both lists with the same counter.
    ASSERT_EQ(balances.size(), written.balances.size());
    for (int i = 0; i < balances.size(); ++i) {
        EXPECT_EQ(balances[i].kmbh, written.balances[i].kmbh);
        EXPECT_EQ(balances[i].kmmc, written.balances[i].kmmc);
        EXPECT_EQ(balances[i].qmye, written.balances[i].qmye);
        EXPECT_EQ(balances[i].dfljfse, written.balances[i].dfljfse);
    }
    EXPECT_EQ(readOracleUnits(dir.path() + "/oracle").size(), written.units.size());
    EXPECT_EQ(readOracleGoods(dir.path() + "/oracle").size(), written.goods.size());
    const Summary s = readOracleSummary(dir.path() + "/oracle");
    EXPECT_EQ(s.lines, written.summary.lines);
    EXPECT_EQ(s.debitTotal, written.summary.debitTotal);
    ASSERT_EQ(s.unbalanced.size(), 1);
    EXPECT_EQ(s.unbalanced[0].debit, 100000);
    EXPECT_EQ(s.unbalanced[0].credit, 99800);
    // A missing folder must raise an error, so that it is not mistaken for books without balances.
    EXPECT_THROW(readOracleBalances(dir.path() + "/nothing"), SampleDataError);
}
