// filefetch on the 浪潮 export of a template set up as a user sets it: the
// template's program list saved as 批量执行程序 saves it, its data folder
// recorded as 数据源设置 (and adtool convert --source) records it, the mark
// set as the flow runner sets it.
#include "satellites/filefetch/filefetch.h"

#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "platform/sys/encoding.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;

namespace {

// The program list, the recorded folder and the mark all have to be under this one template name
// for filefetch to find its folder.
const QString Template = ad::import::delivered::Text;

// Temporary installation with a sample export, ready for filefetch to run on. The members are
// initialised in the order they stand, and folder and system are both built from install, so
// install has to stay first.
struct MarkedExport {
    ad::testkit::TempInstall install;
    QString folder = install.tempPath() + "/lc";
    ad::db::DatabasePtr system = ad::db::Database::open(install.dataPath() + "mhsys.db");

    explicit MarkedExport(unsigned variants = sd::NoVariant, const QStringList &programs = {"filefetch"})
    {
        sd::Options options;
        options.lines = sd::kTinyLines;
        options.variants = variants;
        sd::generateFolder(options, sd::Format::Langchao, folder);
        // The program list is saved before the mark is set, and the folder recorded in between,
        // which leaves the database as filefetch expects it: a marked template with a data source.
        ad::import::ExternalProgramRunner runner(*system, Template);
        runner.save(programs);
        ad::import::DataLink(*system, Template).recordPath(folder);
        runner.mark();
    }
    QStringList copies() const { return QDir(folder).entryList({"MHTMP_*"}, QDir::Files, QDir::Name); }
    // The export folder and what lies beside it, the installation left out.
    QMap<QString, QByteArray> clientFiles() const
    {
        // The keys are paths relative to the temporary folder, so a file written beside the export
        // folder shows up as well. The slash added to the root keeps a neighbour whose name merely
        // begins like the root from being left out with it.
        QMap<QString, QByteArray> out;
        const auto all = ad::testkit::fileDigests(install.tempPath());
        for (auto it = all.begin(); it != all.end(); ++it)
            if (!QDir::cleanPath(install.tempPath() + "/" + it.key()).startsWith(QDir::cleanPath(install.root()) + "/"))
                out.insert(it.key(), it.value());
        return out;
    }
    QByteArray digest(const QString &name) const { return ad::testkit::fileDigest(folder + "/" + name); }
};

// Guides are read as GB18030, so the tests write them that way. A failed ASSERT_TRUE leaves this
// helper but not the calling test, which runs on with the failure recorded.
void writeGb(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ad::sys::toGb18030(text));
}

TEST(FilefetchGuide, BothLayoutsNameTheCopiesAsTheGuideSays)
{
    // Both layouts of the same books must lead to the same copies. The casts give the list one
    // type, the one the constructor takes.
    for (unsigned layout : {unsigned(sd::NoVariant), unsigned(sd::Layout2)}) {
        MarkedExport e(layout);
        const Report r = filefetch::Button1Click();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // The sample's year digits vanish with the first four characters: KM230001.TXT under
        // LSKMZD becomes MHTMP_LSKMZD0001.TXT.
        EXPECT_EQ(e.copies(), (QStringList{"MHTMP_LSKMZD0001.TXT", "MHTMP_LSPZK10001.TXT", "MHTMP_LSPZK10002.TXT"}))
            << layout;
        EXPECT_EQ(e.digest("MHTMP_LSPZK10001.TXT"), e.digest("PZ230001.TXT"));
        EXPECT_EQ(e.digest("MHTMP_LSKMZD0001.TXT"), e.digest("KM230001.TXT"));
        // The export is copied, not moved, so it must still be there.
        EXPECT_TRUE(QFile::exists(e.folder + "/PZ230001.TXT"));
    }
    // Gives "export>copy" for the first entry of a guide, or an empty string when it lists none,
    // so an unreadable line shows as a plain mismatch.
    const auto one = [](const char *guide) {
        const auto copies = filefetch::guideCopies(ad::sys::toGb18030(QString::fromUtf8(guide)));
        return copies.isEmpty() ? QString() : copies.first().exportFile + ">" + copies.first().copyName;
    };
    // Two tabs and no "#1": the code is the text before the first tab.
    EXPECT_EQ(one("LSPZK1\tPZ980001.TXT\t凭证"), "PZ980001.TXT>MHTMP_LSPZK10001.TXT");
    // The tabs stand at 1, 8 and 21 and "#1" at 22, so code and file are taken from the second and
    // third columns.
    EXPECT_EQ(one("a\tLSKMZD\tKM980001.TXT\t#1\t科目"), "KM980001.TXT>MHTMP_LSKMZD0001.TXT");
    // "#1" before the third tab keeps the first layout.
    EXPECT_EQ(one("LSKMZD\tKM980001.TXT#1\tx\ty"), "KM980001.TXT>MHTMP_LSKMZD0001.TXT");
}

