/*
 * Runs the template index rebuild on real folders in a temporary installation and compares the
 * rows of zsjk1 and zsjk2 with fixed lists. The fixture lays out set 甲 without indexing it; the
 * tests do that through rebuildTemplateIndex or the adtool command, for all sets or for 甲 alone,
 * and both ways have to give kBooks and kSheets. The first rebuild renames a file on disk, so a
 * later run in the same test starts from different names. Other cases are an unreadable workbook,
 * a write that fails halfway and an empty root.
 */
#include "papers/folder_indexer.h"
#include "papers/paper_name.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"

#include <pugixml.hpp>
#include "testkit/adtool_run.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// The default content is no real document, which is enough for .docx and .bmp because the scan
// goes by their names; a .xlsx has to open, so workbook() makes those. A failed ASSERT_TRUE leaves
// this helper but not the test that called it.
void touch(const QString &path, const QByteArray &bytes = "paper")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Needs at least one name: the first goes to create and the others are added after it in order.
void workbook(const QString &path, const QStringList &sheets)
{
    QDir().mkpath(QFileInfo(path).path());
    auto wb = office::Workbook::create(path, sheets.first());
    for (const QString &s : sheets.mid(1))
        wb->addSheet(s);
    wb->save();
}

// Adds a chart sheet "图表" between the workbook's sheets, as Excel writes one.
void addChartSheet(const QString &path)
{
    auto pkg = office::OoxmlPackage::open(path);
    // The chart sheet takes a part, a content type for it, a relationship from xl/workbook.xml and
    // an entry in the sheet list that carries the relationship's id. The target
    // chartsheets/sheet1.xml is relative to the folder xl.
    pkg->writePart("xl/chartsheets/sheet1.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                   "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>");
    pkg->setOverrideContentType("xl/chartsheets/sheet1.xml",
                                "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml");
    const QString id = pkg->addRelationship(
        "xl/workbook.xml", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet",
        "chartsheets/sheet1.xml");
    pugi::xml_document doc;
    pkg->loadXml("xl/workbook.xml", doc);
    pugi::xml_node sheets = doc.child("workbook").child("sheets");
    // Goes after the first sheet, which makes the order Sheet1, 图表, 数据. A count that included
    // chart sheets would then give 数据 3 instead of the expected 2.
    pugi::xml_node chart = sheets.insert_child_after("sheet", sheets.first_child());
    chart.append_attribute("name") = "图表";
    chart.append_attribute("sheetId") = "99";
    chart.append_attribute("r:id") = id.toUtf8().constData();
    pkg->storeXml("xl/workbook.xml", doc);
    pkg->save();
}

// Set 甲 under the template root of a fresh installation, laid out as an
// auditor keeps a template set.
class TemplateFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = install.sourcePath() + QStringLiteral("底稿模板/");
        const QString set = root + QStringLiteral("甲/");
        workbook(set + QStringLiteral("审计准备/a.xlsx"), {"Sheet1", QStringLiteral("数据")});
        addChartSheet(set + QStringLiteral("审计准备/a.xlsx"));
        workbook(set + QStringLiteral("审计准备/b.xlsx"), {"Sheet1"});
        // c@.docx has the "@" form already, while x.docx gets it by renaming. A-1, A-2 and P-1 are
        // details without a book file, so rows for A and P have to be made from them. The
        // extension of readme.txt is not among those scanned.
        touch(set + QStringLiteral("审计准备/c@.docx"));
        touch(set + QStringLiteral("审计准备/x.docx"));
        touch(set + QStringLiteral("审计实施/A-1.docx"));
        touch(set + QStringLiteral("审计实施/A-2.docx"));
        touch(set + QStringLiteral("审计实施/P-1.bmp"));
        touch(set + QStringLiteral("审计实施/readme.txt"));
        // Folders without files still count as phases. 其他 is not in the phase-number table and so
        // ends up with 0.
        for (const char *phase : {"审计报告", "资产类", "其他"})
            QDir().mkpath(set + QString::fromUtf8(phase));
        system = db::Database::open(install.dataPath() + "mhsys.db");
    }

    // Gives phase:book:bookbh:onlyone for each book. The length test leaves out the phase rows,
    // whose bookname is NULL.
    QStringList books(const QString &set = QStringLiteral("甲"))
    {
        return testkit::rowTexts(*system,
                    "SELECT sjjdname, bookname, bookbh, onlyone FROM zsjk1 WHERE mbmc = ?1 AND LENGTH(bookname) > 0 "
                    "ORDER BY sjjdname, bookname",
                    {set});
    }
    QStringList sheets(const QString &set = QStringLiteral("甲"))
    {
        return testkit::rowTexts(*system,
                    "SELECT bookname, sheetname, sheetbh, sheetlx, bookbh FROM zsjk2 WHERE mbmc = ?1 "
                    "ORDER BY bookname, sheetbh",
                    {set});
    }
    QStringList phases(const QString &set = QStringLiteral("甲"))
    {
        return testkit::rowTexts(*system,
                    "SELECT sjjdname, jdbh FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL ORDER BY sjjdname", {set});
    }

    testkit::TempInstall install;
    QString root;
    db::DatabasePtr system;
};

