// Account processing of generated books written with separators or with
// uniform-length codes: afterwards chart and ledger equal the plain books'.
#include "ledger/account_processing.h"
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
    unsigned variant;
};

struct Silent : LedgerExecutor::Host, AccountProcessor::Host {
    void message(const QString &) override {}
};

qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

void prepareFixture(LedgerFixture &fx)
{
    QStringList lengths;
    for (int n : sd::codeLevels())
        lengths << QString::number(n);
    fx.setLengths(lengths.join(','));
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额")});
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
}

QStringList chartOf(db::Database &db)
{
    QStringList out;
    for (const auto &r : db.rows("SELECT KMBH || ' ' || COALESCE(KMMC, '') FROM KMK ORDER BY KMBH"))
        out << r.value(0).toString();
    return out;
}

} // namespace

class AccountProcessingOnSampleBooks : public ::testing::TestWithParam<Case> {};

TEST_P(AccountProcessingOnSampleBooks, GivesThePlainChartAndLedger)
{
    sd::Options options;
    options.lines = sd::kSmallLines;
    LedgerFixture plain;
    prepareFixture(plain);
    sd::writeProjectBooks(plain.db(), options);

    options.variants = GetParam().variant;
    LedgerFixture fx(QStringLiteral("样本模板"),
                     QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12));
    prepareFixture(fx);
    sd::Oracle oracle = sd::writeProjectBooks(fx.db(), options);
    auto &db = fx.db();
    const QString t = fx.templateName();
    auto step = [&](const QString &caption, const QString &bhsm) {
        db.execute("INSERT INTO mhsys.KMMB1 (MBMC, BH, BJ, BJCHECK, BHSM) VALUES (?1, 1, ?2, '是', ?3)",
                   {t, caption, bhsm});
    };
    fx.addQueryDictionary();
    for (const char *table : {"KMK", "PZK", "KMYE", "WLK"}) {
        db.execute("INSERT INTO zfind1v2 (knamec, knamee, klx) VALUES (?1, ?2, 0)", {QString(table) + "表", table});
        db.execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdnamec, zdnamee, zdlxint) VALUES "
                   "(0, ?1, ?2, '编号', 'KMBH', 1), (0, ?1, ?2, '名称', 'KMMC', 1)",
                   {QString(table) + "表", table});
    }
    if (GetParam().variant == sd::Separators) {
        step(QStringLiteral("科目去分隔符"), ".");
        db.execute("INSERT INTO mhsys.KMMB5 (mbmc, lxbh, knamezdname, kname, bh) VALUES (?1, 3, 'WLK表.名称', "
                   "'WLK表.编号', 1)",
                   {t});
    } else {
        step(QStringLiteral("统长科目变级次科目"), "0");
        int bh = 0;
        for (const char *table : {"KMK", "PZK", "KMYE", "WLK"})
            db.execute("INSERT INTO mhsys.KMMB5 (mbmc, lxbh, knamezdname, bh) VALUES (?1, 1, ?2, ?3)",
                       {t, QString(table) + "表.编号", ++bh});
    }

    Silent host;
    const AccountRunReport processed = AccountProcessor(db, {t, {}, fx.projectKey()}, &host).execute();
    ASSERT_FALSE(processed.failed) << processed.error.toStdString();
    EXPECT_EQ(chartOf(db), chartOf(plain.db()));
    auto codes = [](db::Database &d, const char *table) {
        QStringList out;
        for (const auto &r : d.rows(QStringLiteral("SELECT DISTINCT KMBH FROM %1 ORDER BY KMBH").arg(table)))
            out << r.value(0).toString();
        return out;
    };
    for (const char *table : {"PZK", "KMYE", "WLK"})
        EXPECT_EQ(codes(db, table), codes(plain.db(), table)) << table;

    const LedgerRunReport ledger = LedgerExecutor(db, {t, {}, fx.projectKey(), {}}, &host).execute();
    ASSERT_FALSE(ledger.failed) << ledger.error.toStdString();
    const QString year = QString::number(options.year);
    QMap<QPair<QString, QString>, QVector<qint64>> flz;
    auto st = db.prepare("SELECT YF, KMBH, JFFSE, DFFSE, QMJFYE, QMDFYE FROM FLZ");
    while (st.next())
        flz.insert({st.text(0), st.text(1)},
                   {cents(st.real(2)), cents(st.real(3)), cents(st.real(4)), cents(st.real(5))});
    ASSERT_FALSE(flz.isEmpty());
    int compared = 0;
    for (const sd::BalanceRow &r : oracle.balances) {
        if (!r.yf.startsWith(year))
            continue;
        SCOPED_TRACE((r.yf + " " + r.kmbh).toStdString());
        ASSERT_TRUE(flz.contains(qMakePair(r.yf, r.kmbh)));
        const QVector<qint64> expected = {r.jffse, r.dffse, sd::BalanceRow::debitPart(r.qmye),
                                          sd::BalanceRow::creditPart(r.qmye)};
        const QPair<QString, QString> key(r.yf, r.kmbh);
        EXPECT_EQ(flz.value(key), expected);
        ++compared;
    }
    EXPECT_EQ(flz.size(), compared);
}

INSTANTIATE_TEST_SUITE_P(Variants, AccountProcessingOnSampleBooks,
                         ::testing::Values(Case{"separators", sd::Separators}, Case{"uniform", sd::Uniform}),
                         [](const auto &info) { return std::string(info.param.name); });
