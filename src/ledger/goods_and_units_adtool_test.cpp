// adtool ledger --steps 7,8 on an installed project filled by sample-books,
// read back with adtool sql, and the unit tree of the query window.
#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace ad;
namespace sd = ad::sampledata;
using testkit::runAdtool;
using testkit::ToolRun;

// Drives the built tool as a separate process from generated books to printed tree, so it checks
// exit codes, output text and what was stored, not the ledger's internals. Without the tool it is
// skipped rather than failed.
TEST(GoodsAndUnitsAdtool, RunsStepsSevenAndEightAndPrintsTheUnitTree)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    // The key serves both as the database's file name and as the --project argument, so the two
    // must stay the same.
    const QString key = QStringLiteral("样本公司202301202312");
    const QString db = install.dataPath() + key + ".db";
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", db));
    QDir().mkpath(install.workPath() + key);
    const QString oracleDir = install.tempPath() + "/oracle";
    ToolRun r = runAdtool({"sample-books", db, "--size", "small", "--oracle", oracleDir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const QStringList ledger = {"--home", install.root(), "ledger", "--project", key, "--template",
                                import::delivered::Dbase};
    r = runAdtool(ledger + QStringList{"--steps", "1,2,3,7,8"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("7 产成品"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("8 生成分类往来帐"))) << r.out.toStdString();
    // 36 is three codes (1405, 140501 and 140502) times twelve months.
    EXPECT_TRUE(r.out.contains("CCPK3=36")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("跳过")));

    const auto units = sd::readOracleUnits(oracleDir);
    ASSERT_FALSE(units.isEmpty());
    r = runAdtool({"sql", db, "SELECT COUNT(*) FROM WLK WHERE ZY = '项目余额数'"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::number(units.size()))) << r.out.toStdString();

    // The unit tree: 1122 and 2202, each with its own units.
    r = runAdtool({"--home", install.root(), "accounts-tree", "--project", key, "--zfind2", "--rebuild"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QMap<QString, QStringList> tree;
    QString account;
    // A line without a leading tab starts an account, whose code is the text before the first '-';
    // the tabbed lines after it are that account's units.
    for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith('\t'))
            account = line.section('-', 0, 0);
        else
            tree[account] << line.trimmed();
    }
    EXPECT_EQ(tree.keys(), (QStringList{"1122", "2202"})) << r.out.toStdString();
    QMap<QString, QStringList> want;
    for (const sd::UnitRow &u : units)
        want[u.kmbh] << u.dwmc;
    // Both lists are sorted, so the units of an account are compared whatever order the tool
    // prints them in.
    for (auto it = want.begin(); it != want.end(); ++it) {
        std::sort(it->begin(), it->end());
        QStringList got = tree.value(it.key());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, *it) << it.key().toStdString();
    }

    // One number out of range must refuse the whole list, although step 8 by itself is valid.
    r = runAdtool(ledger + QStringList{"--steps", "8,10"});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("步骤应为 1 到 9"))) << r.err.toStdString();
}
