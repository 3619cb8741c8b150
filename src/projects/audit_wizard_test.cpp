/*
 * Tests the wizard on a real project database and real paper files in a temporary folder. The
 * WizardTest fixture fills three phases with papers and gives the wizard its own office
 * applications, so that open workbooks and documents can be counted. A typical test rebuilds the
 * groups with sjjdqs, switches with showPhase, selects a tree node, runs zshowewp or a menu
 * command, and then checks the applications, the tables, the files and the texts of the scripted
 * dialogs. Tests of crafted papers start a second process under a memory limit and judge it by its
 * output or exit code. The app state is global, so it is saved before a test changes it and
 * restored afterwards.
 */
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "papers/paper_name.h"
#include "papers/papers_schema.h"
#include "platform/db/schema.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "projects/audit_reference.h"
#include "projects/audit_wizard.h"
#include "projects/paper_viewer.h"
#include "projects/project_register.h"
#include "projects/projects_schema.h"
#include "projects/wizard_papers.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::projects;
using papers::PaperKind::ExcelBook;
using papers::PaperKind::PdfBook;
using papers::PaperKind::VerificationTable;
using papers::PaperKind::WordBook;
using papers::PaperKind::WordDetail;
using papers::PaperKind::Worksheet;

namespace {

// A project with three phases and papers of the common kinds, the files in
// its working folder, and a wizard with applications of its own.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::AppState &s = app::state();
        // Copied before the first change below; TearDown puts it back for the tests that follow.
        saved = s;
        // Ends in a slash, because paper paths and the prefix in zgetactivebooknamesheetname join
        // the project key straight onto it.
        s.workpath = dir.path() + "/WORK/" + key + "/";
        s.xmkey = key;
        s.xmmcnd = QStringLiteral("甲公司-20240101-20241231");
        s.projectOpen = true;
        QDir().mkpath(s.workpath);
        project = db::Database::open(dir.path() + "/p.db", db::Database::Mode::Create);
        db::ensureTables(*project, papers::projectTables());
        db::ensureTables(*project, projects::projectTables());
        int jd = 1;
        // The names are stored with two trailing blanks, while the tests expect captions without
        // them: the reading of the phases has to trim.
        for (const char *phase : {"审计准备", "会计报表", "审计报告"})
            project->execute("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES (?1, ?2)",
                             {QString::fromUtf8(phase) + "  ", jd++});

        // A mixed book: A1 and A2 are sheets of one workbook file, while 说明 is a Word file of its
        // own, so deleting has to treat them differently.
        addBook("会计报表", "货币资金", ExcelBook, {{"A1", Worksheet}, {"A2", Worksheet}, {"说明", WordDetail}});
        makeWorkbook("会计报表", "货币资金", {"A1", "A2"});
        makeDocument(place("会计报表").file("货币资金", WordDetail, "说明"));
        addBook("审计准备", "审计计划", WordBook, {});
        makeDocument(place("审计准备").file("审计计划", WordBook));
        addBook("审计准备", "营业执照", PdfBook, {});
        makePdf(place("审计准备").file("营业执照", PdfBook));
        // A book with a single worksheet, for the case in which the sheet takes the whole book
        // with it.
        addBook("审计报告", "调整分录草稿", ExcelBook, {{"SHEET1", Worksheet}});
        makeWorkbook("审计报告", "调整分录草稿", {"SHEET1"});

