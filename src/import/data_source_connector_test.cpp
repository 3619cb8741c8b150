/*
 * Checks the connector against real files in a temporary folder, with its own alias file,
 * application state and connections in place of the shared ones, and then the field sorting on an
 * in-memory database. The connector tests look at three results together: the return code, ljlx
 * and the dialogs shown. ODBC cases run only where a temporary setup is available, and the Access
 * fixture test is skipped when the file cannot be had. Passwords are the exception to the
 * isolation, since their store is shared by the whole process.
 */
#include "import/data_source_connector.h"
#include "import/import_test_support.h"
#include "import/password_store.h"
#include "import/text_import.h"
#include "platform/sources/source_test_support.h"
#include "testkit/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>

namespace {
// Where the build keeps downloaded fixtures and the programs.
QString buildFolder()
{
#ifdef AD_BINARY_DIR
    // A folder compiled in comes first; without it the environment variable is used, and the
    // system's temporary folder last.
    return QStringLiteral(AD_BINARY_DIR);
#else
    return qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath());
#endif
}
} // namespace

using namespace ad;
using namespace ad::import;

namespace {

// The members are built in the order they are declared and destroyed in reverse, so the connector
// goes before the aliases, connections and state it refers to, and the temporary folder is removed
// last.
class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("AD_NO_SECRET_SERVICE", "1");
        system = db::Database::openMemory();
        test_support::createImportTables(*system);
        // Both paths end with a slash because the connector appends file names to them directly.
        state.datapath = root.path() + "/DATA/";
        state.workpath = root.path() + "/WORK/甲公司202301202312/";
        QDir().mkpath(state.datapath);
        QDir().mkpath(state.workpath);
        // Aliases are saved to a file on each connect; this one lies in the temporary folder, so
        // the machine's own settings are not touched.
        aliases = std::make_unique<db::AliasEngine>(root.path() + "/aliases.ini");
        connector = std::make_unique<DataSourceConnector>(*system, state, connections, *aliases);
    }

    QString dbaseFolder()
    {
        // The name has a blank and Chinese characters on purpose of coverage: such a path must
        // survive the alias and the reader unchanged.
        const QString dir = root.path() + "/客户 数据";
        QDir().mkpath(dir);
        DBFHandle h = DBFCreateEx(QFile::encodeName(dir + "/KMK.dbf").constData(), "LDID/122");
        DBFAddField(h, "KMBH", FTString, 10, 0);
        // Writing to record 0 of an empty table appends the record, so the table has one row.
        DBFWriteStringAttribute(h, 0, 0, "1001");
        DBFClose(h);
        return dir;
    }

    QString sqliteFile()
    {
        const QString path = root.path() + "/client.db";
        // The handle is released when the function returns, so the connector opens a file that
        // nobody else holds.
        auto db = db::Database::open(path, db::Database::Mode::Create);
        db->exec("CREATE TABLE KMK (KMBH TEXT); INSERT INTO KMK VALUES ('1001');");
        return path;
    }

    QTemporaryDir root;
    db::DatabasePtr system;
    app::AppState state;
    ClientConnections connections;
    std::unique_ptr<db::AliasEngine> aliases;
    std::unique_ptr<DataSourceConnector> connector;
    testkit::ScriptedDialogsGuard dialogs;
};

} // namespace

