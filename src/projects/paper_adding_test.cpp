/*
 * Tests how papers enter and leave a project, always against a fresh temporary installation with
 * one registered project. An operation is judged by the index tables zsjk1 (books) and zsjk2
 * (sheets) together with the files in the working folder, since the two have to agree. The tests
 * of refusals take a snapshot of rows, file names or digests, run the calls that must fail, and
 * compare again. TemplateDropTest reuses the fixture for papers dropped from a template set, and
 * the closing test covers the form with the project's basic facts.
 */
#include "install/content.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/document.h"
#include "platform/office/page_count.h"
#include "platform/office/workbook.h"
#include "projects/apply_template_set.h"
#include "projects/project_info.h"
#include "projects/project_info_form.h"
#include "projects/project_registration.h"
#include "projects/template_drop.h"
#include "projects/wizard_papers.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace ad;
using papers::AddedPaper;
using papers::PaperAdder;
using papers::PaperError;
using namespace papers::PaperKind;

namespace {

// Empty when the file cannot be opened. A real SHA-1 digest has 20 bytes, so a missing file never
// equals a readable one.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Names come in workbook order, so a comparison also shows where a new sheet was put.
QStringList sheetNames(const QString &workbook)
{
    QStringList out;
    auto wb = office::Workbook::open(workbook);
    for (int i = 0; i < wb->sheetCount(); ++i)
        out << wb->sheet(i)->name();
    return out;
}

// The sample project registered with the shipped template set, as an
// auditor registers it; the wizard's phase is 审计实施 unless a test says.
class PaperAddingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        // The returned key names both the database file and the working folder. It joins the
        // client name with year and month of the two dates: 示例公司, 202301 and 202312.
        key = reg.linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                          install::defaultPaperSetName()})
                  .key;
        // Asserted because the paths below are built from the key.
        ASSERT_EQ(key, QStringLiteral("示例公司202301202312"));
        project = db::Database::open(install.dataPath() + key + ".db");
    }

    papers::PaperSite site(const QString &phase = QStringLiteral("审计实施")) const
    {
        return {install.workPath() + key + "/", key, phase, install.sourcePath()};
    }
    // Full path of a paper's file. An empty detail stands for the book itself, a name for a paper
    // below it.
    QString file(const QString &book, int kind, const QString &detail = {},
                 const QString &phase = QStringLiteral("审计实施")) const
    {
        return site(phase).file(book, kind, detail);
    }
    // Book rows as "book:bookbh:kind", sheet rows as "book/sheet:sheetbh:kind".
    QStringList index(const QString &phase = QStringLiteral("审计实施")) const
    {
        QStringList out;
        // Rows without a book name are left out. Both queries are ordered, so two results can be
        // compared as whole lists.
        for (const auto &r : project->rows("SELECT bookname, bookbh, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                           "AND LENGTH(bookname) > 0 ORDER BY bookbh, bookname",
                                           {phase}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
        for (const auto &r : project->rows("SELECT bookname, sheetname, sheetbh, sheetlx FROM zsjk2 "
                                           "WHERE sjjdname = ?1 ORDER BY bookname, sheetbh",
                                           {phase}))
            out << QStringLiteral("%1/%2:%3:%4").arg(r[0].toString(), r[1].toString()).arg(r[2].toInt()).arg(r[3].toInt());
        return out;
    }
    // Gives 0 for a phase without rows, so the next number there would be 1.
    int maxBookNumber(const QString &phase) const
    {
        int m = 0;
        for (const auto &r : project->rows("SELECT bookbh FROM zsjk1 WHERE sjjdname = ?1", {phase}))
            m = std::max(m, r[0].toInt());
        return m;
    }
    // Sorted by name, so that two listings compare equal when the folder holds the same files.
    QStringList workFiles() const { return QDir(install.workPath() + key).entryList(QDir::Files, QDir::Name); }
    // Returns the message of a refusal, or an empty string when the call went through. Only
    // PaperError is caught; a database error leaves the helper and fails the test.
    QString refusal(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const PaperError &e) {
            return e.message();
        }
        return {};
    }

    // Declared first and so destroyed last, after both database pointers.
    testkit::TempInstall install;
    db::DatabasePtr system;
    db::DatabasePtr project;
    QString key;
};

