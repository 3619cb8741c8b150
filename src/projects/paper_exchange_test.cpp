// Export and import through output/ and input/, batch printing, headers and
// footers and archive numbering, on projects registered with the delivered
// paper set.
#include "install/content.h"
#include "papers/batch_print.h"
#include "papers/paper_exchange.h"
#include "papers/paper_headers.h"
#include "papers/paper_name.h"
#include "papers/project_archive.h"
#include "platform/office/document.h"
#include "platform/office/page_count.h"
#include "platform/office/workbook.h"
#include "projects/project_registration.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using namespace papers::PaperKind;

namespace {

const QString kPhase = QStringLiteral("审计实施");

// Gives each test a fresh installation with the system database open and one registered project.
// Tests work on real files and rows: helpers find a paper's path, build an exporter for a phase
// and read the index tables back as short strings. Members are destroyed in reverse order, so both
// database handles go before install does.
class PaperExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        key = registerProject(QStringLiteral("示例公司"));
        // The key is the client name with the first and last month of the period: 20230101 and
        // 20231231 give 202301 and 202312. A fatal failure here keeps the test body from running
        // with project unset.
        ASSERT_EQ(key, QStringLiteral("示例公司202301202312"));
        project = db::Database::open(install.dataPath() + key + ".db");
    }

    QString registerProject(const QString &client)
    {
        projects::ProjectRegistration reg(*system, install.root());
        return reg.linsxm({client, "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                           install::defaultPaperSetName()})
            .key;
    }
    QString workpath(const QString &k) const { return install.workPath() + k + "/"; }
    QString paper(const QString &k, const QString &phase, const QString &book, int kind,
                  const QString &detail = {}) const
    {
        return papers::projectFilePath(workpath(k), k, phase, book, kind, detail);
    }
    // The phase is fixed when an exporter is made, so a node of another phase needs another
    // exporter.
    papers::PaperExporter exporter(const QString &phase = kPhase) const
    {
        return papers::PaperExporter(*project, install.root(), {workpath(key), key, phase, install.sourcePath()});
    }
    // Book rows as "phase/book:kind", sheet rows as "phase/book/sheet:kind".
    static QStringList index(db::Database &db, const QString &book)
    {
        QStringList out;
        // Books come first and sheets after them, both ordered, so a test can compare the whole
        // list at once and a doubled row shows up as an extra string.
        for (const auto &r : db.rows("SELECT sjjdname, onlyone FROM zsjk1 WHERE bookname = ?1 ORDER BY 1", {book}))
            out << QStringLiteral("%1/%2:%3").arg(r[0].toString(), book).arg(r[1].toInt());
        for (const auto &r : db.rows("SELECT sjjdname, sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 "
                                     "ORDER BY sjjdname, sheetbh",
                                     {book}))
            out << QStringLiteral("%1/%2/%3:%4").arg(r[0].toString(), book, r[1].toString(), r[2].toString());
        return out;
    }

    testkit::TempInstall install;
    db::DatabasePtr system, project;
    QString key;
};

TEST_F(PaperExchangeTest, ExportCopiesTheFilesANodeStandsFor)
{
    const auto ex = exporter();
    const QString output = install.root() + "output/";
    struct Case {
        QString phase, book, child;
        QStringList copied;
    } cases[] = {
        {kPhase, QStringLiteral("货币资金"), {}, {QStringLiteral("审计实施-货币资金.xlsx")}},
        // a worksheet stands for its whole workbook
        {kPhase, QStringLiteral("货币资金"), QStringLiteral("审定表"), {QStringLiteral("审计实施-货币资金.xlsx")}},
        // a Word book with details gives its details, not its own document
        {QStringLiteral("审计报告"), QStringLiteral("审计报告"), {},
         {QStringLiteral("审计报告-审计报告-财务报表附注.docx")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.book.toStdString() + "/" + k.child.toStdString());
        const auto e = exporter(k.phase);
        const int kind = e.kindOf(k.book, k.child);
        ASSERT_NE(kind, 0);
        const auto result = e.exportNode(k.book, kind, k.child);
        EXPECT_EQ(result.copied, k.copied);
        EXPECT_TRUE(result.failed.isEmpty()) << result.failed.join('\n').toStdString();
        for (const QString &name : k.copied)
            EXPECT_TRUE(QFileInfo::exists(output + name));
    }
    EXPECT_TRUE(ex.removeExported(QStringLiteral("审计实施-货币资金.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral("审计实施-货币资金.xlsx")));
    // removeExported must refuse a name that leads out of output/. The return value alone would
    // not show that the file was spared, so the database file is checked too.
    EXPECT_FALSE(ex.removeExported(QStringLiteral("../DATA/mhsys.db")));
    EXPECT_TRUE(QFileInfo::exists(install.dataPath() + "mhsys.db"));

    // a paper whose file is gone is reported, not listed
    ASSERT_TRUE(QFile::remove(paper(key, kPhase, QStringLiteral("应收账款"), ExcelBook)));
    // A failure entry is the file name, a full-width colon and the reason. Only the part up to the
    // colon is compared, so the wording of the reason is free to change.
    const auto failed = ex.exportNode(QStringLiteral("应收账款"), ExcelBook);
    EXPECT_TRUE(failed.copied.isEmpty());
    ASSERT_EQ(failed.failed.size(), 1);
    EXPECT_TRUE(failed.failed[0].startsWith(QStringLiteral("审计实施-应收账款.xlsx：")));
}

// The text before the first dash is the phase. For xlsx the rest is the book, dashes included, so
// P-X-Y.xlsx gives book X-Y. For docx a closing @ marks a book's own document; without it the next
// dash splits book from detail, so P-X-Y-D.docx gives X and Y-D. P-X.docx has neither @ nor a
// second dash and is refused, as is an empty phase.
TEST_F(PaperExchangeTest, ExchangeNamesFollowThePaperGrammar)
{
    struct Case {
        const char *file;
        int kind;
        const char *phase, *book, *detail;
    } cases[] = {
        {"审计实施-货币资金.xlsx", ExcelBook, "审计实施", "货币资金", ""},
        {"P-X-Y.xlsx", ExcelBook, "P", "X-Y", ""},
        {"P-X-Y@.docx", WordBook, "P", "X-Y", ""},
        {"P-X-Y-D.docx", WordDetail, "P", "X", "Y-D"},
        {"nodash.docx", 0, "", "", ""},
        {"nodash.xlsx", 0, "", "", ""},
        {"P-X.docx", 0, "", "", ""},
        {"-X.xlsx", 0, "", "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        const auto n = papers::parseExchangeName(QString::fromUtf8(k.file));
        EXPECT_EQ(n.kind, k.kind);
        if (!k.kind) {
            EXPECT_FALSE(n.refusal.isEmpty());
            continue;
        }
        EXPECT_EQ(n.phase, QString::fromUtf8(k.phase));
        EXPECT_EQ(n.book, QString::fromUtf8(k.book));
        EXPECT_EQ(n.detail, QString::fromUtf8(k.detail));
    }
}

// Imports into a second project twice and expects the same index rows both times. The input holds
// a known workbook, a Word detail of an unknown phase, a name that doesn't parse and a .bak file.
TEST_F(PaperExchangeTest, ImportRegistersPapersOnceAndNamesWhatItCouldNot)
{
    const QString input = install.root() + "input/";
    ASSERT_EQ(exporter().exportNode(QStringLiteral("货币资金"), ExcelBook).copied.size(), 1);
    ASSERT_TRUE(QFile::copy(install.root() + "output/" + QStringLiteral("审计实施-货币资金.xlsx"),
                            input + QStringLiteral("审计实施-货币资金.xlsx")));
    const QString someDoc = paper(key, QStringLiteral("审计报告"), QStringLiteral("审计报告"), WordBook);
    ASSERT_TRUE(QFile::copy(someDoc, input + QStringLiteral("P-X-Y-D.docx")));
    ASSERT_TRUE(QFile::copy(someDoc, input + QStringLiteral("nodash.docx")));
    ASSERT_TRUE(QFile::copy(someDoc, input + QStringLiteral("a.docx.bak")));

    const QString other = registerProject(QStringLiteral("另一公司"));
    auto target = db::Database::open(install.dataPath() + other + ".db");
    papers::PaperImporter importer(*target, install.root(), workpath(other), other);
    const auto files = importer.scan();
    // The .bak file isn't scanned. nodash.docx is: it counts here and is refused later by run.
    ASSERT_EQ(files.size(), 3);
    // The second project was registered with the same paper set, so it already has this book; P/X
    // is new to it.
    EXPECT_EQ(importer.existing(files), QStringList{QStringLiteral("审计实施-货币资金.xlsx")});

    const QStringList expected = {QStringLiteral("审计实施/货币资金:1"), QStringLiteral("审计实施/货币资金/审定表:4"),
                                  QStringLiteral("审计实施/货币资金/明细表:4"),
                                  QStringLiteral("审计实施/货币资金/银行存款余额调节表:4")};
    // The second round imports over what the first has registered. If it inserted rows again, the
    // index lists would hold doubles.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto report = importer.run(files);
        EXPECT_EQ(report.imported,
                  (QStringList{QStringLiteral("P-X-Y-D.docx"), QStringLiteral("审计实施-货币资金.xlsx")}));
        ASSERT_EQ(report.refused.size(), 1);
        EXPECT_TRUE(report.refused[0].startsWith(QStringLiteral("nodash.docx：")));
        // An unknown phase is no refusal: the file is imported and is named in this list as well.
        EXPECT_EQ(report.unknownPhases, QStringList{QStringLiteral("P-X-Y-D.docx")});
        EXPECT_EQ(index(*target, QStringLiteral("货币资金")), expected);
        // Importing a detail alone also registers its book: P/X with kind 2, then the detail Y-D
        // with kind 3.
        EXPECT_EQ(index(*target, QStringLiteral("X")), (QStringList{"P/X:2", "P/X/Y-D:3"}));
        EXPECT_TRUE(QFileInfo::exists(paper(other, "P", "X", WordDetail, "Y-D")));
    }
    importer.emptyInput();
    EXPECT_TRUE(QDir(input).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(input).exists());
}

// Fills the list by drops, checks its numbering, then builds the print files from it and reads
// them back. The list's order has to carry through to the sheets, the catalogue links and the
// document.
TEST_F(PaperExchangeTest, BatchPrintBuildsTheWorkbookAndTheDocumentInListOrder)
{
    papers::BatchPrintList list(*system);
    list.clear();
    // Plays a drop of a tree node on the list and returns the number of entries added. The entries
    // already listed are handed to entriesOfNode, and a repeated drop has to return 0.
    auto drop = [&](const QString &phase, const QString &book, const QString &child = {}) {
        papers::PrintNode node{phase, book, exporter(phase).kindOf(book, child), child,
                               papers::bookChildren(*project, phase, book)};
        return list.add(papers::entriesOfNode(node, list.entries()));
    };
    EXPECT_EQ(drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("审定表")), 1);
    EXPECT_EQ(drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("审定表")), 0);
    EXPECT_EQ(drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("明细表")), 1);
    EXPECT_EQ(drop(kPhase, QStringLiteral("应收账款"), QStringLiteral("审定表")), 1);
    // A Word book gives two entries here, its own document and its one detail, 财务报表附注.
    EXPECT_EQ(drop(QStringLiteral("审计报告"), QStringLiteral("审计报告")), 2);
    // the book's own entry is listed: dropping it again adds nothing
    EXPECT_EQ(drop(QStringLiteral("审计报告"), QStringLiteral("审计报告")), 0);

    // numbers stay unique after a deletion
    list.remove(1);
    // The drops above took numbers 0 to 4. With 1 removed, the new entry gets 5, one past the
    // highest, and the gap stays.
    EXPECT_EQ(drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("明细表")), 1);
    QStringList numbers;
    for (const auto &e : list.entries())
        numbers << QString::number(e.bh);
    EXPECT_EQ(numbers, (QStringList{"0", "2", "3", "4", "5"}));
    // remove takes an entry's number, not its position: the five entries have positions 0 to 4,
    // yet 5 is found and the sheet can be dropped again.
    list.remove(5);
    EXPECT_EQ(drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("明细表")), 1);
    // back in the order of the Done-when list: 审定表, 明细表, 应收账款 审定表
    list.clear();
    drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("审定表"));
    drop(kPhase, QStringLiteral("货币资金"), QStringLiteral("明细表"));
    drop(kPhase, QStringLiteral("应收账款"), QStringLiteral("审定表"));
    drop(QStringLiteral("审计报告"), QStringLiteral("审计报告"));

    const auto files = papers::buildPrintFiles(list.entries(), workpath(key), key, install.sourcePath());
    EXPECT_TRUE(files.skipped.isEmpty());
    auto wb = office::Workbook::open(files.workbook);
    QStringList sheets;
    for (int i = 0; i < wb->sheetCount(); ++i)
        sheets << wb->sheet(i)->name();
    // Two sheets are called 审定表, one from each source workbook, and a workbook can't hold two
    // sheets of one name; the added number keeps them apart. The catalogue sheet comes last.
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("审定表0"), QStringLiteral("明细表1"), QStringLiteral("审定表2"),
                                   QStringLiteral("打印目录")}));
    QStringList links;
    // Writes each link as cell text, arrow, target: the cell shows the sheet's plain name while
    // the target uses the numbered one.
    for (const auto &h : wb->sheet(QStringLiteral("打印目录"))->hyperlinks())
        links << wb->sheet(QStringLiteral("打印目录"))->value(h.ref.first.row, h.ref.first.col).toString() + "→" +
                     h.location;
    EXPECT_EQ(links, (QStringList{QStringLiteral("审定表→审定表0!A1"), QStringLiteral("明细表→明细表1!A1"),
                                  QStringLiteral("审定表→审定表2!A1")}));
    // the copies hold the papers' cells
    auto source = office::Workbook::open(paper(key, kPhase, QStringLiteral("货币资金"), ExcelBook));
    EXPECT_EQ(wb->sheet(1)->usedRange(), source->sheet(QStringLiteral("明细表"))->usedRange());

    // indexOf gives -1 for a paragraph that is absent, so the first check also makes the second
    // one prove that the notes were found.
    const QStringList body = office::Document::open(files.document)->paragraphTexts();
    const int report = body.indexOf(QStringLiteral("审计报告"));
    const int notes = body.indexOf(QStringLiteral("财务报表附注"));
    EXPECT_GE(report, 0);
    EXPECT_GT(notes, report);

    // templates are checked before the earlier print files go
    ASSERT_TRUE(QFile::remove(install.sourcePath() + "pldy.docx"));
    try {
        papers::buildPrintFiles(list.entries(), workpath(key), key, install.sourcePath());
        ADD_FAILURE() << "built without a template";
    } catch (const papers::PaperError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("集中打印的临时文件不存在！请检查source路径"));
    }
    EXPECT_TRUE(QFileInfo::exists(files.workbook));
}

