// adtool's template library, file pre-processing, hub and builder commands.
#include "testkit/flow_test_fixture.h"
#include "import/replacement_builder.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Puts --home and the test's own folder ahead of each command's arguments, so that successive runs
// share one temporary installation.
testkit::ToolRun adtool(const QString &home, const QStringList &args)
{
    return testkit::runAdtool(QStringList{"--home", home} + args);
}

TEST(AdtoolTemplateLibrary, ManagesAndExchangesTemplates)
{
    // The tool is a separate executable. Where it has not been built the test is skipped rather
    // than failed.
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    const QString home = install.root();
    const QString copy = QStringLiteral("副本");
    // The steps run in order on one installation and build on each other. "o'brien" is refused
    // because the step before added "O'Brien" and names are compared without regard to case. The
    // delete without --yes must leave 副本 in place, since the replacement below works on it. Code 1
    // is expected for a refused operation, code 2 for the missing confirmation.
    const struct {
        QStringList args;
        int code;
        const char *said;  // in stdout (code 0) or stderr
    } steps[] = {
        {{"template", "add", "O'Brien"}, 0, "已增加模板"},
        {{"template", "add", "o'brien"}, 1, "模板重名"},
        {{"template", "copy", delivered::Dbase, copy}, 0, "已复制模板"},
        {{"template", "copy", "没有的", "x"}, 1, "没有模板"},
        {{"template", "delete", copy}, 2, "--yes"},
        {{"template", "describe", delivered::Dbase}, 0, "凭证库"},
        {{"template", "list"}, 0, "O'Brien"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        const auto r = adtool(home, s.args);
        EXPECT_EQ(r.code, s.code) << r.err.toStdString();
        EXPECT_TRUE((s.code == 0 ? r.out : r.err).contains(QString::fromUtf8(s.said)))
            << r.out.toStdString() << r.err.toStdString();
    }

    QFile pairs(install.tempPath() + "/pairs.txt");
    ASSERT_TRUE(pairs.open(QIODevice::WriteOnly));
    // One pair per line, with a tab between the old value and the new one.
    pairs.write("PZ01.DBF\tPZ2003.DBF\n");
    pairs.close();
    auto r = adtool(home, {"template", "replace", copy, "--pairs", pairs.fileName()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    EXPECT_EQ(system->scalar("SELECT KKMC FROM SJZK WHERE MBMC = ?1 AND ID1 = 0 AND XKZC = '凭证库'", {copy}).toString(),
              "PZ2003.DBF");

    const QString file = install.tempPath() + "/out.db";
    // The export comes after the replacement, so the file carries PZ2003.DBF. The check after the
    // import relies on this to show that the edited rows came back, not the delivered ones.
    r = adtool(home, {"template", "export", file, copy, "O'Brien"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = adtool(home, {"template", "delete", copy, "--yes"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(system->scalar("SELECT count(*) FROM SJMB WHERE MBMC = ?1", {copy}).toInt(), 0);
    // O'Brien is still here: not replaced without --replace; 副本 comes back.
    r = adtool(home, {"template", "import", file});
    // One refused template is enough for exit code 1, although the other one was imported and
    // committed in its own transaction.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("O'Brien")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(copy));
    EXPECT_EQ(system->scalar("SELECT KKMC FROM SJZK WHERE MBMC = ?1 AND ID1 = 0 AND XKZC = '凭证库'", {copy}).toString(),
              "PZ2003.DBF");
    r = adtool(home, {"template", "import", file, "O'Brien", "--replace"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

// Every file of a folder, recursively, that holds `needle`.
QStringList filesHolding(const QString &folder, const QByteArray &needle)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out << f.fileName();
    }
    return out;
}

// A template brought in from an exchange file whose data source carries a
// password in any of its forms leaves no byte of it in the installation,
// from the import on, before the template is ever used.
TEST(AdtoolTemplateLibrary, ImportKeepsNoPasswordInTheInstallation)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // Each case hides the password in a different place: the Jet key, a braced ODBC PWD, a plain
    // Password key, and the KL field alone. The braces matter because the second password contains
    // a semicolon, which a plain split on ";" would cut in two. The last member is the connection
    // string expected after the import.
    const struct {
        const char *constr, *kl, *password, *kept;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=JetSecret7;Data Source=c.mdb", "",
         "JetSecret7", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c.mdb"},
        {"DSN=client;UID=audit;PWD={Odbc;Secret8}", "", "Odbc;Secret8", "DSN=client;UID=audit"},
        {"DSN=client;Password=OleSecret9", "", "OleSecret9", "DSN=client"},
        {"DSN=client", "FieldSecret6", "FieldSecret6", "DSN=client"},
    };
    for (const auto &c : cases) {
        // A new installation for each case, so a match found below can only stem from this case's
        // password.
        testkit::TempInstall install;
        const QString home = install.root();
        const QString file = install.tempPath() + "/exchange.db";
        testkit::ToolRun r = adtool(home, {"template", "export", file, delivered::Dbase});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        {
            // The exchange file as another installation (or an older one) wrote it.
            auto x = db::Database::open(file);
            // No WHERE is needed, because the export named a single template and the file's SJLY
            // holds just its rows. The enclosing block ends the use of this connection before the
            // tool opens the file.
            x->execute("UPDATE SJLY SET CONSTR = ?1, KL = ?2", {QString::fromUtf8(c.constr), QString::fromUtf8(c.kl)});
        }
        // The delivered template is still in the installation, so without --replace the import
        // would refuse it.
        r = adtool(home, {"template", "import", file, delivered::Dbase, "--replace"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The search is over raw file bytes, in the installation and in its configuration folder.
        // It therefore also sees text left in unused parts of a database file, which a query would
        // not show.
        EXPECT_EQ(filesHolding(home, QByteArray(c.password)) + filesHolding(install.configHome(), QByteArray(c.password)),
                  QStringList())
            << c.password;
        auto system = db::Database::open(install.dataPath() + "mhsys.db", db::Database::Mode::ReadOnly);
        const auto row = system->rows("SELECT CONSTR, KL FROM SJLY WHERE MBMC = ?1", {delivered::Dbase});
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0][0].toString(), QString::fromUtf8(c.kept));
        EXPECT_EQ(row[0][1].toString(), QString());
    }
}

TEST(AdtoolTemplateLibrary, FileCopyHubAndBuilderOnAProject)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const QString home = p.install.root();
    const QString mbmc = delivered::Dbase;
    const QString client = p.system->scalar("SELECT PATH FROM SJLY WHERE MBMC = ?1", {mbmc}).toString();

    // The user's naming rule, as typed in the file pre-processing window.
    p.system->execute("INSERT INTO filename (文件命名规则, 更改为, MBMC) VALUES ('KM@YYYY.DBF', '', ?1)", {mbmc});
    // Gives the naming rule a file to match: for the year 2003 the copy is called KM2003.DBF. The
    // command is then expected to produce MHTMP_KM.DBF in the same folder.
    QFile::copy(client + "/KMK.DBF", client + "/KM" + QString::number(p.options.year) + ".DBF");
    auto r = adtool(home, {"filecopy", "--template", mbmc, "--folder", client, "--year", QString::number(p.options.year)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(client + "/MHTMP_KM.DBF")) << r.out.toStdString();
    EXPECT_EQ(adtool(home, {"filecopy", "--template", "无", "--folder", client, "--year", "2003"}).code, 1);
    // A two-digit year is a usage error with code 2, while the unknown template above is a refusal
    // with code 1.
    EXPECT_EQ(adtool(home, {"filecopy", "--template", mbmc, "--folder", client, "--year", "03"}).code, 2);

    r = adtool(home, {"hub", "--project", p.key});
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("数据转换\t成功"))) << r.out.toStdString();
    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    // The conversion is complete only if PZK holds as many rows as the fixture's expected summary
    // counts lines.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toLongLong(), p.oracle.summary.lines);

    ReplacementBuilder b(*p.system, mbmc, 3);
    // The first entry, marked true, ends up on the left of the assignment as PZK.KMMC, and the
    // second on the right as +KMK.KMMC. Both tables appear in the update list.
    b.store({{true, {}, QStringLiteral("凭证库"), QStringLiteral("科目名称")},
             {false, {}, QStringLiteral("科目库"), QStringLiteral("科目名称")}});
    r = adtool(home, {"sqlstep", "build", "--template", mbmc, "--step", "3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("update PZK,KMK  set  PZK.KMMC=+KMK.KMMC"));
    // The test stored nothing for step 4, so building it must fail.
    EXPECT_EQ(adtool(home, {"sqlstep", "build", "--template", mbmc, "--step", "4"}).code, 1);
}

} // namespace