TEST_F(PaperAddingTest, WorksheetsJoinTheirWorkbookUpperCasedAndNumberedAfterTheLast)
{
    PaperAdder adder(*project, site());
    const QString workbook = file(QStringLiteral("货币资金"), ExcelBook);
    const QStringList before = sheetNames(workbook);
    // The numbers expected below rest on these three sheets: the first added sheet becomes 4, the
    // second 5.
    ASSERT_EQ(before.size(), 3);

    AddedPaper a = adder.addWorksheet(QStringLiteral("货币资金"), "abc");
    // The name is stored in upper case, which is also why both abc and ABC are refused as
    // duplicates further down.
    EXPECT_EQ(a.sheet, "ABC");
    EXPECT_TRUE(index().contains(QStringLiteral("货币资金/ABC:4:4")));
    adder.addWorksheet(QStringLiteral("货币资金"), QStringLiteral("现金"));
    EXPECT_TRUE(index().contains(QStringLiteral("货币资金/现金:5:4")));
    EXPECT_EQ(sheetNames(workbook), before + (QStringList{"ABC", QStringLiteral("现金")}));

    // Refusals change neither the index nor the workbook.
    const QStringList rows = index();
    const QByteArray bytes = digest(workbook);
    // Each name is paired with a part of the message it must cause. The last name has 32
    // characters, one more than the limit of 31 that the message mentions.
    const struct {
        const char *name;
        const char *message;
    } refused[] = {
        {"abc", "名称重名"},
        {"ABC", "名称重名"},
        {"a/b", "/"},
        {"12345678901234567890123456789012", "31"},
    };
    for (const auto &r : refused) {
        const QString msg = refusal([&] { adder.addWorksheet(QStringLiteral("货币资金"), QString::fromUtf8(r.name)); });
        EXPECT_TRUE(msg.contains(QString::fromUtf8(r.message))) << r.name << ": " << msg.toStdString();
    }
    EXPECT_EQ(index(), rows);
    // The digest shows that the workbook was not even rewritten, which a comparison of sheet names
    // would miss.
    EXPECT_EQ(digest(workbook), bytes);
}

TEST_F(PaperAddingTest, AWorkbookThatCannotBeOpenedIsReportedNotReplaced)
{
    const QString workbook = file(QStringLiteral("货币资金"), ExcelBook);
    {
        QFile f(workbook);
        // Truncating first leaves a file that holds only this word and is no workbook at all.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("damaged");
    }
    PaperAdder adder(*project, site());
    const QStringList rows = index();
    // The refusal must come before the index row is written, or at least leave none behind, as the
    // next check shows.
    EXPECT_FALSE(refusal([&] { adder.addWorksheet(QStringLiteral("货币资金"), "X1"); }).isEmpty());
    EXPECT_EQ(index(), rows);
    QFile f(workbook);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("damaged"));
}

