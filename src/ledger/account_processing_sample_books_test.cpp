// Account processing of generated books written with separators or with
// uniform-length codes, set up with adtool template accounts on a delivered
// template: afterwards chart and ledger equal the plain books'.
#include "ledger/account_processing.h"
#include "ledger/ledger_executor.h"

#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"

#include <QFileInfo>

#include <QMap>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

// The name becomes the suffix of the test name, so it must be unique and made of letters, digits
// or underscores.
struct Case {
    const char *name;
    unsigned variant;
};

// One object serves as host for both executors. The silent message() matters because the default
// of AccountProcessor::Host opens an information box, which would hold up an unattended test.
struct Silent : LedgerExecutor::Host, AccountProcessor::Host {
    void message(const QString &) override {}
};

// Amounts are compared as whole cents to avoid binary fractions: 0.29 * 100 comes out just below
// 29, which a plain cast would cut to 28 and llround takes to 29.
qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

// An adtool run that must succeed.
void adtool(const QString &home, const QStringList &args)
{
    const testkit::ToolRun r = testkit::runAdtool(QStringList{"--home", home} + args);
    // ASSERT_EQ needs a void function and returns only from this helper; the calling test is
    // marked as failed but carries on.
    ASSERT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
}

// The COALESCE keeps accounts without a name visible, since joining NULL would turn the whole row
// into NULL.
QStringList chartOf(db::Database &db)
{
    QStringList out;
    for (const auto &r : db.rows("SELECT KMBH || ' ' || COALESCE(KMMC, '') FROM KMK ORDER BY KMBH"))
        out << r.value(0).toString();
    return out;
}

} // namespace

class AccountProcessingOnSampleBooks : public ::testing::TestWithParam<Case> {};

// Two projects are written: a plain one as the reference, and one in the variant's form that goes
// through account processing and then the ledger. Chart and codes are checked against the plain
// project, ledger amounts against the balances the generator returned.
TEST_P(AccountProcessingOnSampleBooks, GivesThePlainChartAndLedger)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // The plain books are written before options.variants is set, so the two sets differ only in
    // that option.
    sd::Options options;
    options.lines = sd::kSmallLines;
    testkit::InstalledProject plain;
    sd::writeProjectBooks(*plain.db, options);

    // The variant's books in a project of their own installation, whose
    // delivered template the user sets up with adtool template accounts.
    options.variants = GetParam().variant;
    testkit::InstalledProject fx;
    sd::Oracle oracle = sd::writeProjectBooks(*fx.db, options);
    auto &db = *fx.db;
    const QString t = import::delivered::Sqlite;
    // The query dictionary of converted tables, as the conversion leaves it.
    for (const char *table : {"KMK", "PZK", "KMYE", "WLK"}) {
        // The display names made here, such as KMK表 with field 编号, are the ones the adtool
        // arguments below refer to, so the two must be spelled alike.
        db.execute("INSERT INTO zfind1v2 (knamec, knamee, klx) VALUES (?1, ?2, 0)", {QString(table) + "表", table});
        db.execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdnamec, zdnamee, zdlxint) VALUES "
                   "(0, ?1, ?2, '编号', 'KMBH', 1), (0, ?1, ?2, '名称', 'KMMC', 1)",
                   {QString(table) + "表", table});
    }
    const QStringList base = {"template", "accounts", "--template", t};
    // The steps need different settings. Separator removal gets WLK through a name and code pair,
    // while the uniform step cuts listed fields only, so the code field of each of the four tables
    // is passed.
    if (GetParam().variant == sd::Separators) {
        adtool(fx.install.root(), base + QStringList{"--tick", QStringLiteral("科目去分隔符"), "--separator", ".",
                                                     "--name-pair", QStringLiteral("WLK表.名称=WLK表.编号")});
    } else {
        QStringList fields;
        for (const char *table : {"KMK", "PZK", "KMYE", "WLK"})
            fields << "--uniform-field" << QString(table) + QStringLiteral("表.编号");
        adtool(fx.install.root(),
               base + QStringList{"--tick", QStringLiteral("统长科目变级次科目"), "--filler", "0"} + fields);
    }

    Silent host;
    // The empty second input means no single step is named, so the step ticked through adtool is
    // the one that runs.
    const AccountRunReport processed = AccountProcessor(db, {t, {}, fx.key}, &host).execute();
    ASSERT_FALSE(processed.failed) << processed.error.toStdString();
    EXPECT_EQ(chartOf(db), chartOf(*plain.db));
    // DISTINCT compares which codes occur in a table, not how many rows carry them.
    auto codes = [](db::Database &d, const char *table) {
        QStringList out;
        for (const auto &r : d.rows(QStringLiteral("SELECT DISTINCT KMBH FROM %1 ORDER BY KMBH").arg(table)))
            out << r.value(0).toString();
        return out;
    };
    for (const char *table : {"PZK", "KMYE", "WLK"})
        EXPECT_EQ(codes(db, table), codes(*plain.db, table)) << table;

    const LedgerRunReport ledger = LedgerExecutor(db, {t, {}, fx.key, {}}, &host).execute();
    ASSERT_FALSE(ledger.failed) << ledger.error.toStdString();
    const QString year = QString::number(options.year);
    // Keyed by YF and KMBH, with turnover and closing balance, debit before credit, as the four
    // values.
    QMap<QPair<QString, QString>, QVector<qint64>> flz;
    auto st = db.prepare("SELECT YF, KMBH, JFFSE, DFFSE, QMJFYE, QMDFYE FROM FLZ");
    while (st.next())
        flz.insert({st.text(0), st.text(1)},
                   {cents(st.real(2)), cents(st.real(3)), cents(st.real(4)), cents(st.real(5))});
    ASSERT_FALSE(flz.isEmpty());
    int compared = 0;
    for (const sd::BalanceRow &r : oracle.balances) {
        // Balances outside the books' year are left out on this side, and the size check after the
        // loop would fail if FLZ held them.
        if (!r.yf.startsWith(year))
            continue;
        SCOPED_TRACE((r.yf + " " + r.kmbh).toStdString());
        ASSERT_TRUE(flz.contains(qMakePair(r.yf, r.kmbh)));
        // The generator keeps one closing balance per row, while FLZ has a debit and a credit
        // column, so the balance is split to match.
        const QVector<qint64> expected = {r.jffse, r.dffse, sd::BalanceRow::debitPart(r.qmye),
                                          sd::BalanceRow::creditPart(r.qmye)};
        const QPair<QString, QString> key(r.yf, r.kmbh);
        EXPECT_EQ(flz.value(key), expected);
        ++compared;
    }
    // The loop only proves that expected rows are present; equal counts also rule out ledger rows
    // that no balance accounts for.
    EXPECT_EQ(flz.size(), compared);
}

INSTANTIATE_TEST_SUITE_P(Variants, AccountProcessingOnSampleBooks,
                         ::testing::Values(Case{"separators", sd::Separators}, Case{"uniform", sd::Uniform}),
                         [](const auto &info) { return std::string(info.param.name); });