TEST_F(PaperExchangeTest, BatchPrintListHoldsAtMost255Entries)
{
    papers::BatchPrintList list(*system);
    list.clear();
    QList<papers::PrintEntry> many;
    for (int i = 0; i < 255; ++i)
        many.append({QStringLiteral("表%1").arg(i), QStringLiteral("P-B.xlsx"), "sheet"});
    EXPECT_EQ(list.add(many), 255);
    try {
        list.add({{QStringLiteral("表255"), QStringLiteral("P-B.xlsx"), "sheet"}});
        ADD_FAILURE() << "a 256th entry was taken";
    } catch (const papers::PaperError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("集中打印页只能为255页，请删除多余页！"));
    }
    EXPECT_EQ(list.entries().size(), 255);
    // a drop that would pass the limit adds none of its entries
    list.remove(0);
    list.remove(1);
    // With 253 entries left there is room for two. Three would make 256, so none is added, not
    // even the two that fit.
    EXPECT_THROW(list.add({{"a", "P-B.xlsx", "sheet"}, {"b", "P-B.xlsx", "sheet"}, {"c", "P-B.xlsx", "sheet"}}),
                 papers::PaperError);
    EXPECT_EQ(list.entries().size(), 253);
}

// Sets a footer for workbooks and a header for Word papers over a whole project folder, then opens
// each paper to check it. Added files probe the edges: two sections, a backup and an upper-case
// extension.
TEST_F(PaperExchangeTest, HeadersAndFootersReachEveryPaperOnlyInTheFirstSection)
{
    const QString w = workpath(key);
    // a document of two sections whose second keeps its own header
    const QString twoSections = w + QStringLiteral("两节.docx");
    {
        auto doc = office::Document::create(twoSections);
        doc->appendParagraph(QStringLiteral("第一节"));
        doc->appendSectionBreak();
        doc->appendParagraph(QStringLiteral("第二节"));
        // Sections count from 0, so 1 is the second. Text set here must outlast the run, which
        // changes section 0.
        doc->setHeaderText(1, QStringLiteral("第二节页眉"));
        doc->save();
    }
    const QString backup = w + QStringLiteral("a.docx.bak");
    ASSERT_TRUE(QFile::copy(twoSections, backup));
    const QString upper = w + QStringLiteral("大写.XLSX");
    ASSERT_TRUE(QFile::copy(paper(key, kPhase, QStringLiteral("货币资金"), ExcelBook), upper));
    auto bytes = [](const QString &f) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    const QByteArray backupBefore = bytes(backup);

    papers::PageTexts texts;
    // &P is Excel's code for the page number. The other workbook fields stay empty, which anyEmpty
    // reports.
    texts.excelFooter.centre = QStringLiteral("第&P页");
    texts.wordHeader = QStringLiteral("审计底稿");
    EXPECT_TRUE(texts.anyEmpty());
    const auto report = papers::setHeadersAndFooters(w, texts);
    EXPECT_TRUE(report.failed.isEmpty()) << report.failed.join('\n').toStdString();
    EXPECT_TRUE(report.done.contains(upper));
    EXPECT_FALSE(report.done.contains(backup));
    EXPECT_EQ(bytes(backup), backupBefore);

    // The counts guard against a loop that finds too few papers and so passes with little checked.
    int books = 0, documents = 0;
    for (const QString &f : papers::paperFilesOf(w)) {
        SCOPED_TRACE(f.toStdString());
        if (f.endsWith("xlsx", Qt::CaseInsensitive)) {
            auto wb = office::Workbook::open(f);
            for (int i = 0; i < wb->sheetCount(); ++i) {
                EXPECT_EQ(wb->sheet(i)->footer(), (office::HeaderFooterText{{}, QStringLiteral("第&P页"), {}}));
                EXPECT_EQ(wb->sheet(i)->header(), office::HeaderFooterText{});
            }
            ++books;
        } else {
            auto doc = office::Document::open(f);
            EXPECT_EQ(doc->headerText(0), QStringLiteral("审计底稿"));
            ++documents;
        }
    }
    EXPECT_GT(books, 2);
    EXPECT_GT(documents, 2);
    EXPECT_EQ(office::Document::open(twoSections)->headerText(1), QStringLiteral("第二节页眉"));
}