TEST_F(PaperAddingTest, NewBlankPapersGetTheirKindNumberAndFile)
{
    PaperAdder adder(*project, site());
    // Taken before anything is added: a new book gets the highest number of its phase plus one, so
    // 函证 receives next and 合同 next + 1.
    const int next = maxBookNumber(QStringLiteral("审计实施")) + 1;

    adder.addWorkbook(QStringLiteral("函证"), QStringLiteral("银行"));
    EXPECT_TRUE(index().contains(QStringLiteral("函证:%1:1").arg(next)));
    EXPECT_TRUE(index().contains(QStringLiteral("函证/银行:1:4")));
    EXPECT_EQ(sheetNames(file(QStringLiteral("函证"), ExcelBook)), QStringList{QStringLiteral("银行")});

    adder.addWord(QStringLiteral("合同"));
    // The second argument puts the paper below an existing Word book. It becomes detail 1 of that
    // book with kind 3 and uses up no book number.
    adder.addWord(QStringLiteral("借款"), QStringLiteral("合同"));
    EXPECT_TRUE(index().contains(QStringLiteral("合同:%1:2").arg(next + 1)));
    EXPECT_TRUE(index().contains(QStringLiteral("合同/借款:1:3")));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("合同"), WordBook)));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("合同"), WordDetail, QStringLiteral("借款"))));
    // The file name of a Word book carries an @ between the book name and the extension; the name
    // of a verification table below a book does not.
    EXPECT_TRUE(file(QStringLiteral("合同"), WordBook).endsWith(QStringLiteral("-审计实施-合同@.docx")));

    // A verification table asked for over a sheet node is that sheet's sibling.
    adder.addVerificationTable("cz", QStringLiteral("货币资金"));
    // Numbered with the worksheets: after the three existing sheets CZ is number 4, with kind 13,
    // and its name is in upper case.
    EXPECT_TRUE(index().contains(QStringLiteral("货币资金/CZ:4:13")));
    const QString table = file(QStringLiteral("货币资金"), VerificationTable, "CZ");
    EXPECT_TRUE(table.endsWith(QStringLiteral("-审计实施-货币资金-CZ.htm")));
    // A new table starts as an exact copy of mhhtml1.htm in the source folder.
    EXPECT_EQ(digest(table), digest(install.sourcePath() + "mhhtml1.htm"));
    adder.addVerificationTable(QStringLiteral("盘点"));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("盘点"), VerificationTable)));

    // Here the whole message is compared. The wording depends on the kind of paper: workbooks and
    // Word papers say 名称重名, verification tables 名称重复！.
    const struct {
        std::function<void()> add;
        const char *message;
    } duplicates[] = {
        {[&] { adder.addWorkbook(QStringLiteral("货币资金"), "S"); }, "名称重名"},
        {[&] { adder.addWorkbook(QStringLiteral("新"), QStringLiteral("新")); }, "审计项与审计项明细名称重负，请检查！"},
        {[&] { adder.addWorkbook(QString(), "S"); }, "请添入必要的信息！"},
        {[&] { adder.addWord(QStringLiteral("合同")); }, "名称重名"},
        {[&] { adder.addWord(QStringLiteral("借款"), QStringLiteral("合同")); }, "名称重名"},
        {[&] { adder.addVerificationTable(QStringLiteral("盘点")); }, "名称重复！"},
        {[&] { adder.addVerificationTable("CZ", QStringLiteral("货币资金")); }, "名称重复！"},
    };
    const QStringList rows = index();
    const QStringList files = workFiles();
    // Taken after 合同 was created, to show that a refused second 合同 does not overwrite the first
    // one's file.
    const QByteArray word = digest(file(QStringLiteral("合同"), WordBook));
    for (const auto &d : duplicates)
        EXPECT_EQ(refusal(d.add), QString::fromUtf8(d.message));
    EXPECT_EQ(index(), rows);
    EXPECT_EQ(workFiles(), files);
    EXPECT_EQ(digest(file(QStringLiteral("合同"), WordBook)), word);
}

