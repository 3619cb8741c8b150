// The ledger of generated books against the generator's own summation.
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include "sampledata/sample_books.h"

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

} // namespace

class LedgerOnSampleBooks : public ::testing::TestWithParam<Case> {};

TEST_P(LedgerOnSampleBooks, MatchesTheOracleForEveryAccountLevelAndMonth)
{
    sd::Options options;
    options.lines = sd::kSmallLines;
    options.variants = GetParam().variants;
    LedgerFixture fx(QStringLiteral("样本模板"), QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    QStringList lengths;
    for (int n : sd::codeLevels())
        lengths << QString::number(n);
    fx.setLengths(lengths.join(','));
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额"),
                  QStringLiteral("生成明细帐")});
    // The generated openings stand on the accounts where they arise, not on every level.
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
    sd::Oracle oracle = sd::writeProjectBooks(fx.db(), options);
    // A voucher dated in the next year forms a month of its own in the
    // generator's summation; the ledger of the year leaves it out.
    const QString year = QString::number(options.year);
    oracle.balances.erase(std::remove_if(oracle.balances.begin(), oracle.balances.end(),
                                         [&](const sd::BalanceRow &r) { return !r.yf.startsWith(year); }),
                          oracle.balances.end());

    struct Silent : LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
    LedgerRunReport report = ex.execute();
    ASSERT_FALSE(report.failed) << report.error.toStdString();

    struct Got {
        qint64 nj, nd, j, d, lj, ld, qcj, qcd, qmj, qmd;
        QString fx;
    };
    QMap<QPair<QString, QString>, Got> flz;
    auto st = fx.db().prepare("SELECT YF, KMBH, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QCJFYE, QCDFYE, "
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
    EXPECT_EQ(LedgerExecutor::ledgerMonths(fx.db()).size(), 12);

    // Detail ledger: every voucher line, each account's opening row, three
    // summary rows per month with movement, and a closing row for each of
    // those months or, without movement all year, in the last month.
    auto count = [&](const char *sql) { return fx.db().scalar(sql).toLongLong(); };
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

INSTANTIATE_TEST_SUITE_P(Variants, LedgerOnSampleBooks,
                         ::testing::Values(Case{"clean", sd::NoVariant},
                                           Case{"openings", sd::CreditOpening | sd::BothSided | sd::NextYear}),
                         [](const auto &info) { return std::string(info.param.name); });