// The same table KMK is reached by every route, so one lookup serves for all. The Access case is
// given an SQLite file, which that kind opens as well.
TEST_F(ConnectorTest, EachKindOpensAndRecordsHowItWasReached)
{
    sources::TemporaryOdbcSetup odbc;
    const QString folder = dbaseFolder();
    const QString file = sqliteFile();
    struct Case {
        QString type, path, constr, ljlx;
    };
    QVector<Case> cases{{kinds::Folder, folder, {}, "BDE"}, {kinds::Access, file, {}, "BDE"}};
    // Both remaining cases read the same file through ODBC, once by data source name and once by
    // connection string, and must differ in ljlx.
    if (odbc.available()) {
        odbc.addSqliteDsn("client_dsn", file);
        cases << Case{"client_dsn", {}, {}, "BDE"} << Case{kinds::Ado, {}, "DRIVER=SQLite3;Database=" + file, "ADO"};
    }
    for (const Case &c : cases) {
        // A value that is neither "BDE" nor "ADO" shows that the connect really sets it.
        state.ljlx = "stale";
        ASSERT_EQ(connector->opendatasource(c.constr, c.type, c.path, "", "", "T1"), 0) << c.type.toStdString()
                                                                                     << dialogs->last().toStdString();
        EXPECT_EQ(state.ljlx, c.ljlx);
        ClientConnection *conn = connections.current(state.ljlx);
        ASSERT_TRUE(conn && conn->isOpen());
        // Asked in lower case and answered in the table's own spelling, so lookups do not depend
        // on case.
        EXPECT_EQ(conn->source->findTable("kmk"), "KMK") << c.type.toStdString();
        if (c.ljlx == "BDE") {
            EXPECT_EQ(conn->databaseName, "mhlj");
        }
    }
    // A successful connect is silent; even one message would show up here.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(ConnectorTest, RealAccessFileOpensThroughTheAccessKind)
{
    QString why;
    const QString mdb = sources::fetchAccessFixture(
        buildFolder() + "/fixtures/mrtg-contrib", &why);
    // The fixture may not be obtainable on this machine, which is a reason to skip and not a
    // failure.
    if (mdb.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_EQ(connector->opendatasource("", kinds::Access, mdb, "", "", "T1"), 0) << dialogs->last().toStdString();
    EXPECT_EQ(state.ljlx, "BDE");
    EXPECT_EQ(connections.mhlj.source->tables(), QStringList{"Monitor_Authenticate"});
    EXPECT_GE(connections.mhlj.source->rowCount("Monitor_Authenticate"), 1);
}

// The cases fail at different depths: three have no path and stop before an alias is written, the
// missing file fails only when it is opened, and the other two fail on the ODBC side.
TEST_F(ConnectorTest, FailuresShowTheMessageReturnMinusOneAndLeaveLjlxEmpty)
{
    sources::TemporaryOdbcSetup odbc;
    struct Case {
        QString type, path, constr, message;
    } cases[] = {
        {kinds::Access, "", "", QStringLiteral("请指定ACCESS97(*.MDB)数据路径")},
        {kinds::Folder, "", "", QStringLiteral("请指定DBASE(*.DBF)PARADOX(*.DB)数据路径")},
        {kinds::Text, "", "", QStringLiteral("请指定澄衡文本文件导入数据路径")},
        {"no_such_dsn", "", "", QStringLiteral("请设置好数据源！")},
        {kinds::Access, root.path() + "/missing.mdb", "", QStringLiteral("请设置好数据源！")},
        {kinds::Ado, "", "DRIVER=NoSuchDriver;Database=x", QStringLiteral("请设置好ADO数据源！")},
    };
    for (const Case &c : cases) {
        // Starts from the value of a successful connect, so a failure that forgot to clear it
        // would be noticed.
        state.ljlx = "BDE";
        dialogs->shown.clear();
        EXPECT_EQ(connector->opendatasource(c.constr, c.type, c.path, "", "", "T1"), -1) << c.type.toStdString();
        EXPECT_TRUE(state.ljlx.isEmpty());
        ASSERT_EQ(dialogs->shown.size(), 1);
        // Only the start is compared, because a failure to open adds the cause on a second line.
        EXPECT_TRUE(dialogs->last().startsWith(c.message)) << dialogs->last().toStdString();
    }
}

TEST_F(ConnectorTest, AccessAliasKeepsItsParameterLinesAndNeverThePassword)
{
    const QString file = sqliteFile();
    ASSERT_EQ(connector->opendatasource("", kinds::Access, file, "auditor", "secret", "T1"), 0);
    auto alias = aliases->find(kinds::Access);
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->driver, "MSACCESS");
    EXPECT_EQ(alias->params, (QStringList{"DATABASE NAME=" + file, "OPEN MODE=READ ONLY", "USER NAME=auditor"}))
        << "an empty connection string leaves out SYSTEM DATABASE";
    EXPECT_EQ(connections.mhlj.params, QStringList{"USER NAME=auditor"});

    // An existing SYSTEM DATABASE line is set even to nothing; no line is added.
    aliases->modifyAlias(kinds::Access, {"DATABASE NAME=x", "SYSTEM DATABASE=old.mdw", "USER NAME=u"});
    ASSERT_EQ(connector->opendatasource("", kinds::Access, file, "", "", "T1"), 0);
    EXPECT_EQ(aliases->find(kinds::Access)->params, (QStringList{"DATABASE NAME=" + file, "SYSTEM DATABASE=", "USER NAME="}));

    const QString folder = dbaseFolder();
    ASSERT_EQ(connector->opendatasource("", kinds::Folder, folder, "", "", "T1"), 0);
    EXPECT_EQ(aliases->find(kinds::Folder)->params,
              (QStringList{"PATH=" + folder, "DEFAULT DRIVER=PARADOX", "ENABLE BCD=TRUE"}));

    // The file itself is read, so a password in any alias or line would be found, not just in the
    // two aliases checked above.
    QFile saved(aliases->file());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_FALSE(saved.readAll().contains("secret"));
}

TEST_F(ConnectorTest, OdbcPasswordIsAskedForWhenNoneIsKeptAndCancelFails)
{
    sources::TemporaryOdbcSetup odbc;
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    odbc.addSqliteDsn("client_dsn", sqliteFile());
    // Other tests share this store, and a password left for T9 would suppress the question this
    // test waits for.
    PasswordStore::instance().forget("T9");
    dialogs->answerInput("pw");
    ASSERT_EQ(connector->opendatasource("", "client_dsn", "", "auditor", "", "T9"), 0);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Input);
    // Kept for the rest of the run: not asked again.
    ASSERT_EQ(connector->opendatasource("", "client_dsn", "", "auditor", "", "T9"), 0);
    EXPECT_EQ(dialogs->shown.size(), 1);

    // Forgetting brings the question back, and cancelling it must end the connect instead of
    // trying an empty password.
    PasswordStore::instance().forget("T9");
    dialogs->answers.enqueue(ui::Dialogs::Answer::Cancel);
    EXPECT_EQ(connector->opendatasource("", "client_dsn", "", "auditor", "", "T9"), -1);
    EXPECT_TRUE(dialogs->said(QStringLiteral("请设置好数据源！")));
}

