// The finished-goods and current-account ledgers of generated books against
// sums worked out here from the books' own tables and against the
// generator's oracle: books written straight into a project, and books
// brought in by the conversion of the client's dBASE files.
#include "ledger/ledger_executor.h"
#include "testkit/converted_sample_books.h"
#include "ledger/ledger_fixture.h"

#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

// Amounts are compared as whole cents, which makes equality exact. Rounding is needed because a
// double such as 0.29 * 100 comes out just under 29 and a plain cast would give 28.
qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

// The template as a user sets it up: the chart's code lengths, every step
// up to the current accounts ticked, openings held on bottom-level codes.
void setUpTemplate(db::Database &db, const QString &templateName)
{
    QStringList lengths;
    for (int n : sd::codeLevels())
        lengths << QString::number(n);
    AccountLevels::parse(lengths.join(','))->save(db, templateName, "mhsys");
    // Rows already stored for the template go first, so that the ticked steps are exactly the six
    // inserted below.
    db.execute("DELETE FROM mhsys.FLZMB1 WHERE MBMC = ?1", {templateName});
    // These are zero-based positions in ledgerSteps(), while BH counts from one: position 6 is
    // stored as step 7. The first test expects six steps in its report because of this list.
    for (int i : {0, 1, 2, 3, 6, 7})
        db.execute("INSERT INTO mhsys.FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) VALUES (?1, ?2, ?3, '是', '1', '0')",
                   {templateName, i + 1, ledgerSteps()[i].caption});
    db.execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH, a1) VALUES (?1, '是', '是')", {templateName});
}

// Runs the ledger with the host's messages thrown away. A failure reaches the caller through the
// report, so callers check report.failed before they look at any table.
LedgerRunReport runQuietly(db::Database &db, const QString &templateName, const QString &key)
{
    struct Silent : LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    LedgerExecutor ex(db, {templateName, {}, key, {}}, &host);
    return ex.execute();
}

// Lists a code's ancestors and, if its length is one of the levels, the code itself. The levels
// are total lengths, not the widths of single segments: with levels 4 and 6, 140501 gives 1405 and
// 140501. Callers trim the code first, because trailing blanks would count towards its length and
// add a false level.
QStringList prefixes(const QString &code)
{
    QStringList out;
    for (int n : sd::codeLevels())
        if (code.size() >= n)
            out << code.left(n);
    return out;
}

// Money in cents and quantities in units of one code and month.
struct Figures {
    // In debit and credit pairs: the year's opening, the month's movement, the year to date, the
    // month's start and the month's end. The next line holds the same pairs as quantities.
    qint64 nj = 0, nd = 0, j = 0, d = 0, lj = 0, ld = 0, qcj = 0, qcd = 0, qmj = 0, qmd = 0;
    qint64 nqj = 0, nqd = 0, jq = 0, dq = 0, ljq = 0, ldq = 0, qcjq = 0, qcdq = 0, qmjq = 0, qmdq = 0;
    bool operator==(const Figures &o) const
    {
        // A new field has to be added to both ties in the same position, and to the printer below,
        // or a difference in it goes unnoticed or unexplained.
        return std::tie(nj, nd, j, d, lj, ld, qcj, qcd, qmj, qmd, nqj, nqd, jq, dq, ljq, ldq, qcjq, qcdq, qmjq,
                        qmdq) == std::tie(o.nj, o.nd, o.j, o.d, o.lj, o.ld, o.qcj, o.qcd, o.qmj, o.qmd, o.nqj, o.nqd,
                                          o.jq, o.dq, o.ljq, o.ldq, o.qcjq, o.qcdq, o.qmjq, o.qmdq);
    }
};