TEST(FilefetchGuide, ARerunReplacesTheCopiesAndKeepsOtherFiles)
{
    MarkedExport e;
    ASSERT_TRUE(filefetch::Button1Click().ok);
    // Three files for three outcomes: a copy the guide still asks for is overwritten, a prefixed
    // file it does not ask for is removed, and a name with the prefix in the middle is left alone.
    writeGb(e.folder + "/MHTMP_LSPZK10001.TXT", "changed");
    writeGb(e.folder + "/MHTMP_OLD.TXT", "stale");
    writeGb(e.folder + "/KEEP_MHTMP_1.TXT", "kept");
    ASSERT_TRUE(filefetch::Button1Click().ok);
    EXPECT_EQ(e.digest("MHTMP_LSPZK10001.TXT"), e.digest("PZ230001.TXT"));
    EXPECT_FALSE(QFile::exists(e.folder + "/MHTMP_OLD.TXT"));
    EXPECT_TRUE(QFile::exists(e.folder + "/KEEP_MHTMP_1.TXT"));
}

// Each case spoils one thing after a good run, and the next run must fail with the matching
// message and leave every client file as it was.
TEST(FilefetchGuide, StopsWithoutTouchingTheOldCopies)
{
    const struct {
        const char *name;
        std::function<void(MarkedExport &)> change;
        QString message;
    } cases[] = {
        {"no guide", [](MarkedExport &e) { QFile::remove(e.folder + "/LSTABLE.TXT"); },
         QStringLiteral("没有浪潮导数据导引表LSTABLE.TXT")},
        {"two exports under one name",
         [](MarkedExport &e) {
             // Both names lose their first four characters, PZ98 and PZ99, and end as 0001.TXT
             // under the same code. The two exports exist, so the clash of copy names is the one
             // thing wrong.
             writeGb(e.folder + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ980001.TXT\t一\r\nLSPZK1\tPZ990001.TXT\t二\r\n"));
             writeGb(e.folder + "/PZ980001.TXT", "98");
             writeGb(e.folder + "/PZ990001.TXT", "99");
         },
         QStringLiteral("导出文件PZ980001.TXT和PZ990001.TXT都要拷贝为MHTMP_LSPZK10001.TXT")},
        {"a copy name that reaches outside",
         [](MarkedExport &e) {
             // The code runs up to the first tab, and abcd.profile adds ".profile", which makes
             // the copy MHTMP_d/../../outside/victim.profile. The folder MHTMP_d has to exist for
             // that path to lead to the victim file; without it a plain copy would fail by itself
             // and the case would prove nothing.
             QDir().mkpath(e.folder + "/MHTMP_d");
             QDir().mkpath(e.folder + "/../outside");
             writeGb(e.folder + "/../outside/victim.profile", "victim");
             writeGb(e.folder + "/abcd.profile", "abcd");
             writeGb(e.folder + "/LSTABLE.TXT", "d/../../outside/victim\tabcd.profile\t\r\n");
         },
         QStringLiteral("LSTABLE.TXT第1行：拷贝文件名")},
        {"an export outside the folder",
         [](MarkedExport &e) {
             // The file really exists, so the refusal must come from the check of the name and not
             // from a failed search.
             writeGb(e.folder + "/../SECR.TXT", "secret");
             writeGb(e.folder + "/LSTABLE.TXT", "LSPZK1\t../SECR.TXT\t\r\n");
         },
         QStringLiteral("LSTABLE.TXT第1行：导出文件名“../SECR.TXT”")},
        {"a missing export",
         [](MarkedExport &e) {
             // The first line could be copied as it stands, yet the missing file of the second
             // must hold back both.
             writeGb(e.folder + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230001.TXT\t一\r\nLSPZK1\tPZ230009.TXT\t二\r\n"));
         },
         QStringLiteral("导引表列出的导出文件不存在：PZ230009.TXT")},
        {"a folder in place of an export",
         [](MarkedExport &e) {
             // A search by name finds the folder, so this reaches the check on the kind of file
             // instead of being reported as missing.
             QDir().mkpath(e.folder + "/PZ230009.TXT");
             writeGb(e.folder + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230009.TXT\t一\r\n"));
         },
         QStringLiteral("PZ230009.TXT是一个文件夹，不是普通文件")},
        {"an export named twice",
         [](MarkedExport &e) {
             // The codes differ, so the copies would not clash; the upper-cased export names are
             // what reveals the repeat.
             writeGb(e.folder + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tPZ230001.TXT\t一\r\nLSKMZD\tpz230001.txt\t二\r\n"));
         },
         QStringLiteral("LSTABLE.TXT第1行和第2行都列出导出文件")},
        {"an export named as a copy",
         [](MarkedExport &e) {
             // Its copy would be MHTMP_LSPZK1P_X.TXT, so the export itself would count as a
             // leftover and be deleted at the end of the run.
             writeGb(e.folder + "/MHTMP_X.TXT", "x");
             writeGb(e.folder + "/LSTABLE.TXT", QStringLiteral("LSPZK1\tMHTMP_X.TXT\t一\r\n"));
         },
         QStringLiteral("LSTABLE.TXT第1行：导出文件MHTMP_X.TXT以MHTMP_开头")},
        {"a link in the way of a copy",
         [](MarkedExport &e) {
             // Passes every check on the guide and the exports and is refused once the copies are
             // being put in place, so the message arrives through the caught SourceError.
             // Following the link would overwrite outside.txt.
             writeGb(e.folder + "/../outside.txt", "outside");
             QFile::remove(e.folder + "/MHTMP_LSKMZD0001.TXT");
             QFile::link(e.folder + "/../outside.txt", e.folder + "/MHTMP_LSKMZD0001.TXT");
         },
         QStringLiteral("MHTMP_LSKMZD0001.TXT是一个链接")},
        {"no mark", [](MarkedExport &e) { e.system->execute("UPDATE sjexe SET mbrun=' '"); }, QStringLiteral("无此模板")},
        {"no data source", [](MarkedExport &e) { e.system->execute("DELETE FROM SJLY WHERE MBMC=?", {Template}); },
         QStringLiteral("无此模板")},
        {"no data folder", [](MarkedExport &e) { QDir(e.folder).removeRecursively(); },
         QStringLiteral("模板的数据文件夹不存在")},
    };
    for (const auto &c : cases) {
        // A fresh installation per case keeps one change from reaching the next, and the good run
        // first gives old copies that can be lost.
        MarkedExport e;
        ASSERT_TRUE(filefetch::Button1Click().ok);
        c.change(e);
        // Taken after the change, so that only what the second run does can make a difference.
        const auto before = e.clientFiles();
        const Report r = filefetch::Button1Click();
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.message.contains(c.message)) << c.name << ": " << r.message.toStdString();
        // Names are compared as well as contents, so a vanished copy or a staging file left behind
        // fails the case.
        EXPECT_EQ(e.clientFiles().keys(), before.keys()) << c.name;
        EXPECT_EQ(ad::testkit::changedFiles(before, e.clientFiles()), QStringList()) << c.name;
    }
}

// The flow of the main program starts the program by its bare name from
// auditdesk's folder; the program listed after it sees the copies, so they
// exist before the conversion starts.
TEST(FilefetchFlow, TheFlowRunsItByItsBareName)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // Nothing here records the folder or sets the mark, as MarkedExport does; the flow has to do
    // both before filefetch can succeed.
    ad::testkit::TempInstall install;
    const QString folder = install.tempPath() + "/lc";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Langchao, folder);
    const QString seen = install.tempPath() + "/seen.txt";
    const QString probe = install.tempPath() + "/probe.sh";
    // Stands in for a second external program and writes down the copies it sees at the moment it
    // runs. Its list goes outside the export folder.
    writeGb(probe, QStringLiteral("#!/bin/sh\nls '%1' | grep MHTMP_ > '%2'\n").arg(folder, seen));
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const auto adtool = [&](const QStringList &args) {
        return ad::testkit::runAdtool(QStringList{"--home", install.root()} + args);
    };
    ASSERT_EQ(adtool({"project", "register", "--client", QStringLiteral("浪潮"), "--from", "20230101", "--to", "20231231",
                      "--template", Template})
                  .code,
              0);
    {
        // The block closes this connection before adtool opens the same database in its own
        // process.
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        // The order of the list is what is tested: the probe can see copies only if filefetch has
        // finished before it starts.
        ad::import::ExternalProgramRunner(*system, Template).save({"filefetch", probe});
    }
    // The project's name is the client followed by the first and last month: 20230101 and 20231231
    // give 202301202312.
    const auto flow = adtool({"flow", "--project", QStringLiteral("浪潮202301202312"), "--source", folder});
    EXPECT_TRUE(flow.out.startsWith(QStringLiteral("外部程序\t成功"))) << flow.out.toStdString() << flow.err.toStdString();
    QFile list(seen);
    // The probe creates this file, so failing to open it means the probe did not run.
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"MHTMP_LSKMZD0001.TXT", "MHTMP_LSPZK10001.TXT", "MHTMP_LSPZK10002.TXT"}));
}