TEST_F(ConnectorTest, TextKindImportsIntoAFreshRunCopyAndOpensIt)
{
    // Without the template database the user is told which file to make.
    EXPECT_EQ(connector->opendatasource("", kinds::Text, root.path(), "", "", "T1"), -1);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请用文本模式定义编辑功能，建立\t") + state.datapath + QStringLiteral("T1文本导入模板库.db"));

    {
        // The inner scope closes the template database before the importer needs it. Its name
        // comes from the connector's own function, so both sides agree on the file.
        auto tdb = db::Database::open(DataSourceConnector::textTemplateDatabase(state.datapath, "T1"), db::Database::Mode::Create);
        TextImportSpec spec{"KM", {}};
        // Without a header the first line counts as data, which the row count of 2 below relies
        // on.
        spec.layout.header = false;
        spec.layout.fields = {{"KMBH", sources::ValueType::Text, "Text", 0}, {"KMMC", sources::ValueType::Text, "Text", 0}};
        text_import_specs::save(*tdb, spec);
    }
    // One row registers table KM for the template, the other gives the file pattern; "km*.txt"
    // matches the km1.txt written below.
    system->exec("INSERT INTO zwbinputk2 VALUES ('T1',0,'KM'); INSERT INTO zwbinputk1 VALUES ('T1','KM',0,'km*.txt');");
    const QString textDir = root.path() + "/text";
    QDir().mkpath(textDir);
    QFile f(textDir + "/km1.txt");
    f.open(QIODevice::WriteOnly);
    f.write("1001,cash\n1002,bank\n");
    // Closed so that the buffered lines are on disk before the importer reads them.
    f.close();

    int imports = 0;
    // Takes the place of the import dialog with the same contract: true only if no file was
    // skipped.
    connector->setTextImport([&](const QString &path, const QString &mbmc) {
        ++imports;
        return TextImporter(*system, state.datapath, state.workpath, mbmc, path).run().skipped.isEmpty();
    });
    // The second round repeats the import on an existing run copy; rows that were added instead of
    // replaced would give 4.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(connector->opendatasource("", kinds::Text, textDir, "", "", "T1"), 0) << dialogs->last().toStdString();
        EXPECT_EQ(state.ljlx, "BDE");
        EXPECT_EQ(connections.mhlj.aliasName, kinds::Access);
        EXPECT_EQ(connections.mhlj.source->rowCount("KM"), 2) << "a second connect replaces, never adds";
    }
    EXPECT_EQ(imports, 2);
    // The alias must point at the run copy, not at the text folder passed as path.
    EXPECT_EQ(aliases->find(kinds::Access)->param("DATABASE NAME"), DataSourceConnector::textRunDatabase(state.workpath, "T1"));

    // A file left out would convert as an empty table: the source is not
    // connected, and the one before stays.
    const auto before = connections.mhlj.source.get();
    connector->setTextImport([](const QString &, const QString &) { return false; });
    EXPECT_EQ(connector->opendatasource("", kinds::Text, textDir, "", "", "T1"), -1);
    EXPECT_EQ(dialogs->last(), QStringLiteral("文本文件没有全部导入，数据源未连接"));
    EXPECT_EQ(connections.mhlj.source.get(), before);
}