// GoogleTest uses this operator to print both sides of a failed comparison.
std::ostream &operator<<(std::ostream &os, const Figures &f)
{
    return os << "money " << f.nj << "/" << f.nd << " " << f.j << "/" << f.d << " " << f.lj << "/" << f.ld << " "
              << f.qcj << "/" << f.qcd << " " << f.qmj << "/" << f.qmd << " qty " << f.nqj << "/" << f.nqd << " "
              << f.jq << "/" << f.dq << " " << f.ljq << "/" << f.ldq << " " << f.qcjq << "/" << f.qcdq << " "
              << f.qmjq << "/" << f.qmdq;
}

// Puts a net balance on one side and zero on the other: -250 becomes debit 0, credit 250, and a
// zero net leaves both sides zero.
void split(qint64 net, qint64 &debit, qint64 &credit)
{
    debit = net > 0 ? net : 0;
    credit = net < 0 ? -net : 0;
}

using Key = QPair<QString, QString>;  // code, month

// CCPK3 as the books imply it: CCPK1 summed per month and level, ccpk2's
// quantities and KMYE's money rolled up to every level, carried over the
// months of the monthly ledger.
QMap<Key, Figures> goodsFromBooks(db::Database &db, const QString &year)
{
    // Works in three stages: movements per code and month, openings per code, then a walk through
    // the months that carries the balance. It never reads CCPK3, so it can serve as an independent
    // check on it.
    QMap<Key, Figures> moves;
    QSet<QString> codes;
    auto st = db.prepare("SELECT trim(KMBH), PZRQ, JJE, DJE, JSL, DSL FROM CCPK1");
    while (st.next()) {
        if (!st.text(1).startsWith(year))
            continue;
        // Adding the line to each of its levels makes parents the sum of their children without a
        // second pass.
        for (const QString &p : prefixes(st.text(0))) {
            Figures &f = moves[{p, st.text(1).left(6)}];
            f.j += cents(st.real(2));
            f.d += cents(st.real(3));
            f.jq += std::llround(st.real(4));
            f.dq += std::llround(st.real(5));
            // Only codes with movement in the year get rows; an opening alone does not bring a
            // code into the result.
            codes << p;
        }
    }
    // Openings roll up by the same prefixes. A parent that held an opening of its own besides its
    // children's would be counted twice, so the books must keep them on the lowest codes.
    QMap<QString, Figures> open;
    auto q = db.prepare("SELECT trim(KMBH), jsl, dsl FROM ccpk2");
    while (q.next())
        for (const QString &p : prefixes(q.text(0))) {
            open[p].nqj += std::llround(q.real(1));
            open[p].nqd += std::llround(q.real(2));
        }
    auto m = db.prepare("SELECT trim(KMBH), NCJFYE, NCDFYE FROM KMYE");
    while (m.next())
        for (const QString &p : prefixes(m.text(0))) {
            open[p].nj += cents(m.real(1));
            open[p].nd += cents(m.real(2));
        }
    QStringList months;
    auto y = db.prepare("SELECT yf FROM flzyf ORDER BY yf");
    while (y.next())
        months << y.text(0);

    QMap<Key, Figures> out;
    for (const QString &code : codes) {
        qint64 lj = 0, ld = 0, ljq = 0, ldq = 0;
        const Figures o = open.value(code);
        for (const QString &month : months) {
            // A month without movement yields zeros here and still gets a row, carrying the
            // opening and the running totals forward.
            Figures f = moves.value({code, month});
            f.nj = o.nj, f.nd = o.nd, f.nqj = o.nqj, f.nqd = o.nqd;
            lj += f.j, ld += f.d, ljq += f.jq, ldq += f.dq;
            f.lj = lj, f.ld = ld, f.ljq = ljq, f.ldq = ldq;
            // The closing comes from the opening and the totals to date, and the month's start is
            // found by taking this month's movement back out. With an opening of 100 debit and 300
            // credited in the first month, the end is -200, shown as credit 200, and the start is
            // -200 + 300 = 100, shown as debit.
            const qint64 end = o.nj - o.nd + lj - ld, endQty = o.nqj - o.nqd + ljq - ldq;
            split(end, f.qmj, f.qmd);
            split(end - f.j + f.d, f.qcj, f.qcd);
            split(endQty, f.qmjq, f.qmdq);
            split(endQty - f.jq + f.dq, f.qcjq, f.qcdq);
            out.insert({code, month}, f);
        }
    }
    return out;
}