        // Replaces the defaults, which would go to the data module and the shared applications.
        wizard.projectDatabase = [this]() -> db::Database & { return *project; };
        wizard.Appbook = &excel;
        wizard.Appword = &word;
    }
    void TearDown() override
    {
        // Workbooks and documents are closed first, without saving, and then the windows left over
        // are deleted.
        excel.closeAll();
        word.quit(office::Appword::SaveOption::DoNotSave);
        // Guarded pointers, since deleting one window may destroy another one in the list.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        // Limited to viewers and document windows: the wizard is a top-level window too, but it is
        // a member of the fixture and must not be deleted here.
        for (const QPointer<QWidget> &w : windows)
            if (w && (qobject_cast<Txqtlxf *>(w) || qobject_cast<office::DocumentWindow *>(w)))
                delete w.data();
        app::state() = saved;
    }

    PaperPlace place(const QString &phase) const { return PaperPlace{app::state().workpath, key, phase}; }

    void addBook(const QString &phase, const QString &book, int kind, const QVector<QPair<QString, int>> &sheets)
    {
        // Numbers the books of a phase from 1 in the order they are added: the first book of 会计报表
        // gets 1, a later 现金查证 gets 2.
        const int bh = project->scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1", {phase}).toInt() + 1;
        project->execute("INSERT INTO zsjk1 (sjjdname, bookname, bookbh, onlyone) VALUES (?1, ?2, ?3, ?4)",
                         {phase, book, bh, kind});
        int n = 1;
        for (const auto &s : sheets)
            project->execute("INSERT INTO zsjk2 (sjjdname, bookname, sheetname, sheetbh, sheetlx) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)",
                             {phase, book, s.first, n++, s.second});
    }
    // Needs at least one sheet name: the workbook is created with the first, and the loop adds the
    // others from index 1.
    void makeWorkbook(const QString &phase, const QString &book, const QStringList &sheets)
    {
        auto wb = office::Workbook::create(place(phase).file(book, ExcelBook), sheets.first());
        for (int i = 1; i < sheets.size(); ++i)
            wb->addSheet(sheets[i]);
        wb->save();
    }
    static void makeDocument(const QString &path) { office::Document::create(path)->save(); }
    static void makePdf(const QString &path)
    {
        QPdfWriter pdf(path);
        // Declared after the writer and so destroyed before it, which ends the painting while the
        // writer still exists. The result has one page.
        QPainter p(&pdf);
        p.drawText(100, 100, "licence");
    }
    int rows(const QString &table, const QString &phase, const QString &book)
    {
        // A table name cannot be a bound parameter, so it is put into the text; phase and book are
        // bound.
        return project->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE sjjdname = ?1 AND bookname = ?2").arg(table),
                               {phase, book})
            .toInt();
    }
    // Looks in the tree as filled now and gives null when the paper is not there. A refill deletes
    // the items, so a node has to be fetched again after a change of phase.
    QTreeWidgetItem *node(const QString &book, const QString &sheet = {})
    {
        QTreeWidget *t = wizard.jd_treeview();
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem *b = t->topLevelItem(i);
            if (b->text(0) != book)
                continue;
            if (sheet.isEmpty())
                return b;
            for (int j = 0; j < b->childCount(); ++j)
                if (b->child(j)->text(0) == sheet)
                    return b->child(j);
        }
        return nullptr;
    }
    // Goes through the outlook bar as a click does; the tests rely on groupChanged and sjnr having
    // filled the tree afterwards. The ASSERT leaves just this helper, not the test that called it.
    void showPhase(const QString &phase)
    {
        wizard.outbar()->setActiveGroup(wizard.outbar()->findGroup(phase));
        ASSERT_EQ(wizard.currentPhase(), phase);
    }

    const QString key = QStringLiteral("甲公司202401202412");
    // Members are destroyed in reverse order: the wizard goes before the two applications it
    // points to, and the database before the folder its file lies in.
    QTemporaryDir dir;
    app::AppState saved;
    db::DatabasePtr project;
    office::Appbook excel;
    office::Appword word;
    Tfrm_mhxm wizard;
    testkit::ScriptedDialogsGuard dialogs;
};

TEST_F(WizardTest, GroupsFollowThePhasesAndTheTreeFollowsTheGroup)
{
    // The second round would find seven groups if sjjdqs added to the old ones instead of
    // replacing them.
    for (int round = 0; round < 2; ++round) { // a rebuild replaces the groups
        wizard.sjjdqs();
        ui::OutlookBar *bar = wizard.outbar();
        // The project group and the three phases of SetUp.
        ASSERT_EQ(bar->groupCount(), 4);
        EXPECT_EQ(bar->caption(0), "审计项目");
        EXPECT_EQ(bar->caption(1), "审计准备");
        EXPECT_EQ(bar->caption(2), "会计报表");
        EXPECT_EQ(bar->caption(3), "审计报告");
        EXPECT_EQ(bar->groupName(1), "outbar0");
        EXPECT_EQ(bar->groupName(2), "outbar1");
        EXPECT_EQ(bar->activeGroup(), 0);
        EXPECT_EQ(wizard.ListBox1()->count(), 3);
    }
    showPhase("会计报表");
    // The one tree has moved into the active group, index 2 for the second phase.
    EXPECT_EQ(wizard.jd_treeview()->parentWidget(), wizard.outbar()->group(2));
    ASSERT_EQ(wizard.jd_treeview()->topLevelItemCount(), 1);
    QTreeWidgetItem *book = node("货币资金");
    ASSERT_EQ(book->childCount(), 3);
    // Image indexes are one below the kinds: 0 is an Excel book, 3 a worksheet and 2 a Word
    // detail.
    EXPECT_EQ(nodeImage(book), 0);
    EXPECT_EQ(nodeImage(book->child(0)), 3);
    EXPECT_EQ(book->child(1)->text(0), "A2");
    EXPECT_EQ(nodeImage(book->child(2)), 2);

    wizard.clearPhases();
    EXPECT_EQ(wizard.outbar()->groupCount(), 1);
    // The tree itself outlives the removed groups and is just emptied.
    EXPECT_EQ(wizard.jd_treeview()->topLevelItemCount(), 0);
}

