// Page counts by LibreOffice: archive numbering, worksheet pages and the
// print document; and what the commands do when LibreOffice is missing.
#include "install/content.h"
#include "papers/batch_print.h"
#include "papers/paper_name.h"
#include "papers/project_archive.h"
#include "platform/office/document.h"
#include "platform/office/page_count.h"
#include "platform/office/workbook.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/office_servers.h"
#include "projects/paper_exchange_windows.h"
#include "projects/paper_selection.h"
#include "projects/project_registration.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace papers::PaperKind;

namespace {

// A project of the delivered paper set with only the selected papers: two
// worksheets of 货币资金 and the Word book 管理建议书.
class PageNumberingTest : public ::testing::Test {
protected:
    // Registers a project that holds three papers only, then works out the paths the tests need.
    // The selection has to be in the system database before the registration runs, because the
    // project is built from it.
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::writeSelection(*system, {{QStringLiteral("审计实施"), QStringLiteral("货币资金"), QStringLiteral("审定表")},
                                           {QStringLiteral("审计实施"), QStringLiteral("货币资金"), QStringLiteral("明细表")},
                                           {QStringLiteral("审计报告"), QStringLiteral("管理建议书"), QString()}});
        projects::ProjectRegistration reg(*system, install.root());
        key = reg.linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                          install::defaultPaperSetName()})
                  .key;
        // The selection is cleared once the project exists, so it does not carry over to a later
        // registration from the same system database.
        reg.clearSelection();
        project = db::Database::open(install.dataPath() + key + ".db");
        // The trailing slash matters: the tests append file names to this path directly, as in
        // workpath + "pldy.xlsx".
        workpath = install.workPath() + key + "/";
        book = papers::projectFilePath(workpath, key, QStringLiteral("审计实施"), QStringLiteral("货币资金"), ExcelBook);
        letter = papers::projectFilePath(workpath, key, QStringLiteral("审计报告"), QStringLiteral("管理建议书"), WordBook);
    }

    // What the working folder holds, file by file.
    QMap<QString, QByteArray> folderDigest() const
    {
        // Keyed by full path with a hash of the content, so comparing two results shows a file
        // that was added, removed, renamed or changed. The iterator does not go into subfolders.
        QMap<QString, QByteArray> d;
        QDirIterator it(workpath, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            d.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
        }
        return d;
    }

    // Declared first and so destroyed last, after the database pointers below have been released.
    testkit::TempInstall install;
    db::DatabasePtr system, project;
    QString key, workpath, book, letter;
};

TEST_F(PageNumberingTest, ArchiveNumbersSheetsThenTheWordBookAsLaidOut)
{
    if (office::officeProgram().isEmpty())
        GTEST_SKIP() << "未安装 LibreOffice（soffice），无法统计页数";
    {
        // the auditor writes the letter out to three pages
        auto doc = office::Document::open(letter);
        // Two page breaks give the letter three pages, which is where the expected 3+3 below comes
        // from.
        doc->appendPageBreak();
        doc->appendParagraph(QStringLiteral("二、内部控制方面的问题"));
        doc->appendPageBreak();
        doc->appendParagraph(QStringLiteral("三、会计核算方面的问题"));
        doc->save();
    }
    {
        // The scope above has ended by now, so the archiver opens the letter after the saved
        // document object is gone.
        papers::ProjectArchiver archiver(*project, workpath, key);
        const auto report = archiver.run();
        EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join('\n').toStdString();
        QStringList numbered;
        for (const auto &p : report.numbered)
            numbered << QStringLiteral("%1/%2:%3+%4").arg(p.book, p.sheet).arg(p.firstPage).arg(p.pages);
        // Each entry reads book/sheet:first page+page count. A Word book has no sheet, hence the
        // bare slash, and numbering runs on across books: 1, then 2, then 3 for the letter.
        EXPECT_EQ(numbered, (QStringList{QStringLiteral("货币资金/审定表:1+1"), QStringLiteral("货币资金/明细表:2+1"),
                                         QStringLiteral("管理建议书/:3+3")}));
        // The letter takes pages 3, 4 and 5, so the next free page is 6.
        EXPECT_EQ(report.nextPage, 6);

        // The report alone is not enough: the numbers must also have been written into the files,
        // so both are opened again from disk.
        auto wb = office::Workbook::open(book);
        EXPECT_EQ(wb->sheet(QStringLiteral("审定表"))->firstPageNumber(), 1);
        EXPECT_EQ(wb->sheet(QStringLiteral("明细表"))->firstPageNumber(), 2);
        EXPECT_EQ(wb->sheet(QStringLiteral("明细表"))->footer().centre, QStringLiteral("第 &P 页"));
        auto doc = office::Document::open(letter);
        EXPECT_EQ(doc->pageNumberStart(0), 3);
        EXPECT_TRUE(doc->footerHasPageNumber(doc->sectionCount() - 1));
    }
}

