/*
 * Tests the data module and its alias ring on real database files in a temporary installation,
 * then the installed schemas and the list of earlier periods that Txbjf builds. Each project file
 * holds its own number in table who, so one query through a database name tells which file that
 * name reaches at the moment. Each Ring test has its own state, alias file and data module, so
 * bindings do not carry over. Counters of connects and saves show whether a call did any work or
 * reused what was there.
 */
#include "app/alias_ring.h"
#include "app/data_module.h"
#include "app/picture_pane.h"
#include "install/installer.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;

namespace {

// An installation with eleven project files p0.db .. p10.db, each knowing
// its own number, and a data module with its own state and alias table.
class Ring : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = install.dataPath();
        state.datapath = data;
        // Eleven files are one more than the ring has slots, so the last one forces slot 0 to be
        // taken again.
        for (int i = 0; i < 11; ++i) {
            auto db = db::Database::open(data + QStringLiteral("p%1.db").arg(i), db::Database::Mode::Create);
            db->exec(QStringLiteral("PRAGMA synchronous=OFF; BEGIN; CREATE TABLE who (n INTEGER); "
                                    "INSERT INTO who VALUES (%1); COMMIT;").arg(i));
        }
        aliases = std::make_unique<db::AliasEngine>(install.tempPath() + "/aliases.cfg");
        dm = std::make_unique<Tmh_dm>(state);
        // Nothing is connected yet, so this alias table is in place before the first name is
        // resolved.
        dm->setAliasEngine(aliases.get());
    }

    // The path as the callers build it: data folder + key + ".MDB".
    QString project(int i) const { return data + QStringLiteral("p%1.MDB").arg(i); }
    int who(const QString &name) { return dm->database(name)->scalar("SELECT n FROM who").toInt(); }

    // Destruction runs from the bottom up: the data module goes first, then the alias engine and
    // state it refers to, and the installation with its folder last.
    testkit::TempInstall install;
    QString data;
    AppState state;
    std::unique_ptr<db::AliasEngine> aliases;
    std::unique_ptr<Tmh_dm> dm;
};

TEST_F(Ring, ElevenFilesTakeSlotsZeroToNineThenZeroAgain)
{
    for (int i = 0; i < 11; ++i) {
        // For i = 10 the slot is 10 % 10 = 0, and p10 replaces p0 there.
        dm->zselectdatabase(project(i));
        EXPECT_EQ(state.xmaliasno, i % 10);
        EXPECT_EQ(state.xmalias, QStringLiteral("mhxm%1").arg(i % 10));
        EXPECT_EQ(who(state.xmalias), i);
    }
    // The slot and the alias keep the path text as given, ending in .MDB, although the file opened
    // is p10.db.
    EXPECT_EQ(dm->ring().slotPath(0), project(10));
    EXPECT_EQ(aliases->find("mhxm0")->param("DATABASE NAME"), project(10));
    EXPECT_EQ(who("mhxm0"), 10);
    // the file whose slot the ring took gets the next slot when opened again
    dm->zselectdatabase(project(0));
    // Slot 0 was taken last, so p0 goes to slot 1 and drives out p1.
    EXPECT_EQ(state.xmaliasno, 1);
    EXPECT_EQ(who("mhxm1"), 0);
    // the aliases persist in the file for the next run and the satellites
    db::AliasEngine reread(aliases->file());
    // A second engine on the same file shows that the binding was written to disk, and the
    // upper-case name that the lookup ignores case.
    EXPECT_EQ(reread.find("MHXM1")->param("DATABASE NAME"), project(0));
}

TEST_F(Ring, TheSamePathTextKeepsItsSlotWithoutReconnecting)
{
    dm->zselectdatabase(project(0));
    dm->zselectdatabase(project(1));
    // Both counts are taken after the two bindings, so equal numbers later mean that going back to
    // p0 neither connected nor saved.
    const int connects = dm->connectCount("mhxm0");
    const int saves = aliases->saveCount();
    dm->zselectdatabase(project(0));
    EXPECT_EQ(state.xmaliasno, 0);
    EXPECT_EQ(state.xmalias, "mhxm0");
    EXPECT_EQ(dm->connectCount("mhxm0"), connects);
    EXPECT_EQ(aliases->saveCount(), saves);
    // xmaliasno goes back to slot 0, while xmaliaslast stays at 1, the slot taken last.
    EXPECT_EQ(state.xmaliaslast, 1);
}

TEST_F(Ring, PathsDifferingOnlyInLetterCaseTakeTwoSlots)
{
    // The ring compares path texts exactly, while the file lookup ignores case. Two slots are
    // used, and both reach p3.db, hence 3 twice below.
    dm->zselectdatabase(data + "p3.MDB");
    dm->zselectdatabase(data + "P3.mdb");
    EXPECT_EQ(state.xmaliasno, 1);
    EXPECT_EQ(who("mhxm0"), 3);
    EXPECT_EQ(who("mhxm1"), 3);
}