// Reads the stored ledger into the same shape as goodsFromBooks, so that the two maps can be
// compared key by key.
QMap<Key, Figures> goodsLedger(db::Database &db)
{
    QMap<Key, Figures> out;
    auto st = db.prepare("SELECT KMBH, YF, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QCJFYE, QCDFYE, QMJFYE, "
                         "QMDFYE, NCJFSL, NCDFSL, JFSL, DFSL, jfljsl, dfljsl, qcjfsl, qcdfSL, qmjfsl, qmdfsl FROM CCPK3");
    while (st.next()) {
        Figures f;
        // The pointers follow the column order of the SELECT: columns 2 to 11 are money, 12 to 21
        // quantities. Moving a column means moving its pointer.
        qint64 *money[] = {&f.nj, &f.nd, &f.j, &f.d, &f.lj, &f.ld, &f.qcj, &f.qcd, &f.qmj, &f.qmd};
        for (int i = 0; i < 10; ++i)
            *money[i] = cents(st.real(2 + i));
        qint64 *qty[] = {&f.nqj, &f.nqd, &f.jq, &f.dq, &f.ljq, &f.ldq, &f.qcjq, &f.qcdq, &f.qmjq, &f.qmdq};
        for (int i = 0; i < 10; ++i)
            *qty[i] = std::llround(st.real(12 + i));
        out.insert({st.text(0), st.text(1)}, f);
    }
    return out;
}

// Checks CCPK3 three ways: against the books' own tables, against the generator's figures, and
// against itself and FLZ. A failed ASSERT leaves this helper only; the calling test goes on.
void expectGoodsLedger(db::Database &db, const sd::Oracle &oracle, int year)
{
    const auto got = goodsLedger(db);
    const auto want = goodsFromBooks(db, QString::number(year));
    ASSERT_FALSE(want.isEmpty());
    // The loop below walks the expected keys, so a surplus row in the ledger would show up only
    // here.
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().first.toStdString() << " " << it.key().second.toStdString();
    for (const QString &code : {"140501", "140502", "1405"})
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CCPK3 WHERE KMBH = ?1", {code}).toInt(), 12) << code.toStdString();

    // The generator's own figures per product and month.
    int compared = 0;
    for (const sd::GoodsRow &g : oracle.goods) {
        if (!g.yf.startsWith(QString::number(year)))
            continue;
        SCOPED_TRACE((g.yf + " " + g.kmbh).toStdString());
        // Looking up a missing key in the map gives all zeros, so presence is checked first to
        // tell a missing row from a zero one.
        ASSERT_TRUE(got.contains({g.kmbh, g.yf}));
        const Figures &f = got[{g.kmbh, g.yf}];
        // The oracle holds signed balances, so the debit and credit sides are netted again before
        // comparing.
        EXPECT_EQ(f.qcjq - f.qcdq, g.openingQty);
        EXPECT_EQ(f.jq, g.inQty);
        EXPECT_EQ(f.dq, g.outQty);
        EXPECT_EQ(f.qmjq - f.qmdq, g.closingQty);
        EXPECT_EQ(f.qcj - f.qcd, g.openingMoney);
        EXPECT_EQ(f.j, g.inMoney);
        EXPECT_EQ(f.d, g.outMoney);
        EXPECT_EQ(f.qmj - f.qmd, g.closingMoney);
        ++compared;
    }
    // Guards against an oracle without rows for this year, with which the loop would pass having
    // compared nothing.
    EXPECT_GT(compared, 0);

    // A parent is the sum of its children; the money moves as in the monthly ledger.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CCPK3 p JOIN (SELECT YF, TOTAL(JFFSE) j, TOTAL(DFFSE) d, "
                        "TOTAL(JFSL) jq, TOTAL(DFSL) dq, TOTAL(qmjfsl - qmdfsl) q, TOTAL(NCJFSL) n FROM CCPK3 "
                        "WHERE KMBH IN ('140501', '140502') GROUP BY YF) c ON c.YF = p.YF "
                        "WHERE p.KMBH = '1405' AND (ROUND(p.JFFSE - c.j, 2) <> 0 OR ROUND(p.DFFSE - c.d, 2) <> 0 "
                        "OR p.JFSL <> c.jq OR p.DFSL <> c.dq OR p.qmjfsl - p.qmdfsl <> c.q OR p.NCJFSL <> c.n)")
                  .toInt(),
              0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CCPK3 g JOIN FLZ f ON f.KMBH = g.KMBH AND f.YF = g.YF "
                        "WHERE ROUND(f.JFFSE - g.JFFSE, 2) <> 0 OR ROUND(f.DFFSE - g.DFFSE, 2) <> 0")
                  .toInt(),
              0);
    // The join above passes over goods rows that have no partner in FLZ. This count shows that
    // none were dropped, and it would also exceed the map's size if CCPK3 held a code and month
    // twice.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CCPK3 g JOIN FLZ f ON f.KMBH = g.KMBH AND f.YF = g.YF").toInt(),
              got.size());
}