TEST(Prepfieldsources, SplitsFieldsByWhereTheirValuesComeFrom)
{
    auto db = db::Database::openMemory();
    test_support::createImportTables(*db);
    // Template U is there to show that rows of other templates are left alone and do not count as
    // targets.
    db->exec(QStringLiteral(
        "INSERT INTO SJMB (MBMC,XKZC,XZZC) VALUES ('T','PZK','KMBH'),('T','PZK','ZY'),('T','KMK','KMMC'),('U','X','Y');"
        "INSERT INTO SJZK (MBMC,XKZC,KKMC,ID1) VALUES ('T','PZK','PZ',0),('T','PZK','MX',1);"  // KMK has no main table
        "INSERT INTO SJDY (MBMC,XKZC,XZZC,KKMC) VALUES ('T','PZK','KMBH','PZ'),('T','PZK','ZY','FL'),"
        "('T','PZK','ZY','自定义'),('T','PZK','KMBH','KM'),('T','KMK','KMMC','KM');"
        // KMBH: conditions name the main table PZ and KM; KMMC: only KM.
        "INSERT INTO SJTJ (MBMC,XKZC,ZDZC,ANDOR,TJ1,TJ2,TJ,KKMC1,KKMC2) VALUES "
        "('T','PZK','KMBH','AND','PZ->KMDM','KM->DM','等于','PZ','KM'),"
        "('T','KMK','KMMC','AND','KM->DM','1001','等于','KM',''),"
        // Incomplete conditions are removed from the template itself.
        "('T','PZK','ZY',NULL,'PZ->ZY','x','等于','PZ',''),"
        "('T','PZK','ZY','AND','PZ->ZY',NULL,'等于','PZ',''),"
        "('T','PZK','ZY','AND','PZ->ZY',NULL,'为空','PZ','');"));
    prepfieldsources(*db, "T");

    // Five conditions go in. The one without a connective and the one testing equality without a
    // right operand are deleted; the test for empty needs no right operand and stays, which leaves
    // three.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM SJTJ WHERE MBMC='T'").toInt(), 3);
    const auto n1 = db->rows("SELECT XZZC,XKZC,KKMC FROM SJZDN1 ORDER BY 1,2,3");
    // ZY from FL: FL is not a condition table; the main table PZ and 自定义 are gone.
    ASSERT_EQ(n1.size(), 1);
    EXPECT_EQ(n1[0], (QVariantList{"ZY", "PZK", "FL"}));
    // KMBH has conditions on PZ and on KM, and PZ is the main table, so its KM row carries
    // KZMC=PZ. KMMC has no main table and keeps KM.
    const auto temp = db->rows("SELECT XZZC,KKMC,KZMC FROM SJZDNTEMP ORDER BY 1,2");
    EXPECT_EQ(temp, (QVector<QVariantList>{{"KMBH", "KM", "PZ"}, {"KMBH", "PZ", "PZ"}, {"KMMC", "KM", "KM"},
                                           {"ZY", "PZ", "PZ"}}));
    // KMMC's conditions never name its (missing) main table.
    EXPECT_EQ(db->rows("SELECT XZZC,XKZC FROM SJZDN2 ORDER BY 1"), (QVector<QVariantList>{{"KMMC", "KMK"}}));

    // A failing step leaves everything as it was.
    db->exec("DROP TABLE SJZK");  // fails in the last step, after the work tables were emptied
    EXPECT_THROW(prepfieldsources(*db, "T"), db::DbError);
    // The one row from the first run is still there, so the emptying done before the failing step
    // was rolled back.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM SJZDN1").toInt(), 1);
}