// Runs the command-line tool step by step on one project, where later steps depend on files left
// by earlier ones. Codes are 0 for done, 1 for refused or failed and 2 for a wrong argument.
TEST_F(PaperExchangeTest, AdtoolActionsAskBeforeOverwritingOrClearing)
{
    const QString home = install.root();
    struct Step {
        QStringList args;
        int code;
        QString says; // in stdout or stderr
    } steps[] = {
        {{"paper", "export", "--project", key, QStringLiteral("审计实施/货币资金")}, 0,
         QStringLiteral("output/审计实施-货币资金.xlsx")},
        {{"paper", "export", "--project", key, QStringLiteral("审计实施/无此底稿")}, 1,
         QStringLiteral("项目中没有底稿：审计实施/无此底稿")},
        {{"paper", "import", "--project", key}, 1, QStringLiteral("导入将覆盖它们")},
        {{"paper", "import", "--project", key, "--yes", "--empty-input"}, 0,
         QStringLiteral("已导入：审计实施-货币资金.xlsx")},
        {{"paper", "import", "--project", key}, 1, QStringLiteral("目录为空，没有需要导入的工作底稿！")},
        {{"paper", "headers", "--project", key, "--excel-footer", QStringLiteral("C=第&P页"), "--word-header",
          QStringLiteral("审计底稿")},
         1, QStringLiteral("确认请加 --yes")},
        {{"paper", "headers", "--project", key, "--excel-footer", QStringLiteral("X=第&P页"), "--yes"}, 2,
         QStringLiteral("L|C|R=文字")},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        // Picks out the third step alone. The fifth has the same arguments but expects the message
        // about an empty folder, so nothing may be copied for it. The copy can't be made before
        // the loop, because the first step writes the file to output/.
        if (s.args[1] == "import" && s.args.size() == 4 && s.code == 1 && s.says.contains("覆盖"))
            ASSERT_TRUE(QFile::copy(home + QStringLiteral("output/审计实施-货币资金.xlsx"),
                                    home + QStringLiteral("input/审计实施-货币资金.xlsx")));
        const auto run = testkit::runAdtool(QStringList{"--home", home} + s.args);
        EXPECT_EQ(run.code, s.code) << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(s.says)) << (run.out + run.err).toStdString();
    }
    // the refused header run changed nothing
    auto wb = office::Workbook::open(paper(key, kPhase, QStringLiteral("货币资金"), ExcelBook));
    EXPECT_TRUE(wb->sheet(0)->footer().centre.isEmpty());
}