TEST_F(Ring, ReconnectingMhxm3TouchesTheFourthConnectionOnly)
{
    for (int i = 0; i < 5; ++i)
        dm->zselectdatabase(project(i));
    QVector<int> before;
    for (int n = 0; n < 10; ++n)
        before << dm->connectCount(AliasRing::aliasName(n));
    dm->zdatabasecloseopen("mhxm3");
    // Asking for the count opens nothing, so slots 5 to 9, never bound here, can be compared too.
    // Only slot 3 may have gone up by one.
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(dm->connectCount(AliasRing::aliasName(n)), before[n] + (n == 3 ? 1 : 0)) << n;
    // A name that is no slot of the ring is refused.
    EXPECT_THROW(dm->zdatabasecloseopen("mhxmX"), db::DbError);
}

TEST_F(Ring, AReconnectSeesWhatAnotherConnectionWrote)
{
    dm->zselectdatabase(project(2));
    auto held = dm->database("mhxm0");
    db::Statement reading = held->prepare("SELECT n FROM who");
    ASSERT_TRUE(reading.next());  // a read in progress keeps its snapshot
    {
        // The inner scope closes this second connection before the data module reconnects.
        auto other = db::Database::open(data + "p2.db");
        other->exec("INSERT INTO who VALUES (99); CREATE TABLE later (x INTEGER); INSERT INTO later VALUES (1);");
    }
    dm->zdatabasecloseopen("mhxm0");
    // `held` was fetched before the reconnect and must still work: the first row and the added 99
    // make 2.
    EXPECT_EQ(held->scalar("SELECT COUNT(*) FROM who").toInt(), 2);  // same object, new connection
    EXPECT_EQ(dm->database("mhxm0")->scalar("SELECT x FROM later").toInt(), 1);
}

TEST_F(Ring, OtherParameterLinesOfAnAliasKeepTheirOrder)
{
    // The path line stands between two others, so the check below shows that binding replaces it
    // in place and leaves the driver alone.
    aliases->addAlias("mhxm0", "MSACCESS", {"OPEN MODE=READ/WRITE", "DATABASE NAME=/old/x.MDB", "LANGDRIVER=DB936"});
    dm->zselectdatabase(project(4));
    EXPECT_EQ(aliases->find("mhxm0")->params,
              (QStringList{"OPEN MODE=READ/WRITE", "DATABASE NAME=" + project(4), "LANGDRIVER=DB936"}));
    EXPECT_EQ(aliases->find("mhxm0")->driver, "MSACCESS");
}

TEST_F(Ring, ASlotThatCouldNotBeBoundDoesNotKeepThePath)
{
    dm->zselectdatabase(project(1));
    const QString missing = data + "missing.MDB";
    // Slot 1 was next in turn. After the failure it must be empty, and the state must still point
    // to p1 in slot 0.
    EXPECT_THROW(dm->zselectdatabase(missing), db::DbError);
    EXPECT_TRUE(dm->ring().slotPath(1).isEmpty());
    EXPECT_EQ(state.xmalias, "mhxm0");  // the open project keeps its alias
    EXPECT_EQ(state.xmaliasno, 0);
    // once the file exists the same path binds instead of reusing a dead slot
    db::Database::open(data + "missing.db", db::Database::Mode::Create)->exec("CREATE TABLE who (n); INSERT INTO who VALUES (7)");
    // The .MDB text now reaches the new missing.db. Had slot 1 kept the path, this call would have
    // taken it for already bound.
    dm->zselectdatabase(missing);
    EXPECT_EQ(who(state.xmalias), 7);
}

TEST_F(Ring, NamesAreMatchedWithoutCaseAndProjectsReachTheSystemDatabase)
{
    EXPECT_EQ(dm->database("MH"), dm->database("mh"));
    EXPECT_TRUE(dm->database("mh")->tableExists("SJXMK"));
    // Number 11 is array index 10, the system database, so all these spellings give one and the
    // same object.
    EXPECT_EQ(dm->connection(11), dm->database("Mh"));
    try {
        dm->database("mhkh");
        FAIL() << "mhKH is unbound until the flow binds it";
    } catch (const db::DbError &e) {
        // The message carries the stored spelling mhKH, although mhkh was asked for.
        EXPECT_TRUE(e.message().contains("mhKH"));
    }
    EXPECT_THROW(dm->database("mhxx"), db::DbError);
    dm->zselectdatabase(project(5));
    dm->setAlias("MHKH", state.xmalias);
    // mhKH now shares the alias of the ring slot but opens its own connection to the same p5 file.
    EXPECT_EQ(who("mhKH"), 5);
    // the system tables are attached by path, whatever the current folder is
    const QString old = QDir::currentPath();
    // From another folder, a relative path to the system file would no longer lead there.
    QDir::setCurrent(QDir::tempPath());
    dm->database("mh")->execute("INSERT INTO SJXMK (XMMC, ND) VALUES ('甲公司', '200301200312')");
    // The row was written through mh and is read here through the database attached to mhKH, so
    // both have to be on the same file.
    const int n = dm->rowsJet("mhKH", "SELECT COUNT(*) FROM [mhsys].SJXMK WHERE XMMC='甲公司'").value(0).value(0).toInt();
    // The current folder belongs to the whole process, so it is put back before the check.
    QDir::setCurrent(old);
    EXPECT_EQ(n, 1);
}