// adtool filefetch on the guide that would have written outside the folder:
// refused naming the line, the file outside unchanged, a non-zero exit.
TEST(FilefetchAdtool, AGuideThatReachesOutsideIsRefusedByName)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    MarkedExport e;
    // The same guide as in the case above, this time through the separate program, where exit code
    // and standard error carry the result.
    QDir().mkpath(e.folder + "/MHTMP_d");
    QDir().mkpath(e.install.tempPath() + "/outside");
    writeGb(e.install.tempPath() + "/outside/victim.profile", "victim");
    writeGb(e.folder + "/abcd.profile", "abcd");
    writeGb(e.folder + "/LSTABLE.TXT", "d/../../outside/victim\tabcd.profile\t\r\n");
    // Covers the folder beside the export too, so a change to the victim file would be noticed.
    const auto before = e.clientFiles();
    const auto run = ad::testkit::runAdtool(e.install.root(), {"filefetch"});
    EXPECT_EQ(run.code, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("LSTABLE.TXT第1行"))) << run.err.toStdString();
    EXPECT_EQ(e.clientFiles().keys(), before.keys());
    EXPECT_EQ(ad::testkit::changedFiles(before, e.clientFiles()), QStringList());
}

// Run by the one-click flow with an export missing, filefetch shows no box
// (the flow would wait for someone to close it): its message is the 外部程序
// step's, which fails, and the conversion does not run.
TEST(FilefetchFlow, AMissingExportStopsTheFlowWithFilefetchsMessage)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    ad::testkit::TempInstall install;
    const QString folder = install.tempPath() + "/lc";
    sd::Options options;
    options.lines = sd::kTinyLines;
    // This sample's guide lists PZ230003.TXT, but the folder lacks it.
    options.variants = sd::MissingExport;
    sd::generateFolder(options, sd::Format::Langchao, folder);
    const auto adtool = [&](const QStringList &args) { return ad::testkit::runAdtool(install.root(), args); };
    ASSERT_EQ(adtool({"project", "register", "--client", QStringLiteral("浪潮"), "--from", "20230101", "--to", "20231231",
                      "--template", Template})
                  .code,
              0);
    {
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner(*system, Template).save({"filefetch"});
    }
    // Digests of the export folder before any run, when it holds no copies yet.
    const auto before = ad::testkit::fileDigests(folder);
    const auto flow = adtool({"flow", "--project", QStringLiteral("浪潮202301202312"), "--source", folder});
    EXPECT_EQ(flow.code, 1);
    const QStringList lines = flow.out.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // The external program step must be the first line printed, since it comes before the
    // conversion.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("外部程序\t失败"))) << flow.out.toStdString() << flow.err.toStdString();
    EXPECT_TRUE(flow.out.contains(QStringLiteral("filefetch：导引表列出的导出文件不存在：PZ230003.TXT"))) << flow.out.toStdString();
    EXPECT_TRUE(flow.out.contains(QStringLiteral("数据转换\t未执行"))) << flow.out.toStdString();
    // Equal maps also mean that no copy was made of the exports that do exist.
    EXPECT_EQ(ad::testkit::fileDigests(folder), before);
}

} // namespace
