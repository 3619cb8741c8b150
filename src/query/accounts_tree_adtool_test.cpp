// adtool accounts-tree: the account-tree caches built and printed headlessly.
#include "platform/db/database.h"
#include "testkit/adtool_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::adtoolPath;
using testkit::ToolRun;

using testkit::runAdtool;

} // namespace

// The steps share one temporary home, so their order matters: later runs meet the cache files and
// database changes of earlier ones. Exit code 0 is expected for the printing runs, 1 for missing
// accounts and 2 for bad arguments.
TEST(AdtoolAccountsTree, BuildsAndPrintsBothCachesAndAnAccountsFigures)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir home;
    const QString key = QStringLiteral("甲公司202401202412");
    QDir(home.path()).mkpath("DATA");
    QDir(home.path()).mkpath("WORK/" + key);
    const QString dbPath = home.filePath("DATA/" + key + ".db");
    {
        // The enclosing block ends this handle's life before adtool opens the same file.
        auto db = db::Database::open(dbPath, db::Database::Mode::Create);
        // kmcd gives code lengths 4 and 6, so 100201 falls under 1002. FLZ holds two months with
        // different figures for it, which lets the figures check tell which month was used.
        db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT);"
                 "INSERT INTO KMK VALUES ('1002', '银行存款', '借', '资产'), ('100201', '工行', '借', '资产'),"
                 " ('2202', '应付账款', '贷', '负债');"
                 "CREATE TABLE kmcd (bh INTEGER, kmcd INTEGER); INSERT INTO kmcd VALUES (1, 4), (2, 6);"
                 "CREATE TABLE zfind1v2 (bh INTEGER, knamec TEXT, knamee TEXT, klx INTEGER, klxname TEXT);"
                 "INSERT INTO zfind1v2 (knamec, klx) VALUES ('100201', 4);"
                 "CREATE TABLE FLZ (YF TEXT, KMBH TEXT, NCJFYE REAL, NCDFYE REAL, JFLJFSE REAL, DFLJFSE REAL,"
                 " QMJFYE REAL, QMDFYE REAL);"
                 "INSERT INTO FLZ VALUES ('202401', '100201', 1000, 0, 10, 0, 1010, 0),"
                 " ('202402', '100201', 1000, 0, 2500, 300, 3200, 0)");
    }
    const QStringList base = {"--home", home.path(), "accounts-tree", "--project", key};

    ToolRun r = runAdtool(base);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1002-银行存款\n\t100201-工行\n2202-应付账款\n");
    EXPECT_TRUE(QFile::exists(home.filePath("WORK/" + key + "/KMB")));

    // 1002 has no zfind1v2 row of its own and still appears as the parent of 100201, while 2202 is
    // left out.
    r = runAdtool(base + QStringList{"--zfind1", "--rebuild"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1002-银行存款\n\t100201-工行\n");

    {
        auto db = db::Database::open(dbPath);
        db->exec("CREATE TABLE IF NOT EXISTS WLKSUM (KMBH TEXT); INSERT INTO WLKSUM (KMBH) VALUES ('2202');"
                 "CREATE TABLE WLK (KMBH TEXT, DWMC TEXT); INSERT INTO WLK VALUES ('2202', '甲厂')");
    }
    // 2202 comes from WLKSUM, and the WLK row supplies the unit printed beneath it.
    r = runAdtool(base + QStringList{"--zfind2"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2202-应付账款\n\t甲厂\n");

    // The expected figures are those of the later month: 1000 + 2500 - 300 = 3200. The 202401 row
    // would give 10 and 1010.
    r = runAdtool(base + QStringList{"--figures", "100201"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "方向：借\n类别：资产\n年初借方：1,000.00\n年初贷方：0.00\n本年借累：2,500.00\n"
                     "本年贷累：300.00\n期末借方：3,200.00\n期末贷方：0.00\n");

    {
        auto db = db::Database::open(dbPath);
        db->exec("DELETE FROM KMK");
    }
    // With KMK empty the rebuild must fail and also leave no KMB behind, although the first run
    // wrote one; a stale file would go on listing deleted accounts.
    r = runAdtool(base + QStringList{"--rebuild"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("科目库中无记录，\n可能是科目库未转过来\n"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath("WORK/" + key + "/KMB")));

    r = runAdtool(base + QStringList{"--kmb", "--zfind1"});
    EXPECT_EQ(r.code, 2);
    // The project name becomes part of paths below the home folder, so one that contains a path is
    // refused.
    r = runAdtool({"--home", home.path(), "accounts-tree", "--project", "../x"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("项目名不能含路径"))) << r.err.toStdString();
}