// The third field is the place within one extension: a and b are 0 and 1 among the .xlsx files, c
// and x are 0 and 1 among the .docx files. A and P have 0 because their rows come from details,
// whose kind also decides theirs: P-1.bmp has sheet kind 9 and gives book kind 5.
const QStringList kBooks = {QStringLiteral("审计准备:a:0:1"), QStringLiteral("审计准备:b:1:1"),
                            QStringLiteral("审计准备:c:0:2"), QStringLiteral("审计准备:x:1:2"),
                            QStringLiteral("审计实施:A:0:2"), QStringLiteral("审计实施:P:0:5")};
// The fields are book:sheet:sheetbh:sheetlx:bookbh. In b:SHEET1:1:4:1 the first 1 is the
// worksheet's position, counted from 1, and the last is the number of book b. In A:2:1:3:0 the 1
// is the place of A-2.docx in the file list, counted from 0.
const QStringList kSheets = {QStringLiteral("A:1:0:3:0"),      QStringLiteral("A:2:1:3:0"),
                             QStringLiteral("a:SHEET1:1:4:0"), QStringLiteral("a:数据:2:4:0"),
                             QStringLiteral("b:SHEET1:1:4:1"), QStringLiteral("P:1:0:9:0")};

TEST_F(TemplateFoldersTest, RebuildOfAllSetsReadsTheFoldersAndNumbersThePhases)
{
    papers::FolderIndexer indexer;
    const papers::FolderIndex index = papers::rebuildTemplateIndex(*system, root, {}, indexer);
    EXPECT_EQ(books(), kBooks);
    EXPECT_EQ(sheets(), kSheets);
    EXPECT_EQ(phases(), (QStringList{QStringLiteral("其他:0"), QStringLiteral("审计准备:1"),
                                     QStringLiteral("审计实施:3"), QStringLiteral("审计报告:6"),
                                     QStringLiteral("资产类:3")}));
    // Plain names take the "@" form; the books and sheets carry their phase's number.
    EXPECT_EQ(index.renamed, QStringList{root + QStringLiteral("甲/审计准备/x@.docx")});
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("甲/审计准备/x@.docx")));
    // SHEET1 occurs in a and in b, but both lie in 审计准备, so either row gives 1.
    EXPECT_EQ(system->scalar("SELECT jdbh FROM zsjk2 WHERE mbmc = ?1 AND sheetname = ?2", {QStringLiteral("甲"), "SHEET1"})
                  .toInt(),
              1);
    // The delivered set is read back from its own folders.
    EXPECT_GT(books(QStringLiteral("通用审计底稿")).size(), 5);

    // x@.docx is on disk by now, so a second run has nothing to rename and must give the same
    // rows.
    const papers::FolderIndex again = papers::rebuildTemplateIndex(*system, root, {}, indexer);
    EXPECT_TRUE(again.renamed.isEmpty());
    EXPECT_EQ(books(), kBooks);
}

TEST_F(TemplateFoldersTest, OneSetGivesTheSameBooksAndLeavesOtherSetsAlone)
{
    // Read before the refresh, to be compared with the rows of that set afterwards.
    const QStringList delivered = books(QStringLiteral("通用审计底稿"));
    QDir().mkpath(root + QStringLiteral("甲/审计实施/旧稿"));  // a subfolder names its phase once
    papers::FolderIndexer indexer;
    papers::rebuildTemplateIndex(*system, root, QStringLiteral("甲"), indexer);
    EXPECT_EQ(books(), kBooks);
    EXPECT_EQ(sheets(), kSheets);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 AND bookname IS NULL",
                             {QStringLiteral("甲"), QStringLiteral("审计实施")})
                  .toInt(),
              1);
    EXPECT_EQ(books(QStringLiteral("通用审计底稿")), delivered);
    // A set refreshed again keeps the numbers its phases were given.
    system->execute("UPDATE zsjk1 SET jdbh = 9 WHERE mbmc = ?1 AND sjjdname = ?2",
                    {QStringLiteral("甲"), QStringLiteral("其他")});
    // The number table does not know 其他 and would give 0, so a 9 after this run shows that the old
    // number was carried over.
    papers::rebuildTemplateIndex(*system, root, QStringLiteral("甲"), indexer);
    EXPECT_TRUE(phases().contains(QStringLiteral("其他:9")));
    EXPECT_TRUE(phases().contains(QStringLiteral("审计报告:6")));
}

