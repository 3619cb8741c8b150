/*
 * Runs the adtool command line against temporary installs to check ODBC registration from end to
 * end. The first test registers a driver and a source of its own, tries refused input and checks
 * that only the two ini files are added. The second builds on the machine's SQLite3 driver and
 * follows the sample books through listing, dumping and conversion. Both unset ODBCINI while they
 * run, because useProgramConfig() leaves a value that is already set. They skip when adtool or the
 * driver is not there.
 */
#include "import/odbc_setup.h"

#include "platform/db/database.h"
#include "platform/sources/source_test_support.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace ad;

TEST(OdbcSetup, RegistersADriverAndASourceInTheConfigFolderOnly)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QString library;
    {
        // The probe lives only in this block: its driver path is copied out, and it is destroyed
        // before the environment is saved below.
        sources::TemporaryOdbcSetup probe;
        if (!probe.available())
            GTEST_SKIP() << probe.reason().toStdString();
        library = probe.driverPath();
    }
    // adtool is to use the config folder's sources, not a file the caller names.
    const QByteArray callerIni = qgetenv("ODBCINI");
    qunsetenv("ODBCINI");
    // The guard also runs when an ASSERT returns early from the test. A variable that was unset or
    // empty before stays unset.
    const auto restore = qScopeGuard([&] {
        if (!callerIni.isEmpty())
            qputenv("ODBCINI", callerIni);
    });
    testkit::TempInstall install(testkit::TempInstall::ConfigOnly);
    const QString books = install.tempPath() + "/books";
    sampledata::Options o;
    o.lines = sampledata::kTinyLines;
    sampledata::generateFolder(o, sampledata::Format::Sqlite, books);
    // Taken after the sample books are made and before the first command, so a later difference
    // comes from the commands. entryList() sorts by name, which lets whole lists be compared.
    const QStringList configBefore = QDir(install.configHome()).entryList(QDir::Files);
    const QStringList booksBefore = QDir(books).entryList(QDir::Files);
    const auto tool = [&](const QStringList &args) { return testkit::runAdtool(QStringList{"odbc"} + args); };

    // Refused input: a library that does not exist, a driver nobody registered.
    struct Refusal {
        QStringList args;
        QString message;
    };
    // Each case has one thing wrong. The second names a generated books file, so only the driver
    // can be at fault; the third passes a real library, so only the "]" in the name can be, and
    // checkedName() refuses it before the library is looked at.
    const QVector<Refusal> refusals = {
        {{"driver", "AuditSQLite", install.tempPath() + "/none.so"}, QStringLiteral("驱动程序文件不存在")},
        {{"dsn", "AuditBooks", "--driver", "NoSuchDriver", "--file", books + "/books.db"}, QStringLiteral("驱动“NoSuchDriver”未安装")},
        {{"driver", "a]b", library}, QStringLiteral("驱动名称无效")},
    };
    for (const Refusal &r : refusals) {
        const auto run = tool(r.args);
        EXPECT_EQ(run.code, 1) << r.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(r.message)) << run.err.toStdString();
    }
    // Compares file names, so an ini file created by a refused command would show up as an extra
    // entry.
    EXPECT_EQ(QDir(install.configHome()).entryList(QDir::Files), configBefore) << "a refusal writes nothing";

    // The driver comes first, since the dsn command has to find it by name.
    auto run = tool({"driver", "AuditSQLite", library});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    run = tool({"dsn", "AuditBooks", "--driver", "AuditSQLite", "--file", books + "/books.db"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Only searched for, not compared whole, because the machine's own drivers may be listed as
    // well.
    EXPECT_TRUE(tool({"drivers"}).out.contains("AuditSQLite\t" + library + QStringLiteral("\t本程序")));
    // Compared whole, as this config folder holds no other source. The middle column is the
    // driver's name, which comes from Description; the Driver key holds the library's path for a
    // driver of ours.
    EXPECT_EQ(tool({"list"}).out, "AuditBooks\tAuditSQLite\t" + books + "/books.db\n");

    // The source reaches the books through the driver manager.
    const auto tables = testkit::runAdtool({"source", "list", "odbc", "AuditBooks"});
    EXPECT_EQ(tables.code, 0) << tables.err.toStdString();
    // Compared line by line, so a longer table name that merely contains "KMK" does not pass.
    for (const char *t : {"KMK", "PZK", "KMYE"})
        EXPECT_TRUE(tables.out.split('\n').contains(QString::fromLatin1(t))) << tables.out.toStdString();

    // A second registration of the same source changes it in place.
    ASSERT_EQ(tool({"dsn", "AuditBooks", "--driver", "AuditSQLite", "--file", books + "/books.db"}).code, 0);
    // A second section for the same source would make this 2.
    EXPECT_EQ(tool({"list"}).out.count("AuditBooks"), 1);

    // The two ini files are taken out of the later list only, so the test also expects that the
    // folder had neither at the start.
    QStringList configAfter = QDir(install.configHome()).entryList(QDir::Files);
    configAfter.removeAll("odbc.ini");
    configAfter.removeAll("odbcinst.ini");
    EXPECT_EQ(configAfter, configBefore);
    // Reading through ODBC must leave no extra file, such as a journal, beside the books.
    EXPECT_EQ(QDir(books).entryList(QDir::Files), booksBefore);
}

// A source registered on the machine's own SQLite driver serves the source
// commands and the conversion: the sample books arrive through ODBC.
TEST(OdbcSetup, ASourceOnTheMachinesDriverServesSourcesAndConversion)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // adtool uses the machine's drivers and the config folder's sources.
    const QByteArray callerIni = qgetenv("ODBCINI"), callerSysIni = qgetenv("ODBCSYSINI");
    qunsetenv("ODBCINI");
    // ODBCSYSINI would move the folder where unixODBC looks for the machine's odbcinst.ini, and
    // the SQLite3 driver might then not be found.
    qunsetenv("ODBCSYSINI");
    const auto restore = qScopeGuard([&] {
        if (!callerIni.isEmpty())
            qputenv("ODBCINI", callerIni);
        if (!callerSysIni.isEmpty())
            qputenv("ODBCSYSINI", callerSysIni);
    });
    testkit::TempInstall install;
    const auto tool = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", install.root()} + args);
    };
    // The tab ends the name column, so a driver called "SQLite3 Unicode" does not count as a
    // match.
    if (!tool({"odbc", "drivers"}).out.contains(QStringLiteral("SQLite3\t")))
        GTEST_SKIP() << "the machine has no SQLite3 ODBC driver (Debian package libsqliteodbc)";

    const QString books = install.tempPath() + "/books";
    sampledata::Options o;
    o.lines = sampledata::kTinyLines;
    sampledata::generateFolder(o, sampledata::Format::Sqlite, books);
    // A Chinese name also checks that the UTF-8 text survives odbc.ini and the driver manager.
    const QString dsn = QStringLiteral("审计样本");
    auto run = tool({"odbc", "dsn", dsn, "--driver", "SQLite3", "--file", books + "/books.db"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    run = tool({"source", "list", "odbc", dsn});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (const char *t : {"KMK", "PZK", "KMYE"})
        EXPECT_TRUE(run.out.split('\n').contains(QString::fromLatin1(t))) << run.out.toStdString();
    run = tool({"source", "columns", "odbc", dsn, "PZK"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.trimmed().isEmpty());
    // The books are opened directly here, so the expected figures do not depend on ODBC.
    auto client = db::Database::open(books + "/books.db");
    const qint64 voucherLines = client->scalar("SELECT COUNT(*) FROM PZK").toLongLong();
    // With no voucher lines the comparisons below would hold even if nothing arrived.
    ASSERT_GT(voucherLines, 0);
    run = tool({"source", "dump", "odbc", dsn, "PZK"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // A lower bound only: each voucher line needs a line of output, and further lines are allowed.
    EXPECT_GE(run.out.count('\n'), voucherLines);

    // The conversion reads the template's data source, set as the data-interface form sets it.
    const QString key = QStringLiteral("样本公司202301202312");
    // The project's database starts as a copy of SOURCE.db, named after the key that convert is
    // given. QFile::copy does not overwrite, so a leftover file of that name would fail here.
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", install.dataPath() + key + ".db"));
    run = tool({"odbc", "use", dsn, "--template", QStringLiteral("标准SQLite格式")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    run = tool({"convert", "--project", key, "--template", QStringLiteral("标准SQLite格式")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString() << run.out.toStdString();
    auto project = db::Database::open(install.dataPath() + key + ".db");
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM PZK").toLongLong(), voucherLines);
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM KMK").toLongLong(),
              client->scalar("SELECT COUNT(*) FROM KMK").toLongLong());
    // The sums are floating point and may be added up in another order, so a difference under half
    // a hundredth is accepted.
    EXPECT_NEAR(project->scalar("SELECT SUM(JFJE) FROM PZK").toDouble(),
                client->scalar("SELECT SUM(JFJE) FROM PZK").toDouble(), 0.005);

    // A source that was never registered must not be accepted for a template.
    EXPECT_NE(tool({"odbc", "use", QStringLiteral("没有的源"), "--template", QStringLiteral("标准SQLite格式")}).code, 0);
}
