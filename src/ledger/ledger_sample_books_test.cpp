// The ledger of generated books against the generator's own summation:
// books written straight into a project, and books brought in by the
// conversion of the client's dBASE files; the delivered templates' settings
// as adinstall writes them.
#include "ledger/ledger_executor.h"

#include "import/conversion_run.h"
#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

struct Case {
    const char *name;
    unsigned variants;
};

// A generated book small enough for the suite whose sums, added in binary
// floating point, held float noise in the monthly sums at every level, the
// running year-to-date, the bank journal's running balance and the
// current-account sums.
constexpr qint64 kNoisyBookLines = 2400;

qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

LedgerRunReport runQuietly(db::Database &db, const QString &templateName, const QString &key)
{
    struct Silent : LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    LedgerExecutor ex(db, {templateName, {}, key, {}}, &host);
    return ex.execute();
}

// FLZ against the oracle for every account, level and month, to the cent;
// MXZ against the counts the oracle implies.
void expectLedgerMatches(db::Database &db, sd::Oracle oracle, int year)
{
    // A voucher dated in the next year forms a month of its own in the
    // generator's summation; the ledger of the year leaves it out.
    const QString yearText = QString::number(year);
    oracle.balances.erase(std::remove_if(oracle.balances.begin(), oracle.balances.end(),
                                         [&](const sd::BalanceRow &r) { return !r.yf.startsWith(yearText); }),
                          oracle.balances.end());
    struct Got {
        qint64 nj, nd, j, d, lj, ld, qcj, qcd, qmj, qmd;
        QString fx;
    };
    QMap<QPair<QString, QString>, Got> flz;
    auto st = db.prepare("SELECT YF, KMBH, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QCJFYE, QCDFYE, "
                         "QMJFYE, QMDFYE, KMFX FROM FLZ");
    while (st.next())
        flz.insert({st.text(0), st.text(1)},
                   {cents(st.real(2)), cents(st.real(3)), cents(st.real(4)), cents(st.real(5)), cents(st.real(6)),
                    cents(st.real(7)), cents(st.real(8)), cents(st.real(9)), cents(st.real(10)), cents(st.real(11)),
                    st.text(12)});
    ASSERT_EQ(flz.size(), oracle.balances.size());
    QSet<QString> months;
    for (const sd::BalanceRow &r : oracle.balances) {
        SCOPED_TRACE((r.yf + " " + r.kmbh).toStdString());
        months << r.yf;
        ASSERT_TRUE(flz.contains({r.yf, r.kmbh}));
        const Got &g = flz[{r.yf, r.kmbh}];
        EXPECT_EQ(g.nj, r.ncjfye);
        EXPECT_EQ(g.nd, r.ncdfye);
        EXPECT_EQ(g.j, r.jffse);
        EXPECT_EQ(g.d, r.dffse);
        EXPECT_EQ(g.lj, r.jfljfse);
        EXPECT_EQ(g.ld, r.dfljfse);
        EXPECT_EQ(g.qcj, sd::BalanceRow::debitPart(r.qcye));
        EXPECT_EQ(g.qcd, sd::BalanceRow::creditPart(r.qcye));
        EXPECT_EQ(g.qmj, sd::BalanceRow::debitPart(r.qmye));
        EXPECT_EQ(g.qmd, sd::BalanceRow::creditPart(r.qmye));
        EXPECT_EQ(g.fx, r.qmye > 0 ? QStringLiteral("借") : r.qmye < 0 ? QStringLiteral("贷") : r.kmfx);
    }
    EXPECT_EQ(months.size(), 12);
    EXPECT_EQ(LedgerExecutor::ledgerMonths(db).size(), 12);

    // Detail ledger: every voucher line, each account's opening row, three
    // summary rows per month with movement, and a closing row for each of
    // those months or, without movement all year, in the last month.
    auto count = [&](const char *sql) { return db.scalar(sql).toLongLong(); };
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 2"), oracle.summary.lines);
    qint64 moving = 0, idleAccounts = 0;
    QSet<QString> accounts;
    QMap<QString, qint64> yearMovement;
    for (const sd::BalanceRow &r : oracle.balances) {
        accounts << r.kmbh;
        if (r.jffse != 0 || r.dffse != 0)
            ++moving;
        yearMovement[r.kmbh] += std::abs(r.jffse) + std::abs(r.dffse);
    }
    for (qint64 m : yearMovement)
        if (m == 0)
            ++idleAccounts;
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 0"), accounts.size());
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 3"), moving);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 4"), moving);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MXZ WHERE BZ = 5"), moving + idleAccounts);
}

} // namespace