TEST_F(TemplateFoldersTest, UnreadableWorkbookIsReportedAndGetsNoSheets)
{
    touch(root + QStringLiteral("甲/审计准备/坏.xlsx"), "not a zip");
    papers::FolderIndexer indexer;
    QStringList reported;
    indexer.report = [&](const QString &m) { reported << m; };
    // The empty name takes the path through scanTemplateRoot, 甲 the one through scanTemplateSet.
    // In the first case a single message also means that the workbooks of the delivered set
    // opened.
    for (const QString &set : {QString(), QStringLiteral("甲")}) {
        reported.clear();
        papers::rebuildTemplateIndex(*system, root, set, indexer);
        EXPECT_EQ(reported, QStringList{"(" + root + QStringLiteral("甲/审计准备/坏)不能打开！\n\r文件薄被锁定或文件已经损坏")});
        // The book row stays although its worksheets are unknown. 坏.xlsx comes third in the .xlsx
        // list, hence the number 2.
        EXPECT_TRUE(books().contains(QStringLiteral("审计准备:坏:2:1")));
        EXPECT_EQ(sheets(), kSheets);
    }
}

TEST_F(TemplateFoldersTest, FailedWriteLeavesTheOldIndex)
{
    const QStringList before = testkit::rowTexts(*system, "SELECT * FROM zsjk1 ORDER BY rowid");
    const QStringList beforeSheets = testkit::rowTexts(*system, "SELECT * FROM zsjk2 ORDER BY rowid");
    // Strikes when worksheet 数据 is inserted, after the deletes, the new zsjk1 rows and SHEET1 of
    // the same book. In SQLite ABORT takes back just the failing statement, so undoing the rest is
    // left to the transaction. A TEMP trigger belongs to one connection, so the rebuild has to run
    // on system.
    system->exec("CREATE TEMP TRIGGER fail BEFORE INSERT ON zsjk2 WHEN NEW.sheetname = '数据' "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    papers::FolderIndexer indexer;
    for (const QString &set : {QString(), QStringLiteral("甲")}) {
        EXPECT_THROW(papers::rebuildTemplateIndex(*system, root, set, indexer), db::DbError);
        EXPECT_EQ(testkit::rowTexts(*system, "SELECT * FROM zsjk1 ORDER BY rowid"), before);
        EXPECT_EQ(testkit::rowTexts(*system, "SELECT * FROM zsjk2 ORDER BY rowid"), beforeSheets);
    }
}

TEST_F(TemplateFoldersTest, EmptyRootLeavesNoRows)
{
    const QString empty = install.tempPath() + "/empty/";
    QDir().mkpath(empty);
    papers::FolderIndexer indexer;
    // A rebuild of all sets clears both tables completely, so the counts below are taken over all
    // sets and not for 甲 alone.
    papers::rebuildTemplateIndex(*system, empty, {}, indexer);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk1").toInt(), 0);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk2").toInt(), 0);
}

TEST_F(TemplateFoldersTest, AdtoolRebuildsAndRefusesAnUnknownSet)
{
    // The command works on the fixture's installation, so its rows can be read back through
    // system.
    const auto run = testkit::runAdtool({"--home", install.root(), "template", "rebuild"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("改名：x@.docx")));
    EXPECT_EQ(books(), kBooks);
    const auto again = testkit::runAdtool({"--home", install.root(), "template", "rebuild", "--set", QStringLiteral("甲")});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("改名")));
    // There is no folder for 乙. The command must end with code 2 and leave the rows of 甲 as they
    // were.
    const auto unknown = testkit::runAdtool({"--home", install.root(), "template", "rebuild", "--set", QStringLiteral("乙")});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(books(), kBooks);
}

} // namespace