TEST_F(WizardTest, PapersOpenByKindAndAnOpenPaperIsReused)
{
    wizard.sjjdqs();
    showPhase("会计报表");
    wizard.jd_treeview()->setCurrentItem(node("货币资金", "A2"));
    wizard.zshowewp();
    ASSERT_EQ(excel.count(), 1);
    office::Workbook *wb = excel.item(1);
    const QString stem = place("会计报表").stem("货币资金", ExcelBook);
    EXPECT_EQ(wb->title(), stem);
    // Opening a paper and turning to its sheet must not count as a change, or closing would ask to
    // save.
    EXPECT_TRUE(wb->saved());
    EXPECT_EQ(wb->activeSheet()->name(), "A2");
    office::PaperWindow *win = excel.window(wb);
    ASSERT_TRUE(win && win->isVisible());
    // The window manager places windows some time after they are shown, so the position is polled
    // for.
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::managerFrame(win).x() == testkit::managerFrame(&wizard).width(); }, 60000))
        << "beside the wizard";
    // Titles are compared without regard to case, and the result is the position counted from 1,
    // as item(1) takes it.
    EXPECT_EQ(wizard.zfindappbookitem(stem.toLower()), 1);

    int found = 0;
    // found goes in as 0 and comes back as -1 for a paper that was found. The checks after it show
    // that the open workbook turned to A1 and was not opened a second time.
    wizard.findtree("货币资金", "A1", found);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(excel.count(), 1);
    EXPECT_EQ(wb->activeSheet()->name(), "A1");
    EXPECT_EQ(excel.window(wb), win);

    wizard.jd_treeview()->setCurrentItem(node("货币资金", "说明"));
    wizard.zshowewp();
    ASSERT_EQ(word.count(), 1);
    const QString docStem = place("会计报表").stem("货币资金", WordDetail, "说明");
    EXPECT_EQ(wizard.zfindappwordbookitem(docStem), 1);
    // A name one letter longer than the open title must not match it.
    EXPECT_EQ(wizard.zfindappwordbookitem(docStem.toUpper() + "X"), -1);
    EXPECT_TRUE(wizard.findawindow(docStem, "OpusApp"));

    showPhase("审计准备");
    wizard.jd_treeview()->setCurrentItem(node("营业执照"));
    wizard.zshowewp();
    auto *viewer = qobject_cast<Txqtlxf *>(wizard.findawindow(place("审计准备").file("营业执照", PdfBook), "Txqtlxf"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->mode(), Txqtlxf::Mode::Pdf);
    EXPECT_EQ(viewer->pdf()->pageCount(), 1);
    // The current node is still the PDF, so this is a second double click on the same paper.
    wizard.zshowewp(); // the same viewer again
    int viewers = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        viewers += qobject_cast<Txqtlxf *>(w) != nullptr;
    EXPECT_EQ(viewers, 1);
}

TEST_F(WizardTest, CraftedPapersEndInAMessageNamingTheFileAndTheProgramGoesOn)
{
    const QString book = place("会计报表").file("货币资金", ExcelBook);
    const QString doc = place("会计报表").file("货币资金", WordDetail, "说明");
    // Both files are replaced on disk while the index rows stay, so the tree offers them like
    // sound papers.
    testkit::writeHugeSharedStrings(book);
    testkit::writeHugeDocument(doc);
    wizard.sjjdqs();
    showPhase("会计报表");

    wizard.jd_treeview()->setCurrentItem(node("货币资金", "A1"));
    wizard.zshowewp();
    // A workbook that failed to load must not stay behind in the application.
    EXPECT_EQ(excel.count(), 0);
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->shown.last().kind, ui::Dialogs::Kind::Warning);
    EXPECT_TRUE(dialogs->last().contains(QDir::toNativeSeparators(book))) << dialogs->last().toStdString();
    // The text also gives the reason, here that the shared strings go over their limit.
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("共享字符串超过"))) << dialogs->last().toStdString();

    wizard.jd_treeview()->setCurrentItem(node("货币资金", "说明"));
    wizard.zshowewp();
    EXPECT_EQ(word.count(), 0);
    EXPECT_TRUE(dialogs->last().contains(QDir::toNativeSeparators(doc))) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("超出"))) << dialogs->last().toStdString();

    // The program goes on: a sound paper still opens.
    showPhase("审计报告");
    wizard.jd_treeview()->setCurrentItem(node("调整分录草稿", "SHEET1"));
    wizard.zshowewp();
    EXPECT_EQ(excel.count(), 1);
}

// The paper the parent test names, opened through the wizard as a user's
// click opens it, in a process whose address space the parent limits. It
// says what became of it on its output; a sound paper opens after it.
TEST_F(WizardTest, ChildOpensThePaperItsParentNames)
{
    // The path arrives in the environment. An ordinary run of the suite has none and skips, so
    // this body runs just as a child.
    const QString given = qEnvironmentVariable("AD_WIZARD_CHILD_PAPER");
    if (given.isEmpty())
        GTEST_SKIP() << "run by CraftedPapersWithin2GBEndInAMessageOrOpen";
    // The extension decides which of the fixture's papers is replaced: a .docx the Word detail,
    // anything else the workbook.
    const bool document = given.endsWith(".docx");
    const QString target = document ? place("会计报表").file("货币资金", WordDetail, "说明")
                                    : place("会计报表").file("货币资金", ExcelBook);
    // QFile::copy does not overwrite, so the fixture's own file has to go first.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(given, target));
    wizard.sjjdqs();
    showPhase("会计报表");
    wizard.jd_treeview()->setCurrentItem(node("货币资金", document ? "说明" : "A1"));
    wizard.zshowewp();
    // The lines written from here on are what the parent searches for: OPENED, MESSAGE with the
    // dialog's text, and SOUND PAPER OPENED.
    QTextStream out(stdout);
    if (excel.count() + word.count() > 0)
        out << "OPENED\n";
    for (const auto &shown : dialogs->shown)
        out << "MESSAGE " << shown.text << "\n";
    showPhase("审计报告");
    wizard.jd_treeview()->setCurrentItem(node("调整分录草稿", "SHEET1"));
    // A crafted paper that did open still counts, so the sound one is recognised by the count
    // rising by one, from 0 to 1 or from 1 to 2.
    const int before = excel.count();
    wizard.zshowewp();
    if (excel.count() == before + 1)
        out << "SOUND PAPER OPENED\n";
}