class LedgerOnSampleBooks : public ::testing::TestWithParam<Case> {};

TEST_P(LedgerOnSampleBooks, MatchesTheOracleForEveryAccountLevelAndMonth)
{
    sd::Options options;
    options.lines = sd::kSmallLines;
    options.variants = GetParam().variants;
    testkit::InstalledProject p(
        QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    const sd::Oracle oracle = sd::writeProjectBooks(*p.db, options);
    LedgerRunReport report = runQuietly(*p.db, import::delivered::Sqlite, p.key);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    expectLedgerMatches(*p.db, oracle, options.year);
}

// Every money figure the ledger writes is the figure to the cent: the
// double nearest to its two-place decimal, as SQLite's own ROUND(x, 2)
// gives it.
TEST(LedgerMoney, EveryFigureOfEveryTableIsToTheCent)
{
    sd::Options options;
    options.lines = kNoisyBookLines;
    testkit::InstalledProject p(
        QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    sd::writeProjectBooks(*p.db, options);
    LedgerRunReport report = runQuietly(*p.db, import::delivered::Sqlite, p.key);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    for (const char *table :
         {"FLZ", "FLZLS2", "MXZ", "FLZLR", "xjrjz", "yhrjz", "WLKSUM", "wlksum3", "wlkshow", "CCPK3"}) {
        SCOPED_TRACE(table);
        EXPECT_GT(p.db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong(), 0);
        int money = 0;
        for (const QVariantList &c : p.db->rows(QStringLiteral("SELECT name FROM pragma_table_info('%1') "
                                                               "WHERE upper(type) = 'REAL'")
                                                    .arg(table))) {
            const QString column = c.value(0).toString();
            if (column.endsWith("SL", Qt::CaseInsensitive))
                continue;  // quantities, not money
            ++money;
            const auto noisy = p.db->rows(QStringLiteral("SELECT COUNT(*), MIN(printf('%!.17g', %2)) FROM %1 "
                                                         "WHERE typeof(%2) = 'real' AND %2 <> ROUND(%2, 2)")
                                              .arg(table, column));
            EXPECT_EQ(noisy.value(0).value(0).toLongLong(), 0)
                << column.toStdString() << " holds " << noisy.value(0).value(1).toString().toStdString();
        }
        EXPECT_GT(money, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, LedgerOnSampleBooks,
                         ::testing::Values(Case{"clean", sd::NoVariant},
                                           Case{"openings", sd::CreditOpening | sd::BothSided | sd::NextYear}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LedgerAfterConversion, DbaseBooksGiveTheOracleLedger)
{
    testkit::TempInstall install;
    sd::Options options;
    options.lines = sd::kSmallLines;
    const QString dir = install.tempPath() + "/client";
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Dbase, dir);
    const QString key = QStringLiteral("样本公司202301202312");
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + key + ".db"));

    import::ProjectConversion conversion;
    conversion.installPath = install.root();
    conversion.projectKey = key;
    conversion.templateName = import::delivered::Dbase;
    conversion.sourcePath = dir;
    ASSERT_FALSE(conversion.run().failed());

    auto project = db::Database::open(install.dataPath() + key + ".db");
    project->attach(install.dataPath() + "mhsys.db", "mhsys");
    LedgerRunReport report = runQuietly(*project, import::delivered::Dbase, key);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    expectLedgerMatches(*project, oracle, options.year);
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 1 AND knamee = 'flz'").toInt(), 15);
}