// adtool paper import runs the gatherings of the import dialog: the
// entries always, the issues and notes when asked.
TEST_F(PaperExchangeTest, AdtoolImportGathersAsTheDialogDoes)
{
    // Builds a workbook whose cell comments hold data to be gathered, imports it with --issues and
    // then with --notes, and looks at the tables after each run.
    const QString home = install.root();
    const QString in = home + QStringLiteral("input/审计实施-导入往来.xlsx");
    {
        auto wb = office::Workbook::create(in, QStringLiteral("明细"));
        office::Worksheet *w = wb->sheet(0);
        w->setComment(4, 3,
                      "---调整分录---\n调整分录取数：------\n1122,应收账款,调,9,0\n6001,主营业务收入,调,0,9\n"
                      "调整分录备注：------\n补记\n调整分录有效：------\n调整\n重分类取数：------\n"
                      "重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n");
        // 行,0,列,1 is read back below as zfwrow 0 and zfwcol 1, while zrow and zcol give the
        // commented cell, 10 and 2.
        w->setComment(10, 2, "---审计问题---\n行,0,列,1\n");
        w->setComment(12, 2, "---报表附注---\n行,1,列,0\n");
        wb->save();
    }
    auto run = testkit::runAdtool({"--home", home, "paper", "import", "--project", key, "--issues"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("尚未建成"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("条调整分录"))) << run.out.toStdString();
    // One row with sjjd filled stands for the gathered comment; its sheetname ends in r4c3, the
    // cell it came from. The entry lines are the rows with bh3 set, queried next.
    EXPECT_EQ(project->rows("SELECT sjjd, bookname, sheetname, bh1, bh2 FROM ztzflk2 WHERE length(sjjd) > 0"),
              (QVector<QVariantList>{{kPhase + QStringLiteral("-导入往来-明细"), QStringLiteral("-审计实施-导入往来"),
                                      QStringLiteral("明细!r4c3"), 1, 1}}));
    EXPECT_EQ(project->rows("SELECT kmbh, jf, df, sm, YN FROM ztzflk2 WHERE bh3 IS NOT NULL ORDER BY bh3"),
              (QVector<QVariantList>{{"1122", 9.0, 0.0, QStringLiteral("补记\r\n"), QStringLiteral("调整")},
                                     {"6001", 0.0, 9.0, QStringLiteral("补记\r\n"), QStringLiteral("调整")}}));
    EXPECT_EQ(project->rows("SELECT zrow, zcol, zfwrow, zfwcol FROM zsjwtk1"), (QVector<QVariantList>{{10, 2, 0, 1}}));
    // --notes wasn't given, so the notes table stays empty although the workbook has such a
    // comment.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zbbfzk1").toInt(), 0);
    // Each draft is expected as a Word book under the phase 审计报告; the @ before the extension marks
    // a book's own document.
    for (const QString &draft : {QStringLiteral("调整分录草稿"), QStringLiteral("审计问题草稿")})
        EXPECT_TRUE(QFileInfo::exists(workpath(key) + key + QStringLiteral("-审计报告-") + draft + "@" +
                                      QString::fromLatin1(papers::DocumentExtension)))
            << draft.toStdString();

    // Again, the file still in input/, with --notes only: the notes are
    // gathered, the issues stay.
    ASSERT_TRUE(QFileInfo::exists(in));
    // --yes is needed now because the first run has put this paper into the project.
    run = testkit::runAdtool({"--home", home, "paper", "import", "--project", key, "--yes", "--notes"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(project->rows("SELECT zrow, zcol, zfwrow, zfwcol FROM zbbfzk1"), (QVector<QVariantList>{{12, 2, 1, 0}}));
    EXPECT_EQ(project->rows("SELECT zrow, zcol FROM zsjwtk1"), (QVector<QVariantList>{{10, 2}}));
}

// adtool paper import of each crafted file, under 2 GB of address space
// (a minute only guards against a hang): a workbook that crosses a bound
// ends in a message naming it, under 1 GB; the rest is imported (the
// gathering after it reads no document, and no cell formats).
TEST_F(PaperExchangeTest, CraftedFilesImportOrEndInAMessageNamingTheFileWithin2GB)
{
    // Runs the import once for each crafted file, in one project, so each pass has to clean up for
    // the next.
    const QString home = install.root();
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        SCOPED_TRACE(c.name);
        const QString name = kPhase + (c.isDocument() ? QStringLiteral("-导入@.docx") : QStringLiteral("-导入.xlsx"));
        const QString file = c.write(home + "input/" + name);
        const testkit::BoundedRun r =
            testkit::runAdtoolBounded({"--home", home, "paper", "import", "--project", key, "--yes", "--empty-input"},
                                      2000, 60);
        ASSERT_TRUE(r.ended);
        EXPECT_LT(r.peakMegabytes, testkit::residentBound(1000));
        if (c.opens || c.inStyles || c.isDocument()) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("已导入：") + name)) << r.out.toStdString();
        } else {
            EXPECT_EQ(r.code, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(name)) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        }
        // Holds after a failed import as well: --empty-input clears the refused file, so the next
        // pass finds only its own.
        EXPECT_FALSE(QFileInfo::exists(file));
        // The next file is judged on its own: the imported paper is made sound.
        if (!c.isDocument()) {
            const QString imported = paper(key, kPhase, QStringLiteral("导入"), ExcelBook);
            // After a refused import there may be nothing to remove, so the result isn't checked.
            // The plain workbook goes to the same path, because later passes import into this
            // project again.
            QFile::remove(imported);
            office::Workbook::create(imported, "A1")->save();
        }
    }
}

} // namespace
