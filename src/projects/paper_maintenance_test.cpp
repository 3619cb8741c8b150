/*
 * These tests run the redo and the refresh of a project's papers against a temporary installation
 * with real databases and files. The fixture registers a sample project with the delivered
 * template set, and each test then edits, adds or removes files in the working folder. Results are
 * judged by comparing index rows, file names and file digests with copies taken beforehand, so the
 * snapshots must come before the call under test. Failures are forced inside the database to show
 * that index and folder stay as they were. The last test drives the same two operations through
 * the command line tool.
 */
#include "install/content.h"
#include "papers/folder_indexer.h"
#include "papers/paper_adding.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "projects/apply_template_set.h"
#include "projects/paper_redo.h"
#include "projects/project_registration.h"
#include "testkit/adtool_run.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// Creates the parent folders, then replaces the whole file. A failed ASSERT here leaves this
// helper but not the test that called it, so the test runs on with a recorded failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The sample project registered with the delivered template set, as an
// auditor registers it.
class PaperMaintenanceTest : public ::testing::Test {
protected:
    // The order matters: the registration yields the key, and the database name and the working
    // folder are built from that key.
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        key = reg.linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                          install::defaultPaperSetName()})
                  .key;
        // The key is the client's name plus year and month of both dates: 20230101 gives 202301
        // and 20231231 gives 202312. It is an ASSERT because a wrong key would send the paths
        // below astray.
        ASSERT_EQ(key, QStringLiteral("示例公司202301202312"));
        project = db::Database::open(install.dataPath() + key + ".db");
        work = install.workPath() + key + "/";
        set = install.sourcePath() + QStringLiteral("底稿模板/") + install::defaultPaperSetName() + "/";
    }

    // Without QDir::Hidden, names starting with a dot are left out on Unix, and folders are not
    // listed at all, so the redo's own .底稿重做 entry is checked for separately.
    QStringList files() const { return QDir(work).entryList(QDir::Files, QDir::Name); }
    QStringList books() const
    {
        // A row becomes one text with its columns joined by colons, for example 审计实施:说明:2. The
        // ORDER BY makes two snapshots comparable with a plain ==.
        return testkit::rowTexts(*project, "SELECT sjjdname, bookname, onlyone FROM zsjk1 ORDER BY sjjdname, bookname");
    }
    QStringList sheets() const
    {
        return testkit::rowTexts(*project, "SELECT sjjdname, bookname, sheetname, sheetlx FROM zsjk2 "
                              "ORDER BY sjjdname, bookname, sheetname");
    }
    QStringList phases() const { return testkit::rowTexts(*project, "SELECT sjjdname, jdbh FROM zsjjdk1 ORDER BY jdbh, sjjdname"); }
    // A statement workbook added to 会计报表 as the wizard adds one.
    void addStatement()
    {
        // Adds the file and its index rows together; its sheet 报表 is indexed with sheetlx 4, which
        // the trigger in a later test relies on.
        papers::PaperAdder adder(*project, {work, key, QStringLiteral("会计报表"), install.sourcePath()});
        adder.addWorkbook(QStringLiteral("资产负债表"), QStringLiteral("报表"));
    }
    QString statementFile() const { return work + key + QStringLiteral("-会计报表-资产负债表.xlsx"); }
    // Hands back the refusal so a test can read its message; when nothing is thrown the result is
    // an error built from an empty string. A db::DbError is not caught and fails the test.
    papers::PaperError redoError(const QString &setName)
    {
        try {
            projects::redoPapers(*project, install.dataPath() + "mhsys.db", install.root(), key, setName);
        } catch (const papers::PaperError &e) {
            return e;
        }
        return papers::PaperError({});
    }

    // Members are destroyed in reverse order, so the two database pointers are released before the
    // installation they point into goes away.
    testkit::TempInstall install;
    db::DatabasePtr system;
    db::DatabasePtr project;
    QString key, work, set;
};