TEST_F(WizardTest, CraftedPapersWithin2GBEndInAMessageOrOpen)
{
    QTemporaryDir files;
    // A child of this test program under a shell's limit of 2 GB of address
    // space; this process is not limited.
    // A minute only guards against a hang; under 1 GB it stays.
    auto openInChild = [&](const QString &path) {
        // The child inherits the environment. The variable is removed right after the run, so that
        // it does not reach a later child.
        qputenv("AD_WIZARD_CHILD_PAPER", path.toUtf8());
        const testkit::BoundedRun r = testkit::runBounded(
            QCoreApplication::applicationFilePath(), {"--gtest_filter=WizardTest.ChildOpensThePaperItsParentNames"},
            2000, 60);
        qunsetenv("AD_WIZARD_CHILD_PAPER");
        // False would mean the child was stopped for taking too long; the exit code is checked
        // apart from that.
        EXPECT_TRUE(r.ended);
        EXPECT_LT(r.peakMegabytes, testkit::residentBound(1000));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out;
    };
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        SCOPED_TRACE(c.name);
        const QString out = openInChild(c.write(files.filePath(QString::fromUtf8(c.name))));
        // Taken from this process's project for its file name alone, which the message is checked
        // against.
        const QString target = c.isDocument() ? place("会计报表").file("货币资金", WordDetail, "说明")
                                              : place("会计报表").file("货币资金", ExcelBook);
        if (c.opens) {
            // The line break in front matters: "SOUND PAPER OPENED" also ends in OPENED, but with
            // a blank before it, so it cannot pass for the crafted paper.
            EXPECT_TRUE(out.contains("\nOPENED\n")) << out.toStdString();
            EXPECT_FALSE(out.contains("MESSAGE")) << out.toStdString();
            EXPECT_TRUE(out.contains("SOUND PAPER OPENED")) << out.toStdString();
            continue;
        }
        EXPECT_FALSE(out.contains("\nOPENED\n")) << out.toStdString();
        // The child's project lies in a folder of its own: the paper's name is the same.
        const QRegularExpression message(QStringLiteral("MESSAGE 文件“[^”]*/%1”")
                                             .arg(QRegularExpression::escape(QFileInfo(target).fileName())));
        // The pattern lets the folder vary up to the last slash but not past the closing quote,
        // and the file name is escaped so that its dot stands for a dot.
        EXPECT_TRUE(out.contains(message)) << out.toStdString();
        // Besides naming the file, the message has to carry the reason the crafted file was made
        // to cause.
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.says))) << out.toStdString();
        EXPECT_TRUE(out.contains("SOUND PAPER OPENED")) << out.toStdString();
    }
    // A real paper of 50,000 rows by 20 columns opens within the same limit.
    const QString real = testkit::writeRealPaper(files.filePath("明细.xlsx"), "A1");
    // Shows that the limits which stop crafted files leave room for a large ordinary one.
    const QString out = openInChild(real);
    EXPECT_TRUE(out.contains("\nOPENED\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("MESSAGE")) << out.toStdString();
    EXPECT_TRUE(out.contains("SOUND PAPER OPENED")) << out.toStdString();
}

TEST_F(WizardTest, AReadOnlyPaperOpensReadOnlyAndKeepsItsAttribute)
{
    wizard.sjjdqs();
    showPhase("会计报表");
    const QString file = place("会计报表").file("货币资金", ExcelBook);
    // Takes the write permission away before the paper is opened.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    int found = 0;
    // With an empty sheet name the book itself is looked for.
    wizard.findtree("货币资金", {}, found);
    ASSERT_EQ(excel.count(), 1);
    EXPECT_TRUE(excel.window(excel.item(1))->windowTitle().endsWith("[只读]"));
    // Opening must not quietly make the file writable.
    EXPECT_FALSE(QFileInfo(file).permissions() & QFileDevice::WriteOwner);
    // With a change waiting, save has to report failure instead of replacing the file.
    excel.item(1)->sheet(0)->setText(1, 1, "x");
    EXPECT_FALSE(excel.save(excel.item(1)));
    // Writable again before the temporary folder is cleared away.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(WizardTest, DeletingKeepsFilesAndIndexRowsConsistent)
{
    const QString phase = "会计报表";
    PaperDeleter deleter(*project, place(phase), excel);
    // Reads the book anew from the database, so that each deletion starts from the sheets left by
    // the one before. An unknown name gives an empty entry.
    auto entry = [&](const QString &book) {
        for (const BookEntry &b : phasePapers(*project, phase))
            if (b.book == book)
                return b;
        return BookEntry{};
    };
    const QString workbook = place(phase).file("货币资金", ExcelBook);

    // One worksheet of several leaves the workbook without it.
    DeleteResult r = deleter.deleteSheet(entry("货币资金"), "A2");
    EXPECT_TRUE(r.removed);
    EXPECT_FALSE(r.bookRemoved);
    // Three rows less A2: A1 and the Word paper 说明 remain.
    EXPECT_EQ(rows("zsjk2", phase, "货币资金"), 2);
    {
        // Opened from disk, so the check covers what was saved and not a copy in memory. The block
        // closes the workbook before the next deletion.
        auto wb = office::Workbook::open(workbook);
        EXPECT_EQ(wb->sheetCount(), 1);
        EXPECT_EQ(wb->sheet(0)->name(), "A1");
    }
    // The workbook's last worksheet while a Word paper remains: refused,
    // nothing changes.
    r = deleter.deleteSheet(entry("货币资金"), "A1");
    // A workbook needs a worksheet and the book still has 说明, so neither the sheet nor the book
    // can go.
    EXPECT_FALSE(r.removed);
    EXPECT_TRUE(r.message.contains("仅有的一张工作表"));
    EXPECT_EQ(rows("zsjk2", phase, "货币资金"), 2);
    EXPECT_TRUE(QFileInfo::exists(workbook));

    // A file that cannot be removed keeps its row and its book's row.
    const QString note = place(phase).file("货币资金", WordDetail, "说明");
    QFile::remove(note);
    // A folder with something in it under the paper's name stands in for a file that cannot be
    // removed, since removing a file fails on it.
    QDir().mkpath(note + "/inside");
    r = deleter.deleteBook(entry("货币资金"));
    // The deletion stops halfway: the workbook and the row of A1 are gone, while 说明 and the book's
    // row stay, so the index still names what lies on disk.
    EXPECT_FALSE(r.removed);
    EXPECT_TRUE(r.message.contains("无法删除"));
    EXPECT_FALSE(QFileInfo::exists(workbook));
    EXPECT_EQ(rows("zsjk1", phase, "货币资金"), 1);
    EXPECT_EQ(rows("zsjk2", phase, "货币资金"), 1); // only 说明
    // Removed with its contents; the steps after this work on another phase.
    QDir(note).removeRecursively();

    // The only worksheet of a book takes the whole book with it.
    PaperDeleter report(*project, place("审计报告"), excel);
    BookEntry draft = phasePapers(*project, "审计报告").first();
    // SHEET1 is the book's sole entry, so bookRemoved is expected instead of the refusal above.
    r = report.deleteSheet(draft, "SHEET1");
    EXPECT_TRUE(r.bookRemoved);
    EXPECT_EQ(rows("zsjk1", "审计报告", "调整分录草稿"), 0);
    EXPECT_EQ(rows("zsjk2", "审计报告", "调整分录草稿"), 0);
    EXPECT_FALSE(QFileInfo::exists(place("审计报告").file("调整分录草稿", ExcelBook)));
}

TEST_F(WizardTest, VerificationTablesGoWithTheirEntriesOnly)
{
    const QString phase = "会计报表";
    addBook(phase, "现金查证", VerificationTable, {{"库存", VerificationTable}});
    // Six rows in all, three in either table: for the sheet 库存, for "@", which stands for the book
    // itself, and for 其他, which the index does not list.
    for (const char *sheet : {"库存", "@", "其他"})
        for (const char *table : {"zhtml12", "zhtml13"})
            project->execute(QStringLiteral("INSERT INTO %1 (sjjd, sjx, sjxx) VALUES (?1, ?2, ?3)").arg(table),
                             {phase, "现金查证", QString::fromUtf8(sheet)});
    // An empty file is enough here, because the test deletes it without reading it. The temporary
    // QFile closes it at the end of the statement.
    QFile(place(phase).file("现金查证", VerificationTable, "库存")).open(QIODevice::WriteOnly);
    PaperDeleter deleter(*project, place(phase), excel);
    BookEntry book = phasePapers(*project, phase).last();
    ASSERT_EQ(book.book, "现金查证");

    DeleteResult r = deleter.deleteBook(book);
    // A book of verification tables is refused as long as it has entries under it; they have to be
    // deleted one by one first.
    EXPECT_FALSE(r.removed);
    EXPECT_EQ(r.message, "请先删除下一级底稿!");

    r = deleter.deleteSheet(book, "库存");
    EXPECT_TRUE(r.removed);
    EXPECT_FALSE(QFileInfo::exists(place(phase).file("现金查证", VerificationTable, "库存")));
    // The rows of 库存 go with the sheet; the two left in zhtml13 are those of "@" and 其他.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zhtml12 WHERE sjxx = '库存'").toInt(), 0);
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zhtml13").toInt(), 2);
}

TEST_F(WizardTest, DeleteCommandAsksWithTheBlanksAroundTheName)
{
    wizard.sjjdqs();
    showPhase("会计报表");
    wizard.jd_treeview()->setCurrentItem(node("货币资金", "A2"));
    // Queued before the command runs, since N2Click asks at once. After a No the node must still
    // be there.
    dialogs->answer(ui::Dialogs::Answer::No);
    wizard.N2Click();
    EXPECT_EQ(dialogs->last(), "是否要删除 货币资金-A2 底稿？");
    EXPECT_TRUE(node("货币资金", "A2"));

    wizard.jd_treeview()->setCurrentItem(node("货币资金"));
    dialogs->answer(ui::Dialogs::Answer::Yes);
    wizard.N2Click();
    // Index 1 is the second question; index 0 holds the one about the sheet that was answered No.
    EXPECT_EQ(dialogs->shown[1].text, "是否要删除 货币资金及其以下底稿 底稿？");
    // 货币资金 was the one book of this phase, so the tree ends empty.
    EXPECT_EQ(wizard.jd_treeview()->topLevelItemCount(), 0);
    EXPECT_EQ(rows("zsjk1", "会计报表", "货币资金"), 0);
}

TEST_F(WizardTest, ActivePaperLeadsTheWizardBackToItsNode)
{
    wizard.sjjdqs();
    showPhase("会计报表");
    const QString stem = place("审计报告").stem("调整分录草稿", ExcelBook);
    // Takes the path without its extension, as the window titles do.
    ASSERT_EQ(wizard.execlopenfile(stem), 1);
    excel.activate(excel.item(1));

    QString phase, book, sheet;
    // The wizard stands on 会计报表 while the workbook belongs to 审计报告, so the call has to switch the
    // phase and then select the node.
    wizard.zgetactivebooknamesheetname(phase, book, sheet);
    EXPECT_EQ(phase, "审计报告");
    EXPECT_EQ(book, "调整分录草稿");
    EXPECT_EQ(sheet, "SHEET1");
    EXPECT_EQ(wizard.currentPhase(), "审计报告");
    ASSERT_TRUE(wizard.jd_treeview()->currentItem());
    EXPECT_EQ(wizard.jd_treeview()->currentItem()->text(0), "SHEET1");

    // A workbook of no project leaves everything as it is.
    office::Workbook *other = excel.add(dir.path() + "/other.xlsx");
    // The title lacks the project's folder and key, so it cannot be split into phase and book.
    other->setTitle(dir.path() + "/other");
    excel.activate(other);
    showPhase("会计报表");
    wizard.zgetactivebooknamesheetname(phase, book, sheet);
    // The strings still held the earlier paper; they have to be emptied even though nothing was
    // found.
    EXPECT_TRUE(phase.isEmpty() && book.isEmpty() && sheet.isEmpty());
    EXPECT_EQ(wizard.currentPhase(), "会计报表");

    // No group has this caption, so -1 comes back and the first phase is opened in its place.
    EXPECT_EQ(wizard.byoutbar("无此阶段"), -1);
    EXPECT_EQ(wizard.currentPhase(), "审计准备");
}

TEST_F(WizardTest, SheetCopyAppendsTheSheetWithFormatsAndComments)
{
    const QString src = place("审计报告").stem("调整分录草稿", ExcelBook);
    const QString dst = place("会计报表").stem("货币资金", ExcelBook);
    {
        // Prepared in a block of its own, so that the source is saved and closed before sheetcopy
        // opens it.
        auto wb = office::Workbook::open(src + ".xlsx");
        office::Worksheet *ws = wb->sheet("SHEET1");
        ws->setNumber(2, 2, 1234.5);
        ws->setBold(office::CellRange{{2, 2}, {2, 2}}, true);
        ws->setComment(2, 2, "---调整分录---");
        wb->save();
    }
    wizard.sheetcopy(src, dst, "SHEET1");
    // Workbooks opened for the copying must be closed again.
    EXPECT_EQ(excel.count(), 0);
    auto wb = office::Workbook::open(dst + ".xlsx");
    ASSERT_EQ(wb->sheetCount(), 3);
    // Sheets count from 0 here: A1 and A2 keep 0 and 1, and the copy is appended as 2.
    office::Worksheet *copy = wb->sheet(2);
    EXPECT_EQ(copy->value(2, 2).number, 1234.5);
    EXPECT_TRUE(copy->style(2, 2).bold);
    ASSERT_TRUE(copy->comment(2, 2));
    EXPECT_EQ(copy->comment(2, 2)->text, "---调整分录---");

    // A destination that does not exist must leave no source workbook open behind it.
    wizard.sheetcopy(src, dir.path() + "/missing", "SHEET1"); // nothing to copy into
    EXPECT_EQ(excel.count(), 0);
}

TEST_F(WizardTest, MonthListLeavesOutImportedAndInheritedMonths)
{
    wizard.yfini();
    // Without the flzyf table the list is simply empty and the call returns.
    EXPECT_TRUE(app::state().months.isEmpty()); // no ledger yet
    project->exec("CREATE TABLE flzyf (yf TEXT)");
    // Stored out of order and mixed with one imported and one inherited entry, so the check covers
    // both the filtering and the sorting.
    for (const char *m : {"2024.02", "2024.01导入", "2024.01", "上年继承"})
        project->execute("INSERT INTO flzyf (yf) VALUES (?1)", {QString::fromUtf8(m)});
    wizard.yfini();
    EXPECT_EQ(app::state().months, (QStringList{"2024.01", "2024.02"}));
    // The first month becomes the current one as soon as there is a month at all.
    EXPECT_EQ(app::state().currentMonth, 0);
}

TEST(AuditReference, SearchesFindAnchorsWithBoundWords)
{
    testkit::TempInstall install;
    // No fixture here, so the test saves the state itself and puts it back in its last line.
    app::AppState saved = app::state();
    app::state().sourcepath = install.sourcePath();
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    Tfrm_mhxm wizard;
    wizard.systemDatabase = [&]() -> db::Database & { return *system; };

    struct Case {
        const char *text;
        const char *anchor;
    };
    // A1货币资金 finds its anchor behind the paper number, and A9货币测试 finds the same one although the
    // names agree just in part. Z1 has no name after the number, and the quote in B2存'货 is plain
    // text that matches no row.
    for (const Case &c : {Case{"A1货币资金", "货币资金"}, Case{"A9货币测试", "货币资金"}, Case{"Z1", ""},
                          Case{"B2存'货", ""}})
        EXPECT_EQ(QUrl(wizard.tipsAddress(QString::fromUtf8(c.text))).fragment(), QString::fromUtf8(c.anchor))
            << c.text;
    EXPECT_EQ(QUrl(wizard.lawsAddress("审计法")).fragment(), "中华人民共和国审计法");
    // Bound as a value, the quotes cannot change the query, so the text is merely a name that does
    // not exist.
    EXPECT_EQ(QUrl(wizard.lawsAddress("x' OR '1'='1")).fragment(), "");
    // A percent sign must not act as a wildcard, or it would match the first law in the table.
    EXPECT_EQ(QUrl(wizard.lawsAddress("%")).fragment(), "");
    // Without a name the laws page itself is still addressed, with no anchor.
    EXPECT_TRUE(QUrl(wizard.lawsAddress("")).toLocalFile().endsWith("审计法规技巧/index2.htm"));

    // The viewer shows the page at the anchor.
    auto *viewer = qobject_cast<Txqtlxf *>(wizard.showInViewer(wizard.tipsAddress("存货")));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->mode(), Txqtlxf::Mode::Html);
    EXPECT_TRUE(viewer->browser()->toPlainText().contains("监盘"));
    // Deleted by hand, as no TearDown closes viewers for this test.
    delete viewer;

    // A second run keeps what the auditor changed.
    const QString page = install.sourcePath() + "审计法规技巧/index1.htm";
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Stands for a page the auditor has rewritten.
    f.write("mine");
    f.close();
    // Leaves the table with a row missing but not empty, so the second installation must not bring
    // the row back.
    system->execute("DELETE FROM xtemp WHERE a1 = '费用'");
    QStringList created;
    installAuditReference(install.root(), *system, created);
    EXPECT_TRUE(created.isEmpty());
    QFile g(page);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), "mine");
    app::state() = saved;
}

} // namespace

