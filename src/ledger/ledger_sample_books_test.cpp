// The ledger of generated books against the generator's own summation:
// books written straight into a project, and books brought in by the
// conversion of the client's dBASE files.
#include "ledger/ledger_executor.h"
#include "ledger/converted_sample_books.h"
#include "ledger/ledger_fixture.h"

#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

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

qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

const QStringList kSpine = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐")};

// The template's ledger settings: the generator's code lengths, the four
// steps, and openings summed up from where they arise.
void setUpTemplate(db::Database &db, const QString &templateName)
{
    QStringList lengths;
    for (int n : sd::codeLevels())
        lengths << QString::number(n);
    AccountLevels::parse(lengths.join(','))->save(db, templateName, "mhsys");
    int bh = 0;
    for (const QString &c : kSpine)
        db.execute("INSERT INTO mhsys.FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) VALUES (?1, ?2, ?3, '是', '1', '0')",
                   {templateName, ++bh, c});
    db.execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {templateName});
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
    LedgerFixture fx(QStringLiteral("样本模板"),
                     QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    setUpTemplate(fx.db(), fx.templateName());
    const sd::Oracle oracle = sd::writeProjectBooks(fx.db(), options);
    LedgerRunReport report = runQuietly(fx.db(), fx.templateName(), fx.projectKey());
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    expectLedgerMatches(fx.db(), oracle, options.year);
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
    const ConvertedBooks books = convertSampleBooks(install, options);
    ASSERT_NE(books.project, nullptr);
    db::Database &project = *books.project;
    const sd::Oracle &oracle = books.oracle;
    const QString &key = books.key;
    setUpTemplate(project, import::delivered::Dbase);
    LedgerRunReport report = runQuietly(project, import::delivered::Dbase, key);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    expectLedgerMatches(project, oracle, options.year);
    EXPECT_EQ(project.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 1 AND knamee = 'flz'").toInt(), 15);
}