TEST_F(PaperMaintenanceTest, RedoRecreatesThePapersAndKeepsTheStatements)
{
    addStatement();
    const QByteArray statement = testkit::fileDigest(statementFile());
    const QString letter = work + key + QStringLiteral("-审计准备-审计业务约定书@.docx");
    const QString templateLetter = set + QStringLiteral("审计准备/审计业务约定书@.docx");
    ASSERT_TRUE(QFileInfo::exists(letter));
    // Three files for three outcomes: an edited template paper is replaced, a file not named as a
    // paper stays, and a paper of this project that the template set does not hold is removed.
    writeFile(letter, "edited by the auditor");
    writeFile(work + QStringLiteral("笔记.txt"), "kept");
    writeFile(work + key + QStringLiteral("-审计实施-手工@.docx"), "gone");
    // Taken after the statement was added but without the handmade paper, which was written to
    // disk and never indexed. The redo must arrive at exactly this list again.
    const QStringList before = books();

    const auto outcome =
        projects::redoPapers(*project, install.dataPath() + "mhsys.db", install.root(), key, install::defaultPaperSetName());
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_EQ(testkit::fileDigest(letter), testkit::fileDigest(templateLetter));
    EXPECT_EQ(testkit::fileDigest(statementFile()), statement);
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("笔记.txt")));
    EXPECT_FALSE(QFileInfo::exists(work + key + QStringLiteral("-审计实施-手工@.docx")));
    EXPECT_EQ(books(), before);
    EXPECT_TRUE(sheets().contains(QStringLiteral("会计报表:资产负债表:报表:4")));
    // In the system database a phase of a set is a zsjk1 row without a bookname, so the project's
    // phases are compared with those rows, numbers included.
    EXPECT_EQ(phases(), testkit::rowTexts(*system, "SELECT sjjdname, jdbh FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL "
                                      "ORDER BY jdbh, sjjdname",
                             {install::defaultPaperSetName()}));
    // Every paper of the index outside the statements has its file again.
    for (const projects::PaperFile &p : projects::paperFilesOfIndex(*project))
        EXPECT_TRUE(QFileInfo::exists(papers::projectFilePath(work, key, p.phase, p.book, p.kind, p.detail)))
            << p.book.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral(".底稿重做")));
}

TEST_F(PaperMaintenanceTest, RedoRefusesAnEmptyOrUnknownSetAndAFailedWriteChangesNothing)
{
    addStatement();
    const QStringList filesBefore = files();
    const QStringList booksBefore = books();
    const QStringList sheetsBefore = sheets();
    EXPECT_TRUE(redoError({}).message().contains(QStringLiteral("没有登记底稿模板")));
    EXPECT_EQ(redoError(QStringLiteral("不存在")).message(), QStringLiteral("底稿模板“不存在”中没有底稿，原工作底稿未作改动。"));
    // A TEMP trigger belongs to this connection, so it works because the redo writes through the
    // same project object. It is created after addStatement(), whose own sheet row of type 4 would
    // set it off. RAISE(ABORT) surfaces as a DbError in the middle of the index write.
    project->exec("CREATE TEMP TRIGGER fail BEFORE INSERT ON main.zsjk2 WHEN NEW.sheetlx = '4' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(projects::redoPapers(*project, install.dataPath() + "mhsys.db", install.root(), key,
                                      install::defaultPaperSetName()),
                 db::DbError);
    // Folder and index are both compared, since a redo touches both and a failure must undo them
    // together.
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(books(), booksBefore);
    EXPECT_EQ(sheets(), sheetsBefore);
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral(".底稿重做")));
}

TEST_F(PaperMaintenanceTest, RedoFromASetWithoutStatementsKeepsTheStatementsPhase)
{
    // The set 乙 has one phase with one Word paper. The trailing @ stands where a detail name would
    // be and is not part of the book's name, which is indexed as 说明.
    writeFile(install.sourcePath() + QStringLiteral("底稿模板/乙/审计实施/说明@.docx"), "note");
    papers::FolderIndexer indexer;
    papers::rebuildTemplateIndex(*system, install.sourcePath() + QStringLiteral("底稿模板/"), QStringLiteral("乙"),
                                 indexer);
    addStatement();
    projects::redoPapers(*project, install.dataPath() + "mhsys.db", install.root(), key, QStringLiteral("乙"));
    // 会计报表 is absent from 乙 but stays because its statement is kept. The list is ordered by jdbh,
    // hence 2 before 3.
    EXPECT_EQ(phases(), (QStringList{QStringLiteral("会计报表:2"), QStringLiteral("审计实施:3")}));
    EXPECT_EQ(books(), (QStringList{QStringLiteral("会计报表:资产负债表:1"), QStringLiteral("审计实施:说明:2")}));
    EXPECT_EQ(files(), (QStringList{key + QStringLiteral("-会计报表-资产负债表.xlsx"),
                                    key + QStringLiteral("-审计实施-说明@.docx")}));
}