// Unlike Figures, this keeps a balance as one signed number, so a credit balance is negative.
struct Sums {
    qint64 jf = 0, df = 0, jl = 0, dl = 0, nc = 0, qc = 0, qm = 0;  // balances net, debit positive
    bool operator==(const Sums &o) const
    {
        return std::tie(jf, df, jl, dl, nc, qc, qm) == std::tie(o.jf, o.df, o.jl, o.dl, o.nc, o.qc, o.qm);
    }
};

std::ostream &operator<<(std::ostream &os, const Sums &s)
{
    return os << s.jf << "/" << s.df << " ytd " << s.jl << "/" << s.dl << " open " << s.nc << " start " << s.qc
              << " end " << s.qm;
}

// WLKSUM as WLK implies it: calendar months of every line, summed per level,
// the year to date from January, each year opening with the previous closing.
QMap<Key, Sums> unitSumsFromLines(db::Database &db)
{
    // First sums the lines per level and month, then walks the months of each code to carry the
    // balance. Lines of all years are taken, since the earlier ones make up the year's opening.
    QMap<Key, Sums> months;
    // The balance rows a run leaves in WLK would otherwise count as movement. COALESCE keeps lines
    // whose ZY is null, which a bare <> would drop.
    auto st = db.prepare("SELECT KMBH, RQ, JF, DF FROM WLK WHERE COALESCE(ZY, '') <> '项目余额数'");
    while (st.next())
        for (const QString &p : prefixes(st.text(0).trimmed())) {
            Sums &s = months[{p, st.text(1).left(6)}];
            s.jf += cents(st.real(2));
            s.df += cents(st.real(3));
        }
    QString code, year;
    qint64 balance = 0, jl = 0, dl = 0, opening = 0;
    // The carrying depends on the map's sorting by code and then by month. A month without lines
    // has no entry, and the balance simply passes over it to the next.
    for (auto it = months.begin(); it != months.end(); ++it) {  // in code, month order
        if (it.key().first != code) {
            code = it.key().first;
            // Clearing the year makes the next condition fire for a new code even if its first
            // month lies in the year the last code ended with.
            year.clear();
            balance = 0;
        }
        if (it.key().second.left(4) != year) {
            year = it.key().second.left(4);
            jl = dl = 0;
            opening = balance;
        }
        // The month's start must be taken before the balance moves. If a code has 500 debited in
        // December and 200 credited in January, December ends at 500; January has nc and qc 500,
        // jl 0, dl 200 and ends at 300.
        Sums &s = it.value();
        jl += s.jf, dl += s.df;
        s.jl = jl, s.dl = dl, s.nc = opening;
        s.qc = balance;
        balance += s.jf - s.df;
        s.qm = balance;
    }
    return months;
}