TEST_F(PageNumberingTest, ASheetTwoPagesAcrossAndThreeDownCountsSix)
{
    if (office::officeProgram().isEmpty())
        GTEST_SKIP() << "未安装 LibreOffice（soffice），无法统计页数";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("宽表.xlsx"));
    {
        auto wb = office::Workbook::create(file, QStringLiteral("宽表"));
        office::Worksheet *ws = wb->sheet(0);
        // Two columns this wide do not fit side by side on one page, and 130 rows run over three
        // pages: 2 across times 3 down is 6.
        ws->setColumnWidth(1, 70);
        ws->setColumnWidth(2, 70);
        for (int r = 1; r <= 130; ++r) {
            ws->setText(r, 1, QStringLiteral("第%1行").arg(r));
            // The second column needs text on the rows as well, so that the right-hand pages have
            // something to print.
            ws->setText(r, 2, QStringLiteral("右半"));
        }
        // A second, single-page sheet shows that pages are counted for each sheet and not for the
        // whole workbook.
        wb->addSheet(QStringLiteral("一页"))->setText(1, 1, QStringLiteral("一页"));
        wb->save();
    }
    QString reason;
    const auto pages = papers::worksheetPages(file, &reason);
    EXPECT_EQ(pages.value(QStringLiteral("宽表")), 6) << reason.toStdString();
    EXPECT_EQ(pages.value(QStringLiteral("一页")), 1);
}

TEST_F(PageNumberingTest, PrintDocumentHasThePagesOfItsParts)
{
    if (office::officeProgram().isEmpty())
        GTEST_SKIP() << "未安装 LibreOffice（soffice），无法生成 PDF";
    QTemporaryDir pdfs;
    // An entry is phase/book/sheet for a worksheet and phase/book for a Word book. The tool works
    // on the same temporary installation as the fixture.
    const auto run = testkit::runAdtool({"--home", install.root(), "print", "--project", key, "--entry",
                                         QStringLiteral("审计实施/货币资金/审定表"), "--entry",
                                         QStringLiteral("审计报告/管理建议书"), "--pdf", pdfs.path()});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QString docPdf = pdfs.filePath("pldy.docx.pdf");
    const QString bookPdf = pdfs.filePath("pldy.xlsx.pdf");
    ASSERT_TRUE(QFile::exists(docPdf));
    ASSERT_TRUE(QFile::exists(bookPdf));
    // the sheet and the directory
    EXPECT_EQ(office::pdfPageCount(bookPdf), 2);
    // The letter is also counted by itself, so the test holds however many pages it has: putting
    // it into the print document must neither add nor drop one.
    const auto parts = office::countPagesMany({letter});
    EXPECT_EQ(office::pdfPageCount(docPdf), parts.value(letter));
}