namespace {

TEST_F(WizardTest, ViewerPapersShowByKindAndOfficeFilesGoToTheDesktop)
{
    const QString phase = "审计准备";
    addBook(phase, "现场照片", papers::PaperKind::JpgBook, {{"门店", papers::PaperKind::JpgDetail}});
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is given explicitly and does not depend on the extension of the path.
    ASSERT_TRUE(image.save(place(phase).file("现场照片", papers::PaperKind::JpgDetail, "门店"), "JPG"));
    addBook(phase, "章程", papers::PaperKind::HtmlBook, {});
    QFile html(place(phase).file("章程", papers::PaperKind::HtmlBook));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body><p>公司章程全文</p></body></html>");
    html.close();
    addBook(phase, "询证函", papers::PaperKind::WpsBook, {});
    // Creates an empty file: the opener below takes the path without reading it.
    QFile(place(phase).file("询证函", papers::PaperKind::WpsBook)).open(QIODevice::WriteOnly);

    QStringList handedOver;
    // The opener is shared by the whole program and the replacement refers to a local list, so the
    // old one has to be put back before the test ends.
    auto previous = office::DocumentWindow::externalOpener();
    office::DocumentWindow::externalOpener() = [&](const QString &path) {
        handedOver << path;
        return true;
    };
    wizard.sjjdqs();
    showPhase(phase);

    wizard.jd_treeview()->setCurrentItem(node("现场照片", "门店"));
    wizard.zshowewp();
    auto *picture = qobject_cast<Txqtlxf *>(
        wizard.findawindow(place(phase).file("现场照片", papers::PaperKind::JpgDetail, "门店"), "Txqtlxf"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->mode(), Txqtlxf::Mode::Picture);
    // The width of the image drawn above, which proves that the picture was decoded and not just
    // that a viewer opened.
    EXPECT_EQ(picture->picture()->pixmap().width(), 40);

    wizard.jd_treeview()->setCurrentItem(node("章程"));
    wizard.zshowewp();
    auto *page = qobject_cast<Txqtlxf *>(wizard.findawindow(place(phase).file("章程", papers::PaperKind::HtmlBook), "Txqtlxf"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->browser()->toPlainText().contains("公司章程全文"));

    wizard.jd_treeview()->setCurrentItem(node("询证函"));
    wizard.zshowewp();
    // A WPS paper goes to the desktop's own program, once and with its full path.
    EXPECT_EQ(handedOver, QStringList{place(phase).file("询证函", papers::PaperKind::WpsBook)});
    office::DocumentWindow::externalOpener() = previous;
}

TEST_F(WizardTest, PaperWindowsFillTheScreenBesideTheWizard)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // The same fifth as placeAtLeft uses, 384 on a screen 1920 wide.
    const int w = app::WindowRegistry::roundHalfEven(screen.width() / 5.0);
    QWidget other;
    wizard.chuangkouweizhi(&wizard, &other);
    // Without a workspace bar on screen the top is the bar's own height, 106:
    // nothing lies under the bar (the bar's tests check it with a bar).
    const int top = 106;
    // QRect::bottom() is the last row inside, hence the + 1: with 1080 usable rows from 0 the
    // height is 1079 + 1 - 106 = 974. The two frames meet at x = w without a gap.
    const QRect left(0, top, w, avail.bottom() + 1 - top), right(w, top, screen.width() - w, avail.bottom() + 1 - top);
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::managerFrame(&wizard) == left && testkit::managerFrame(&other) == right; }, 60000))
        << testkit::managerFrame(&wizard).x() << "," << testkit::managerFrame(&wizard).y() << " "
        << testkit::managerFrame(&other).width();
    // The wizard is pinned, so a move has to be undone; the frame is polled because this too
    // happens with a delay.
    wizard.move(40, 300); // the wizard goes back where it is put
    EXPECT_TRUE(testkit::waitFor([&] { return testkit::managerFrame(&wizard).topLeft() == QPoint(0, top); }, 60000));
}