TEST_F(PaperAddingTest, ExistingFilesTakeTheirKindFromTheExtension)
{
    const QString from = install.tempPath() + "/picked/";
    QDir().mkpath(from);
    // Writes a small file under the given name and returns its path. The content is the same
    // whatever the extension, since the kind is taken from the name.
    auto write = [&](const QString &name) {
        QFile f(from + name);
        f.open(QIODevice::WriteOnly);
        f.write("<html><body>x</body></html>");
        return from + name;
    };
    // The extension in capitals is deliberate: the file must be recognised all the same and be
    // stored as .htm.
    const QString report = write("report.HTML");
    office::Document::create(from + QStringLiteral("合同.docx"))->save();
    {
        auto wb = office::Workbook::create(from + QStringLiteral("往来.xlsx"), "a1");
        wb->addSheet(QStringLiteral("明细"));
        wb->save();
    }

    PaperAdder adder(*project, site());
    // In row, %1 stands for the next free book number. A paper placed below an existing book has
    // its number written out instead.
    const struct {
        QString source;
        QString under;
        std::optional<QString> rename;
        QString row;
        QString fileEnd;
    } cases[] = {
        {report, {}, std::nullopt, QStringLiteral("report:%1:18"), QStringLiteral("-审计实施-report@.htm")},
        {report, QStringLiteral("货币资金"), std::nullopt, QStringLiteral("货币资金/report:4:19"),
         QStringLiteral("-审计实施-货币资金-report.htm")},
        {from + QStringLiteral("合同.docx"), {}, QStringLiteral("借款合同"), QStringLiteral("借款合同:%1:2"),
         QStringLiteral("-审计实施-借款合同@.docx")},
        // A workbook is a new book even when picked over a node.
        {from + QStringLiteral("往来.xlsx"), QStringLiteral("货币资金"), std::nullopt, QStringLiteral("往来:%1:1"),
         QStringLiteral("-审计实施-往来.xlsx")},
    };
    for (const auto &c : cases) {
        // Worked out again in each round, because a case that adds a book raises the highest
        // number.
        const int next = maxBookNumber(QStringLiteral("审计实施")) + 1;
        const AddedPaper a = adder.addExistingFile(c.source, c.under, c.rename);
        // arg() is called only where the text has a place marker, as not every row has one.
        EXPECT_TRUE(index().contains(c.row.contains("%1") ? c.row.arg(next) : c.row)) << c.row.toStdString();
        EXPECT_TRUE(a.file.endsWith(c.fileEnd)) << a.file.toStdString();
        EXPECT_EQ(digest(a.file), digest(c.source));
    }
    // The sheets of a picked workbook are entered in their order. The one created as a1 is listed
    // as A1.
    EXPECT_TRUE(index().contains(QStringLiteral("往来/A1:1:4")));
    EXPECT_TRUE(index().contains(QStringLiteral("往来/明细:2:4")));

    const QString text = write("notes.txt");
    const QStringList rows = index();
    const QStringList files = workFiles();
    // By now report exists as a book, so adding it once more at the same level is a duplicate.
    EXPECT_EQ(refusal([&] { adder.addExistingFile(report); }), QStringLiteral("名称重复！"));
    EXPECT_TRUE(refusal([&] { adder.addExistingFile(text); }).contains(".txt"));
    // An empty name that was given is refused, whereas std::nullopt means that the file keeps its
    // own name.
    EXPECT_FALSE(refusal([&] { adder.addExistingFile(report, {}, QString()); }).isEmpty());
    // An .xls file needs LibreOffice, so this refusal can only be seen on a machine without it.
    if (office::officeProgram().isEmpty()) {
        const QString old = write("old.xls");
        EXPECT_TRUE(refusal([&] { adder.addExistingFile(old); }).contains("LibreOffice"));
    }
    EXPECT_EQ(index(), rows);
    EXPECT_EQ(workFiles(), files);
}

TEST_F(PaperAddingTest, CommonDocumentsAreShippedAndAddedOnce)
{
    const QStringList shipped = papers::commonDocuments(install.sourcePath());
    for (const char *name : {"银行询证函", "企业询证函", "律师询证函", "管理层声明书", "存货监盘通知书", "与治理层沟通函"})
        EXPECT_TRUE(shipped.contains(QString::fromUtf8(name) + ".docx")) << name;

    PaperAdder adder(*project, site());
    // The name may be given with or without .docx. The second call uses the long form and must
    // still be recognised as the same document.
    const AddedPaper a = adder.addCommonDocument(QStringLiteral("银行询证函"));
    EXPECT_EQ(a.kind, WordBook);
    EXPECT_EQ(digest(a.file), digest(papers::commonDocumentFolder(install.sourcePath()) + QStringLiteral("银行询证函.docx")));
    EXPECT_EQ(refusal([&] { adder.addCommonDocument(QStringLiteral("银行询证函.docx")); }),
              QStringLiteral("所添加的文书底稿名称重复！"));
    // With a book given, the document becomes a detail of that book: kind WordDetail and number 1,
    // not a new book.
    const AddedPaper under = adder.addCommonDocument(QStringLiteral("律师询证函"), QStringLiteral("银行询证函"));
    EXPECT_EQ(under.kind, WordDetail);
    EXPECT_TRUE(index().contains(QStringLiteral("银行询证函/律师询证函:1:3")));

    // The installer adds what is missing and keeps what the firm changed.
    const QString mine = papers::commonDocumentFolder(install.sourcePath()) + QStringLiteral("管理层声明书.docx");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Four bytes that differ from the delivered document; the size check at the end shows that
        // they are still there.
        f.write("ours");
    }
    // This is the one document missing when the installer runs, so it must be the only one in the
    // list of created files.
    QFile::remove(papers::commonDocumentFolder(install.sourcePath()) + QStringLiteral("律师询证函.docx"));
    QStringList created;
    install::writeCommonDocuments(install.root(), created);
    EXPECT_EQ(created, QStringList{QStringLiteral("SOURCE/常用审计文书/律师询证函.docx")});
    EXPECT_EQ(QFileInfo(mine).size(), 4);
}