TEST_F(PageNumberingTest, WithoutLibreOfficeArchiveRefusesAndPrintSaysSo)
{
    const QByteArray path = qgetenv("PATH");
    // With this PATH the soffice program is not found; the assertion below confirms it before
    // anything else is tested.
    qputenv("PATH", QByteArray("/nonexistent"));
    // The destructor puts PATH back even when an ASSERT leaves the test early. Otherwise later
    // tests in this process would also run without LibreOffice.
    struct Restore {
        QByteArray path;
        ~Restore() { qputenv("PATH", path); }
    } restore{path};
    ASSERT_TRUE(office::officeProgram().isEmpty());

    const auto before = folderDigest();
    papers::ProjectArchiver archiver(*project, workpath, key);
    EXPECT_THROW(archiver.run(), papers::PaperError);
    EXPECT_EQ(folderDigest(), before);

    testkit::ScriptedDialogsGuard dialogs;
    projects::Txxmgdf archive(*system, install.root());
    // No project is chosen yet, and that message comes before the one about LibreOffice.
    archive.Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择相应的项目！"));
    // The period joins year and month of both dates: 20230101 and 20231231 give 202301202312.
    archive.chooseProject(QStringLiteral("示例公司"), "202301202312");
    archive.Button1Click();
    EXPECT_TRUE(dialogs->said(QStringLiteral("未安装 LibreOffice，无法统计底稿页数，项目归档不能进行。")));
    EXPECT_EQ(folderDigest(), before);

    // the print files are still built; printing says why it cannot
    projects::Txdyf print(*system, install.root());
    print.chooseProject(QStringLiteral("示例公司"), "202301202312");
    QTreeWidgetItem *cash = print.tree()->topLevelItem(0);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->text(0), QStringLiteral("货币资金"));
    // never expanded: nothing to add
    print.dropNode(cash);
    EXPECT_EQ(print.list()->topLevelItemCount(), 0);
    // Once the node is expanded the same call adds two entries, one for each selected sheet of the
    // workbook.
    cash->setExpanded(true);
    print.dropNode(cash);
    EXPECT_EQ(print.list()->topLevelItemCount(), 2);
    ASSERT_TRUE(print.xpldy());
    EXPECT_TRUE(QFile::exists(workpath + "pldy.xlsx"));
    // Earlier messages are dropped, so last() below can only come from printFiles().
    dialogs->shown.clear();
    print.printFiles();
    EXPECT_EQ(dialogs->last(), QStringLiteral("未安装 LibreOffice，无法打印"));
    // the shared applications outlive the test's widgets: let them go now
    projects::sharedAppbook().closeAll(office::Appbook::CloseMode::Discard);
    projects::sharedAppword().quit(office::Appword::SaveOption::DoNotSave);
}

TEST_F(PageNumberingTest, HeaderDialogAsksFirstAndChangesOpenPapersInTheirWindows)
{
    testkit::ScriptedDialogsGuard dialogs;
    const auto before = folderDigest();
    projects::Tzsetymygf1 dialog(workpath);
    // Field 4 ends up as the centre footer, as the checks further down show.
    dialog.field(4)->setPlainText(QStringLiteral("第&P页"));
    // The answer is queued before the click, because the question is asked inside Button1Click.
    // After No, that question is the only dialog shown.
    dialogs->answer(ui::Dialogs::Answer::No);
    dialog.Button1Click();
    EXPECT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(folderDigest(), before);

    // the auditor has the workbook open with a change not yet saved
    office::Appbook &excel = projects::sharedAppbook();
    const int pos = excel.open(book);
    ASSERT_GT(pos, 0);
    // This text exists only in the open workbook, not on disk. Sheets count from 0 here, rows and
    // columns from 1.
    excel.item(pos)->sheet(0)->setText(30, 1, QStringLiteral("未保存的修改"));
    dialogs->answer(ui::Dialogs::Answer::Yes);
    dialog.Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("完成"));
    EXPECT_EQ(excel.item(pos)->sheet(0)->footer().centre, QStringLiteral("第&P页"));
    // Reading the file again shows that the open copy was changed and saved: the new footer and
    // the pending edit are both there. A change made to the file alone would have lost the edit.
    auto saved = office::Workbook::open(book);
    EXPECT_EQ(saved->sheet(0)->footer().centre, QStringLiteral("第&P页"));
    EXPECT_EQ(saved->sheet(0)->value(30, 1).toString(), QStringLiteral("未保存的修改"));
    EXPECT_EQ(office::Document::open(letter)->headerText(0), QString());
    excel.closeAll(office::Appbook::CloseMode::Discard);
}

} // namespace