QMap<Key, Sums> unitLedger(db::Database &db)
{
    QMap<Key, Sums> out;
    // With several arguments SQLite's MIN works within a row, not over the table. It gives the
    // smallest of the six balance sides, which the netting would otherwise hide: a negative debit
    // could pass for a credit.
    auto st = db.prepare("SELECT KMBH, YF, JF, DF, JL, DL, ncj - ncd, qcj - qcd, qmj - qmd, "
                         "MIN(ncj, ncd, qcj, qcd, qmj, qmd) FROM WLKSUM");
    while (st.next()) {
        EXPECT_GE(st.real(9), 0);
        out.insert({st.text(0), st.text(1)}, {cents(st.real(2)), cents(st.real(3)), cents(st.real(4)),
                                              cents(st.real(5)), cents(st.real(6)), cents(st.real(7)),
                                              cents(st.real(8))});
    }
    return out;
}

void expectUnitLedger(db::Database &db, const sd::Oracle &oracle, int year)
{
    const auto got = unitLedger(db);
    const auto want = unitSumsFromLines(db);
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().first.toStdString() << " " << it.key().second.toStdString();

    // The year opens with the previous December's closing: the units' openings.
    QMap<QString, qint64> opening, closing;
    // The oracle lists units, while WLKSUM is checked per account, so the units' balances are
    // added up by account first.
    for (const sd::UnitRow &u : oracle.units) {
        opening[u.kmbh] += u.opening;
        closing[u.kmbh] += u.closing;
    }
    ASSERT_EQ(opening.keys(), (QStringList{"1122", "2202"}));
    // For 2023 these are 202212, 202301 and 202312. The account needs lines in all three months,
    // because WLKSUM is expected to have rows just for months with lines.
    const QString previous = QString::number(year - 1) + "12", first = QString::number(year) + "01";
    const QString last = QString::number(year) + "12";
    for (const QString &code : opening.keys()) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_TRUE(got.contains({code, previous}));
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's arguments at the comma.
        EXPECT_EQ((got[{code, previous}].qm), opening[code]);
        ASSERT_TRUE(got.contains({code, first}));
        EXPECT_EQ((got[{code, first}].nc), opening[code]);
        ASSERT_TRUE(got.contains({code, last}));
        EXPECT_EQ((got[{code, last}].qm), closing[code]);
    }

    // One balance row per unit and account, holding the unit's closing.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM WLK WHERE ZY = '项目余额数'").toInt(), oracle.units.size());
    for (const sd::UnitRow &u : oracle.units) {
        SCOPED_TRACE((u.kmbh + " " + u.dwmc).toStdString());
        const auto rows = db.rows("SELECT a15, PZBH, DWBH FROM WLK WHERE ZY = '项目余额数' AND KMBH = ?1 AND DWMC = ?2",
                                  {u.kmbh, u.dwmc});
        ASSERT_EQ(rows.size(), 1);
        // a15 carries the sign and PZBH names the side: a closing of -1200 cents is stored as
        // -12.00 with 贷, and a zero closing has 平.
        EXPECT_EQ(cents(rows[0][0].toDouble()), u.closing);
        EXPECT_EQ(rows[0][1].toString(), u.closing > 0   ? QStringLiteral("借")
                                         : u.closing < 0 ? QStringLiteral("贷")
                                                         : QStringLiteral("平"));
        EXPECT_EQ(rows[0][2].toString(), u.dwbh);
    }

    // Summary rows: an opening per account and year, three more per month with movement.
    EXPECT_EQ(db.scalar("SELECT group_concat(BZ) FROM (SELECT DISTINCT BZ FROM wlkshow ORDER BY BZ)").toString(),
              "0,3,4,5");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM wlkshow WHERE BZ = 0").toInt(),
              db.scalar("SELECT COUNT(DISTINCT KMBH || substr(YF, 1, 4)) FROM WLKSUM").toInt());
    // A month whose lines cancel out to zero on both sides has a row in WLKSUM but does not count
    // as moving.
    const int moving = db.scalar("SELECT COUNT(*) FROM WLKSUM WHERE JF <> 0 OR DF <> 0").toInt();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM wlkshow WHERE BZ = 3").toInt(), moving);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM wlkshow WHERE BZ = 5").toInt(), moving);
}

} // namespace