TEST_F(WizardTest, VerificationTableOpensOnceUnderItsKindAndClosesWhenDeleted)
{
    QMenu menu;
    app::WindowRegistry registry(&menu);
    // One foreign entry to begin with, so that the counts show the table being added to and taken
    // from a list that holds something else.
    registry.zaddwindows("查询结果", new QWidget, "查询结果");
    // A pointer to a local registry; the last line clears it before the registry goes out of
    // scope.
    app::shell().registry = &registry;
    const QString phase = "会计报表";
    addBook(phase, "现金查证", VerificationTable, {});
    QFile table(place(phase).file("现金查证", VerificationTable));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("<html><body>查证表</body></html>");
    table.close();
    wizard.sjjdqs();
    showPhase(phase);
    wizard.jd_treeview()->setCurrentItem(node("现金查证"));
    wizard.zshowewp();
    wizard.zshowewp();
    // The foreign entry and the table: the second zshowewp must find the first window instead of
    // adding another.
    ASSERT_EQ(registry.count(), 2);
    // The entry is named after the project, the kind and the book together.
    EXPECT_TRUE(registry.findmenuw(app::state().xmmcnd + "审计查账表-现金查证", "审计查账表", false));

    wizard.N2Click(); // the scripted dialogs answer Yes
    // Deleting the paper takes its window off the list and leaves the foreign entry in place.
    EXPECT_EQ(registry.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(place(phase).file("现金查证", VerificationTable)));
    app::shell().registry = nullptr;
}

} // namespace