TEST_F(Ring, TheSchemaUpgradeRunsOnceBeforeTheFirstConnection)
{
    QFile::remove(data + "mhsys.db");
    // The new system file has a single table with a single column, so SJUPSQL and DGMB below can
    // only come from the upgrade.
    db::Database::open(data + "mhsys.db", db::Database::Mode::Create)->exec("CREATE TABLE SJXMK (XMMC TEXT)");
    int calls = 0;
    dm->systemSchemaUpgrade = [&](const QString &path) {
        ++calls;
        install::ensureSystemSchema(path);
    };
    EXPECT_TRUE(dm->database("mh")->tableExists("SJUPSQL"));
    EXPECT_TRUE(dm->database("mh")->columns("SJXMK").contains("DGMB"));
    // The reconnect reaches the same path, already noted as upgraded, so the count stays 1.
    dm->reconnect("mh");
    EXPECT_EQ(calls, 1);
}

TEST(InstalledSchemas, SystemAndTemplateProjectDatabasesCarryTheDeclaredTables)
{
    testkit::TempInstall install;
    auto sys = db::Database::open(install.dataPath() + "mhsys.db");
    for (const char *t : {"SJXMK", "hy", "MBXMK", "SJLY", "SJMB", "SJZK", "SJDY", "SJTJ", "SJCS", "SJCL", "sjexe",
                          "SJUPSQL", "SJUP", "SJUPTJ", "zsjk1", "zsjk2", "zsjk1temp", "zsjk2temp", "xpldy",
                          "zpassword", "xtemp"})
        EXPECT_TRUE(sys->tableExists(t)) << t;
    // Both databases have a table zsjk1, but only the system one has the mbmc column; the template
    // is checked for its absence below.
    EXPECT_TRUE(sys->columns("zsjk1").contains("mbmc"));
    auto source = db::Database::open(install.dataPath() + "SOURCE.db");
    for (const char *t : {"zsjjdk1", "zsjk1", "zsjk2", "zfind1v2", "zfind2v2", "zfind3v2", "zfind6", "zsjxmjb1", "SJK"})
        EXPECT_TRUE(source->tableExists(t)) << t;
    EXPECT_FALSE(source->columns("zsjk1").contains("mbmc"));
    // number columns of the paper index default to 0
    source->execute("INSERT INTO zsjk2 (sjjdname) VALUES ('计划')");
    EXPECT_EQ(source->scalar("SELECT sheetbh FROM zsjk2").toInt(), 0);
}

// Adds nothing to Ring; it gives these tests a suite name of their own on the same setup.
class EarlierPeriods : public Ring {};

TEST_F(EarlierPeriods, AppendTheOpenClientsEarlierKeysInYearKeyOrder)
{
    auto sys = dm->database("mh");
    // Two of the five rows qualify. The others are the open period itself, another client, and a
    // name with a trailing x that only an exact match keeps out. The later key is inserted last,
    // and the open one first.
    sys->exec("INSERT INTO SJXMK (XMMC, ND) VALUES ('甲公司','200301200312'), ('甲公司','200101200112'), "
              "('乙公司','200201200212'), ('甲公司','200201200212'), ('甲公司x','200001200012')");
    Txbjf pane(*dm);
    state.dwmc = "甲公司";
    state.nd = "200301200312";
    // An entry already in the list shows that qyqnd appends and does not clear.
    QStringList list{"已有"};
    pane.qyqnd(list);
    EXPECT_EQ(list, (QStringList{"已有", "甲公司200101200112", "甲公司200201200212"}));
    // This is the client's earliest key, so nothing comes before it and the list stays empty.
    state.nd = "200101200112";
    QStringList first;
    pane.qyqnd(first);
    EXPECT_TRUE(first.isEmpty());
    // qry_temp is shared through the data module, and its SQL text has to be empty again after the
    // call.
    EXPECT_TRUE(dm->qry_temp.sql.isEmpty());
}

} // namespace