TEST_F(PaperAddingTest, AFailingIndexWriteLeavesNoNewFile)
{
    const QString from = install.tempPath() + "/x.pdf";
    {
        QFile f(from);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4");
    }
    // Any insert into either index table now aborts. That makes the database fail during an add
    // and shows whether the files are put back. Both %1 markers are filled by the single arg()
    // call.
    for (const char *table : {"zsjk1", "zsjk2"})
        project->exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                          .arg(table));
    PaperAdder adder(*project, site());
    const QStringList rows = index();
    const QStringList files = workFiles();
    const QString workbook = file(QStringLiteral("货币资金"), ExcelBook);
    const QStringList sheets = sheetNames(workbook);
    // One call for each way of adding a paper, so that each of them has to clean up after itself.
    const std::function<void()> adds[] = {
        [&] { adder.addWorkbook(QStringLiteral("函证"), QStringLiteral("银行")); },
        [&] { adder.addWorksheet(QStringLiteral("货币资金"), "NEW"); },
        [&] { adder.addWord(QStringLiteral("合同")); },
        [&] { adder.addVerificationTable(QStringLiteral("盘点")); },
        [&] { adder.addExistingFile(from); },
        [&] { adder.addCommonDocument(QStringLiteral("银行询证函")); },
    };
    // The error has to reach the caller as DbError and must not be turned into a PaperError.
    for (const auto &add : adds)
        EXPECT_THROW(add(), db::DbError);
    EXPECT_EQ(index(), rows);
    EXPECT_EQ(workFiles(), files);
    // addWorksheet changes an existing workbook and creates no file, so the list of files would
    // not show a sheet left behind. The names inside the workbook do.
    EXPECT_EQ(sheetNames(workbook), sheets);
}

TEST_F(PaperAddingTest, DeletingABookTakesTheFilesAndEntriesOfItsAddedSheets)
{
    const QString html = install.tempPath() + "/report.htm";
    {
        QFile f(html);
        f.open(QIODevice::WriteOnly);
        f.write("<html></html>");
    }
    PaperAdder adder(*project, site());
    // The files are of different kinds: a table and a picked page below 货币资金, a page as a book of
    // its own, and the workbook itself. All four must be gone at the end.
    const QStringList files = {
        adder.addVerificationTable("CZ", QStringLiteral("货币资金")).file,
        adder.addExistingFile(html, QStringLiteral("货币资金")).file,
        adder.addExistingFile(html, {}, QStringLiteral("报告")).file,
        file(QStringLiteral("货币资金"), ExcelBook),
    };
    // A row belonging to the added table CZ. Deleting the book must remove it too, not just the
    // file and the index entries.
    project->execute("INSERT INTO zhtml12 (sjjd, sjx, sjxx) VALUES (?1, ?2, 'CZ')",
                     {QStringLiteral("审计实施"), QStringLiteral("货币资金")});
    office::Appbook excel;
    projects::PaperDeleter deleter(*project, projects::PaperPlace{site().workpath, key, QStringLiteral("审计实施")}, excel);
    // The list is fetched once, before the first deletion, so the loop does not depend on the rows
    // it removes.
    for (const projects::BookEntry &b : projects::phasePapers(*project, QStringLiteral("审计实施"))) {
        if (b.book == QStringLiteral("货币资金") || b.book == QStringLiteral("报告")) {
            EXPECT_TRUE(deleter.deleteBook(b).bookRemoved) << b.book.toStdString();
        }
    }
    for (const QString &f : files)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zhtml12").toInt(), 0);
    for (const QString &row : index())
        EXPECT_FALSE(row.startsWith(QStringLiteral("货币资金")) || row.startsWith(QStringLiteral("报告")));
}