TEST_F(PaperMaintenanceTest, RefreshReadsTheWorkingFolderBack)
{
    const QStringList booksBefore = books();
    const QStringList sheetsBefore = sheets();
    papers::FolderIndexer indexer;
    papers::refreshProjectIndex(*project, work, indexer);
    // The papers the registration copied come back as they were indexed.
    EXPECT_EQ(books(), booksBefore);
    EXPECT_EQ(sheets(), sheetsBefore);

    // Five files by hand: a book lacking its @, a detail of that book, a detail whose book has no
    // file, a paper with another project's key, and a name that is no paper.
    writeFile(work + key + QStringLiteral("-审计实施-说明.docx"), "by hand");
    writeFile(work + key + QStringLiteral("-审计实施-说明-附件.docx"), "by hand");
    writeFile(work + key + QStringLiteral("-审计实施-函证-银行.docx"), "by hand");
    writeFile(work + QStringLiteral("别的202201202212-审计准备-计划@.docx"), "other key");
    writeFile(work + QStringLiteral("notes.docx"), "no paper");
    const papers::FolderIndex index = papers::refreshProjectIndex(*project, work, indexer);
    // The name without @ is completed on disk and reported; it is the sole rename, so the paper
    // with the foreign key keeps its name.
    EXPECT_EQ(index.renamed, QStringList{work + key + QStringLiteral("-审计实施-说明@.docx")});
    EXPECT_TRUE(QFileInfo::exists(work + key + QStringLiteral("-审计实施-说明@.docx")));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("notes.docx")));
    const QStringList after = books();
    EXPECT_TRUE(after.contains(QStringLiteral("审计实施:说明:2")));
    EXPECT_TRUE(after.contains(QStringLiteral("审计实施:函证:2")));
    EXPECT_TRUE(after.contains(QStringLiteral("审计准备:计划:2")));
    // The three new books are 说明, 函证 and 计划. 函证 gets a row although just its detail 银行 exists, and
    // notes.docx would have made a fourth.
    EXPECT_EQ(after.size(), booksBefore.size() + 3);
    EXPECT_TRUE(sheets().contains(QStringLiteral("审计实施:说明:附件:3")));
    EXPECT_TRUE(sheets().contains(QStringLiteral("审计实施:函证:银行:3")));
    EXPECT_EQ(project->scalar("SELECT jdbh FROM zsjk1 WHERE bookname = ?1", {QStringLiteral("说明")}).toInt(), 3);
}

TEST_F(PaperMaintenanceTest, AFailedRefreshLeavesTheIndexAsItWas)
{
    const QStringList booksBefore = books();
    const QStringList sheetsBefore = sheets();
    // The trigger fires on the first worksheet row, so this test needs a workbook in the delivered
    // set; without one the refresh would succeed and EXPECT_THROW would fail.
    project->exec("CREATE TEMP TRIGGER fail BEFORE INSERT ON main.zsjk2 WHEN NEW.sheetlx = '4' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    papers::FolderIndexer indexer;
    EXPECT_THROW(papers::refreshProjectIndex(*project, work, indexer), db::DbError);
    EXPECT_EQ(books(), booksBefore);
    EXPECT_EQ(sheets(), sheetsBefore);
}

TEST_F(PaperMaintenanceTest, AdtoolRedoAsksForYesAndRefreshRuns)
{
    const QString letter = work + key + QStringLiteral("-审计准备-审计业务约定书@.docx");
    writeFile(letter, "edited");
    auto run = testkit::runAdtool({"--home", install.root(), "paper", "redo", "--project", key});
    // Without --yes the tool ends with code 2 and the edited letter is untouched; an unknown set
    // ends with code 1, also leaving the file in place.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(testkit::fileDigest(letter), QCryptographicHash::hash("edited", QCryptographicHash::Sha1));
    run = testkit::runAdtool({"--home", install.root(), "paper", "redo", "--project", key, "--set",
                              QStringLiteral("不存在"), "--yes"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(QFileInfo::exists(letter));
    // With no --set the tool takes the set the project was registered with, so the letter must
    // equal the one in that set.
    run = testkit::runAdtool({"--home", install.root(), "paper", "redo", "--project", key, "--yes"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(testkit::fileDigest(letter), testkit::fileDigest(set + QStringLiteral("审计准备/审计业务约定书@.docx")));

    // The folder is emptied but made again, so the refresh meets an existing folder without papers
    // and must clear the index.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    run = testkit::runAdtool({"--home", install.root(), "paper", "refresh", "--project", key});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(books().isEmpty());
    EXPECT_TRUE(sheets().isEmpty());
}

} // namespace