// The template and the books must both be in place before the run. The oracle comes from the same
// call that writes the books, so it describes exactly these.
TEST(GoodsAndUnitLedgers, SampleBooksWrittenIntoAProject)
{
    sd::Options options;
    options.lines = sd::kSmallLines;
    LedgerFixture fx(QStringLiteral("样本模板"),
                     QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    setUpTemplate(fx.db(), fx.templateName());
    const sd::Oracle oracle = sd::writeProjectBooks(fx.db(), options);
    LedgerRunReport report = runQuietly(fx.db(), fx.templateName(), fx.projectKey());
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    ASSERT_EQ(report.steps.size(), 6);
    expectGoodsLedger(fx.db(), oracle, options.year);
    expectUnitLedger(fx.db(), oracle, options.year);

    // A second run stands on the first one's balance rows and gives the same.
    const auto goods = goodsLedger(fx.db());
    const auto units = unitLedger(fx.db());
    report = runQuietly(fx.db(), fx.templateName(), fx.projectKey());
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    EXPECT_EQ(goodsLedger(fx.db()), goods);
    EXPECT_EQ(unitLedger(fx.db()), units);
    expectUnitLedger(fx.db(), oracle, options.year);
}

// Covers the same ledgers for converted books, with the installed template in place of
// setUpTemplate, and then the query dictionary that the run fills.
TEST(GoodsAndUnitLedgers, DbaseBooksAfterConversion)
{
    testkit::TempInstall install;
    sd::Options options;
    options.lines = sd::kSmallLines;
    const ConvertedBooks books = convertSampleBooks(install, options);
    ASSERT_NE(books.project, nullptr);
    db::Database &project = *books.project;
    const sd::Oracle &oracle = books.oracle;
    const QString &key = books.key;
    // The delivered template as adinstall wrote it: every step ticked.
    LedgerRunReport report = runQuietly(project, import::delivered::Dbase, key);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    expectGoodsLedger(project, oracle, options.year);
    expectUnitLedger(project, oracle, options.year);

    // One query-dictionary table per unit name, in name order, with the
    // shipped field rows of wlk.
    QStringList names;
    // A unit name that occurs under both accounts is expected once, as the dictionary goes by
    // name.
    for (const sd::UnitRow &u : oracle.units)
        if (!names.contains(u.dwmc))
            names << u.dwmc;
    std::sort(names.begin(), names.end());
    QStringList registered;
    // Reading in bh order makes the comparison check the numbering as well as the names.
    for (const auto &r : project.rows("SELECT bh, knamec FROM zfind1v2 WHERE klx = 6 ORDER BY bh"))
        registered << r[1].toString();
    EXPECT_EQ(registered, names);
    EXPECT_EQ(project.scalar("SELECT MAX(bh) FROM zfind1v2 WHERE klx = 6").toInt(), names.size());
    const int fields = project.scalar("SELECT COUNT(*) FROM zfind6 WHERE lower(knamee) = 'wlk'").toInt();
    // With no shipped field rows the product below would be zero, and an empty dictionary would
    // pass.
    ASSERT_GT(fields, 0);
    // Each name gets a full copy of the field rows: 10 fields and 3 names would make 30. The
    // distinct count after it shows that the copies are spread over all the names.
    EXPECT_EQ(project.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 6").toInt(), fields * names.size());
    EXPECT_EQ(project.scalar("SELECT COUNT(DISTINCT knamec) FROM zfind2v2 WHERE klx = 6").toInt(), names.size());
}