// adtool wizard show on a project registered with the delivered papers,
// one Excel and one Word paper replaced by each crafted file in turn, under
// a shell's limit of 2 GB of address space: a message naming the file and
// exit 1, never a bare exception; the sound paper opens with exit 0.
TEST(WizardShow, CraftedPapersWithin2GBEndInAMessageNamingTheFile)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    const QString home = install.root();
    // The command prints the new project's key; trimmed removes the line end, so that the key can
    // serve as a file name.
    const QString key = testkit::adtool(home, {"project", "register", "--client", QStringLiteral("示例公司"), "--from",
                                               "20230101", "--to", "20231231", "--template", QStringLiteral("标准SQLite格式"),
                                               "--papers", QStringLiteral("通用审计底稿")})
                            .trimmed();
    auto project = db::Database::open(install.dataPath() + key + ".db");
    // Phase and name of the first book of the kind that has a name, or an empty list, which the
    // size checks below turn into a clear failure.
    auto paper = [&](int kind) {
        const QVector<QVariantList> rows = project->rows(
            "SELECT sjjdname, bookname FROM zsjk1 WHERE onlyone = ?1 AND LENGTH(bookname) > 0 ORDER BY rowid "
            "LIMIT 1",
            {kind});
        return rows.isEmpty() ? QStringList() : QStringList{rows[0][0].toString(), rows[0][1].toString()};
    };
    const QStringList excel = paper(ExcelBook), word = paper(WordBook);
    ASSERT_EQ(excel.size(), 2);
    ASSERT_EQ(word.size(), 2);
    const QString work = projectWorkFolder(home, key);
    QTemporaryDir dir;
    // A minute only guards against a hang; under 1 GB it stays.
    auto show = [&](const QStringList &which) {
        // Runs the command with a picture file as its last argument, under the same limits as the
        // child process above.
        const testkit::BoundedRun r = testkit::runAdtoolBounded(
            {"--home", home, "wizard", "show", key, which[0], which[1], dir.filePath("shot.png")}, 2000, 60);
        EXPECT_TRUE(r.ended);
        EXPECT_LT(r.peakMegabytes, testkit::residentBound(1000));
        return r;
    };
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        SCOPED_TRACE(c.name);
        // Crafted documents take the place of the Word paper and the others that of the Excel
        // paper.
        const QStringList which = c.isDocument() ? word : excel;
        const QString file =
            papers::projectFilePath(work, key, which[0], which[1], c.isDocument() ? WordBook : ExcelBook);
        // The file of the delivered paper, or of the round before, goes first; the index row
        // stays, so the command finds the paper as usual.
        QFile::remove(file);
        c.write(file);
        const testkit::BoundedRun r = show(which);
        if (c.opens) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(file))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // The name of a C++ exception type in the output would mean that an error got past the
        // handling.
        EXPECT_FALSE(r.err.contains("std::")) << r.err.toStdString();
    }
    // The sound paper of the same project opens.
    const QString file = papers::projectFilePath(work, key, excel[0], excel[1], ExcelBook);
    // The last crafted file may still lie here, so a new workbook takes its place.
    QFile::remove(file);
    office::Workbook::create(file, "A1")->save();
    const testkit::BoundedRun r = show(excel);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}
