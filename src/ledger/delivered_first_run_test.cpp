// The first run a new user makes, on an installation made by adinstall and
// nothing else: register with the delivered SQLite template, generate the
// small sample, convert, build the ledger and print the trial balance of
// every month at every level. The figures must be the generator's own sums.
#include "import/delivered_templates.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace ad;
namespace sd = ad::sampledata;
using testkit::adtool;

namespace {

qint64 cents(const QString &text)
{
    return qint64(std::llround(text.toDouble() * 100));
}

// The README's first run; returns the project key.
QString firstRun(const testkit::TempInstall &install, const QString &booksDir)
{
    const QString home = install.root();
    const QString key = adtool(home, {"project", "register", "--client", QStringLiteral("示例公司"), "--from",
                                      "20230101", "--to", "20231231", "--template", import::delivered::Sqlite})
                            .trimmed();
    EXPECT_EQ(key, QStringLiteral("示例公司202301202312"));
    adtool(home, {"convert", "--project", key, "--source", booksDir + "/books.db"});
    adtool(home, {"ledger", "--project", key});
    return key;
}

// adtool tb of every month at levels 1, 2 and 3 against the oracle, account
// by account, to the cent.
void expectTrialBalancesMatch(const QString &home, const QString &key, const QVector<sd::BalanceRow> &oracle)
{
    QMap<QPair<QString, int>, QVector<sd::BalanceRow>> expected;
    for (const sd::BalanceRow &r : oracle)
        expected[{r.yf, r.level}] << r;
    ASSERT_EQ(expected.size(), 36);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString month = it.key().first;
        const int level = it.key().second;
        SCOPED_TRACE(QStringLiteral("%1 级次%2").arg(month).arg(level).toStdString());
        const QStringList lines =
            adtool(home, {"tb", "--project", key, "--month", month, "--level", QString::number(level)})
                .split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QStringList header = lines.first().split('\t');
        auto col = [&](const char *name) { return int(header.indexOf(QString::fromLatin1(name))); };
        QMap<QString, QStringList> got;
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split('\t');
            got[cells.value(col("KMBH"))] = cells;
        }
        ASSERT_EQ(got.size(), it.value().size());
        for (const sd::BalanceRow &r : it.value()) {
            SCOPED_TRACE(r.kmbh.toStdString());
            ASSERT_TRUE(got.contains(r.kmbh));
            const QStringList &g = got[r.kmbh];
            auto money = [&](const char *name) { return cents(g.value(col(name))); };
            EXPECT_EQ(money("NCJFYE"), r.ncjfye);
            EXPECT_EQ(money("NCDFYE"), r.ncdfye);
            EXPECT_EQ(money("QCJFYE"), sd::BalanceRow::debitPart(r.qcye));
            EXPECT_EQ(money("QCDFYE"), sd::BalanceRow::creditPart(r.qcye));
            EXPECT_EQ(money("JFFSE"), r.jffse);
            EXPECT_EQ(money("DFFSE"), r.dffse);
            EXPECT_EQ(money("JFLJFSE"), r.jfljfse);
            EXPECT_EQ(money("DFLJFSE"), r.dfljfse);
            EXPECT_EQ(money("QMJFYE"), sd::BalanceRow::debitPart(r.qmye));
            EXPECT_EQ(money("QMDFYE"), sd::BalanceRow::creditPart(r.qmye));
        }
    }
}

// What adinstall left before the template settings were delivered: four
// ticked ledger steps, no opening options, no account steps, no master lists.
void makeOlderInstallation(db::Database &system)
{
    system.exec("DELETE FROM FLZMB2");
    system.exec("DELETE FROM KMMB2");
    system.exec("DELETE FROM FLZMB4");
    system.exec("DELETE FROM KMMB1");
    system.exec("DELETE FROM FLZMB1 WHERE BJ NOT IN ('各月发生额汇总', '年初数处理', '计算期末余额', '生成明细帐')");
    system.exec("UPDATE FLZMB1 SET SM = NULL");
}

class DeliveredFirstRun : public ::testing::TestWithParam<bool> {};

TEST_P(DeliveredFirstRun, TrialBalanceOfEveryMonthAndLevelIsTheOracles)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const bool upgraded = GetParam();
    testkit::TempInstall install;
    if (upgraded) {
        {
            auto system = db::Database::open(install.dataPath() + "mhsys.db");
            makeOlderInstallation(*system);
            // A choice the user made on another template stays.
            system->execute("INSERT INTO FLZMB4 (MBMC, DJH, a1) VALUES (?1, '否', '否')", {import::delivered::Dbase});
        }
        adtool(install.root(), {"install", install.root()});
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        EXPECT_EQ(system->scalar("SELECT DJH || a1 FROM FLZMB4 WHERE MBMC = ?1", {import::delivered::Dbase}).toString(),
                  QStringLiteral("否否"));
        EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM FLZMB4 WHERE MBMC = ?1", {import::delivered::Dbase}).toInt(), 1);
    }
    {
        // Every delivered template: the nine ledger steps ticked, the eight
        // account steps unticked, each once.
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        for (const QString &name : import::deliveredTemplateNames()) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(system->scalar("SELECT COUNT(DISTINCT BJ) || '/' || COUNT(*) FROM FLZMB1 "
                                     "WHERE MBMC = ?1 AND BJCHECK = '是'",
                                     {name}).toString(), "9/9");
            EXPECT_EQ(system->scalar("SELECT COUNT(DISTINCT BJ) || '/' || COUNT(*) FROM KMMB1 "
                                     "WHERE MBMC = ?1 AND BJCHECK = '不是'",
                                     {name}).toString(), "8/8");
        }
    }

    const QString books = install.tempPath() + "/books";
    sd::Options options;
    options.lines = sd::kSmallLines;
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Sqlite, books);
    const QString key = firstRun(install, books);
    expectTrialBalancesMatch(install.root(), key, oracle.balances);
}

INSTANTIATE_TEST_SUITE_P(Installation, DeliveredFirstRun, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Upgraded" : "Fresh"); });

} // namespace