TEST_F(PaperAddingTest, AdtoolAddsListsDropsAndKeepsTheBasicFacts)
{
    // Puts the temporary installation in front of the arguments, so the tool works on the
    // fixture's project.
    auto run = [&](const QStringList &args) { return testkit::runAdtool(QStringList{"--home", install.root()} + args); };
    const QStringList add = {"paper", "add", "--project", key, "--phase", QStringLiteral("审计实施"), "--worksheet",
                             QStringLiteral("货币资金"), "abc"};
    testkit::ToolRun r = run(add);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The same command a second time is a refusal and ends with code 1. An unknown phase further
    // down ends with 2.
    r = run(add);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("名称重名")));
    r = run({"paper", "list", "--project", key, "--phase", QStringLiteral("审计实施")});
    // The listing is separated by tabs: phase, book, sheet, sheet number and kind.
    EXPECT_TRUE(r.out.contains(QStringLiteral("审计实施\t货币资金\tABC\t4\t4\n"))) << r.out.toStdString();
    r = run({"paper", "drop", "--project", key, "--set", install::defaultPaperSetName(), "--from",
             QStringLiteral("审计实施/货币资金"), "--phase", QStringLiteral("审计实施")});
    EXPECT_EQ(r.code, 0);
    // Dropping a book onto the phase it comes from does nothing. The tool says so, but does not
    // count it as an error.
    EXPECT_TRUE(r.out.contains(QStringLiteral("未拖入")));
    r = run({"paper", "add", "--project", key, "--phase", QStringLiteral("没有"), "--word", "X"});
    EXPECT_EQ(r.code, 2);

    // The apostrophe must survive the way into the database. In the second value the tool receives
    // a backslash and an n, and stores a line break.
    r = run({"project", "info", "--project", key, "--set", QStringLiteral("100=O'Brien 贸易"), "--set",
             QStringLiteral("40=资产\\n负债")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(project->scalar("SELECT xm FROM zsjxmjb1 WHERE bh = 100").toString(), QStringLiteral("O'Brien 贸易"));
    EXPECT_EQ(project->scalar("SELECT xm FROM zsjxmjb1 WHERE bh = 40").toString(), QStringLiteral("资产\n负债"));
    // Setting two items still leaves a full set of 28 rows.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjxmjb1").toInt(), 28);
}

// ---- dropping template papers

class TemplateDropTest : public PaperAddingTest {
protected:
    // Drops one paper on a phase as the wizard would. The counter records how often the question
    // was asked, and yes is the answer given to it.
    projects::DropOutcome drop(const QString &phase, const projects::TemplatePaper &paper,
                               const projects::DropTarget &target, bool yes = true)
    {
        projects::TemplateDropper dropper(*project, *system, install.root(), site(phase), excel);
        // The callback refers to yes, a parameter of this function, so it must not be used after
        // the call. The dropper is local for that reason as well.
        dropper.confirmReplace = [&](const QString &) {
            ++asked;
            return yes;
        };
        return dropper.drop(paper, target);
    }
    projects::TemplatePaper templateBook(const QString &book) const
    {
        // The empty last member means the whole book. A test that wants a single sheet fills it in
        // afterwards.
        return {install::defaultPaperSetName(), QStringLiteral("审计实施"), book, {}};
    }
    QString templateFile(const QString &book, int kind) const
    {
        return projects::paperSetFolder(install.root(), install::defaultPaperSetName()) + QStringLiteral("审计实施/") +
               papers::templateFileName(book, kind);
    }
    // The template's own rows of a book, as "bookbh:onlyone:jdbh" and "sheet:sheetbh:sheetlx".
    QStringList templateRows(const QString &book) const
    {
        // The book row comes first, then its sheets by number.
        QStringList out;
        for (const auto &r : system->rows("SELECT bookbh, onlyone, jdbh FROM zsjk1 WHERE mbmc = ?1 AND bookname = ?2",
                                          {install::defaultPaperSetName(), book}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toInt());
        for (const auto &r : system->rows("SELECT sheetname, sheetbh, sheetlx FROM zsjk2 WHERE mbmc = ?1 AND bookname = ?2 "
                                          "ORDER BY sheetbh",
                                          {install::defaultPaperSetName(), book}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
        return out;
    }
    QStringList projectRows(const QString &phase, const QString &book) const
    {
        // Written in the same form as templateRows(), so the two lists can be compared directly.
        QStringList out;
        for (const auto &r : project->rows("SELECT bookbh, onlyone, jdbh FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2",
                                           {phase, book}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toInt());
        for (const auto &r : project->rows("SELECT sheetname, sheetbh, sheetlx FROM zsjk2 WHERE sjjdname = ?1 "
                                           "AND bookname = ?2 ORDER BY sheetbh",
                                           {phase, book}))
            out << QStringLiteral("%1:%2:%3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
        return out;
    }

    office::Appbook excel;
    int asked = 0;
};

TEST_F(TemplateDropTest, ATemplateBookArrivesWithItsNumbersAndFile)
{
    const QString prep = QStringLiteral("审计准备");
    EXPECT_EQ(drop(prep, templateBook(QStringLiteral("货币资金")), {}), projects::DropOutcome::Added);
    // The rows match those of the template exactly: a dropped book keeps its numbers and is not
    // numbered after the last book of the phase.
    EXPECT_EQ(projectRows(prep, QStringLiteral("货币资金")), templateRows(QStringLiteral("货币资金")));
    EXPECT_EQ(digest(file(QStringLiteral("货币资金"), ExcelBook, {}, prep)),
              digest(templateFile(QStringLiteral("货币资金"), ExcelBook)));
    // The phase had no such book before, so there was nothing to replace and nothing to ask.
    EXPECT_EQ(asked, 0);

    // On its own phase nothing changes.
    const QStringList rows = index();
    const QStringList files = workFiles();
    EXPECT_EQ(drop(QStringLiteral("审计实施"), templateBook(QStringLiteral("货币资金")), {}),
              projects::DropOutcome::Ignored);
    // A book on a sheet node, a sheet on a book node: nothing.
    projects::TemplatePaper sheet = templateBook(QStringLiteral("货币资金"));
    // With a sheet name set, the paper stands for that one worksheet and no longer for the whole
    // book.
    sheet.sheet = QStringLiteral("明细表");
    EXPECT_EQ(drop(prep, templateBook(QStringLiteral("存货")), {QStringLiteral("货币资金"), QStringLiteral("明细表")}),
              projects::DropOutcome::Ignored);
    EXPECT_EQ(drop(prep, sheet, {QStringLiteral("货币资金"), {}}), projects::DropOutcome::Ignored);
    EXPECT_EQ(index(), rows);
    EXPECT_EQ(workFiles(), files);
}

TEST_F(TemplateDropTest, ReplacingABookAsksFirstAndNoKeepsEverything)
{
    const QString prep = QStringLiteral("审计准备");
    ASSERT_EQ(drop(prep, templateBook(QStringLiteral("货币资金")), {}), projects::DropOutcome::Added);
    // The extra sheet makes the project's book differ from the template, so that a kept book can
    // be told from a replaced one.
    PaperAdder(*project, site(prep)).addWorksheet(QStringLiteral("货币资金"), "MINE");
    const QString workbook = file(QStringLiteral("货币资金"), ExcelBook, {}, prep);
    const QStringList rows = projectRows(prep, QStringLiteral("货币资金"));
    const QByteArray bytes = digest(workbook);

    // Kept is the outcome when the user says no. Ignored, in contrast, is for drops that do not
    // apply at all.
    EXPECT_EQ(drop(prep, templateBook(QStringLiteral("货币资金")), {}, false), projects::DropOutcome::Kept);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(projectRows(prep, QStringLiteral("货币资金")), rows);
    EXPECT_EQ(digest(workbook), bytes);

    // A missing template file is found before the project's paper goes.
    const QString tpl = templateFile(QStringLiteral("货币资金"), ExcelBook);
    ASSERT_TRUE(QFile::rename(tpl, tpl + ".away"));
    // The answer would be yes here, so only the missing file stops the replacement. The book must
    // still be intact after the exception.
    EXPECT_THROW(drop(prep, templateBook(QStringLiteral("货币资金")), {}), PaperError);
    EXPECT_EQ(digest(workbook), bytes);
    ASSERT_TRUE(QFile::rename(tpl + ".away", tpl));

    // Now the book is really replaced: the sheet MINE is gone, and both rows and file equal the
    // template again.
    EXPECT_EQ(drop(prep, templateBook(QStringLiteral("货币资金")), {}, true), projects::DropOutcome::Added);
    EXPECT_EQ(projectRows(prep, QStringLiteral("货币资金")), templateRows(QStringLiteral("货币资金")));
    EXPECT_EQ(digest(workbook), digest(tpl));
}

TEST_F(TemplateDropTest, ATemplateWorksheetOnASheetNodeIsAppendedToThatWorkbook)
{
    // Four members this time: the last one names a single worksheet of the book 存货.
    projects::TemplatePaper paper{install::defaultPaperSetName(), QStringLiteral("审计实施"), QStringLiteral("存货"),
                                  QStringLiteral("存货监盘表")};
    const QString phase = QStringLiteral("审计准备");
    ASSERT_EQ(drop(phase, templateBook(QStringLiteral("货币资金")), {}), projects::DropOutcome::Added);
    const QStringList before = sheetNames(file(QStringLiteral("货币资金"), ExcelBook, {}, phase));
    EXPECT_EQ(drop(phase, paper, {QStringLiteral("货币资金"), QStringLiteral("明细表")}), projects::DropOutcome::Added);
    EXPECT_EQ(sheetNames(file(QStringLiteral("货币资金"), ExcelBook, {}, phase)),
              before + (QStringList{QStringLiteral("存货监盘表")}));
    // The sheet goes to the end of the workbook that was dropped on, not next to the sheet under
    // the cursor. Its number is the old sheet count plus one, so three sheets would give 4.
    EXPECT_TRUE(index(phase).contains(QStringLiteral("货币资金/存货监盘表:%1:4").arg(before.size() + 1)));
}

// ---- the project's basic facts

TEST_F(PaperAddingTest, ProjectInfoKeepsEveryItemAndLeavesOtherRows)
{
    // A row with a number outside the form's own items. Saving must not remove or change it.
    project->execute("INSERT INTO zsjxmjb1 (xm, bh, sm) VALUES ('keep', 999, 'other')");
    {
        testkit::ScriptedDialogsGuard dialogs;
        projects::Tzsjxmjbxkf1 form(*project);
        form.findChild<QLineEdit *>("Edit100")->setText(QStringLiteral("O'Brien 贸易"));
        form.findChild<QPlainTextEdit *>("Memo1")->setPlainText(QStringLiteral("资产总额 1,000\n负债总额 400"));
        // No button is pressed: closing the form is what saves the entries.
        form.show();
        form.close();
    }
    // Items left empty get a row as well, so the count is 28 although only two fields were filled
    // in.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjxmjb1 WHERE bh <> 999").toInt(), 28);
    EXPECT_EQ(project->scalar("SELECT xm FROM zsjxmjb1 WHERE bh = 999").toString(), "keep");
    EXPECT_EQ(project->scalar("SELECT sm FROM zsjxmjb1 WHERE bh = 126").toString(), QStringLiteral("审计时段"));

    // A second form on the same database shows that the values are read back, including the line
    // break in the memo field.
    projects::Tzsjxmjbxkf1 again(*project);
    EXPECT_EQ(again.findChild<QLineEdit *>("Edit100")->text(), QStringLiteral("O'Brien 贸易"));
    EXPECT_EQ(again.findChild<QPlainTextEdit *>("Memo1")->toPlainText(), QStringLiteral("资产总额 1,000\n负债总额 400"));
    EXPECT_EQ(again.findChild<QLineEdit *>("Edit101")->text(), QString());
}

} // namespace
