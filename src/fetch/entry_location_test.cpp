// Adjusting entries made at a cell through a scripted editor, note and
// issue locations and the audit mark: the table below the cell, the rows
// under it, the comment and the location rows.
#include "fetch/entry_location.h"
#include "fetch/paper_fixture_test.h"
#include "platform/office/appbook.h"
#include "platform/office/paper_window.h"
#include "testkit/file_and_row_checks.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ad;
using fetch::EditedEntry;
using fetch::EntryLine;
using fetch::testing::PaperProject;

namespace {

// One project, built on the first call, serves the tests here, so papers and table rows made by
// one test are still there for the next. Each test therefore works in papers with names of their
// own.
PaperProject &sample()
{
    static PaperProject s;
    fetch::installEntryAndLocation(fetch::fetchHooks());
    return s;
}

// The auditor's entry as the editor would record it in ztzflk1/ztzflk1cfl.
struct Scripted {
    QVector<EntryLine> adjusting, reclassification;
    QStringList remark, reclassificationRemark;
    bool accept = true;
    // What the editor was last handed. A test can put a marker text here first; if it is still
    // there afterwards, the editor was not opened.
    QStringList seenOldText;
};

// Installs an editor that answers from script without a dialog. It holds script by reference, so a
// test can change the lines between two entries; script must outlive each makeEntry call that
// reaches the editor.
void useEditor(Scripted &script)
{
    fetch::entryEditor() = [&script](fetch::Tzworkf1 &e, const QStringList &oldText) {
        script.seenOldText = oldText;
        EditedEntry out;
        if (!script.accept)
            return out;
        db::Database &db = e.project();
        // Both tables are emptied first, or lines of an earlier entry would be read back with the
        // new ones.
        db.exec("DELETE FROM ztzflk1");
        db.exec("DELETE FROM ztzflk1cfl");
        auto write = [&](const char *table, const QVector<EntryLine> &lines) {
            for (const EntryLine &l : lines)
                db.execute(QStringLiteral("INSERT INTO %1 (kmbh, kmmc, dbt, jf, df, bh) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                               .arg(table),
                           {l.kmbh, l.kmmc, l.dbt, l.jf, l.df, l.bh});
        };
        write("ztzflk1", script.adjusting);
        write("ztzflk1cfl", script.reclassification);
        // The lines go through the two tables and are read back, so the tests also cover the
        // reading of what an editor stored there.
        fetch::readEditedLines(db, out);
        out.accepted = true;
        out.remark = script.remark;
        out.reclassificationRemark = script.reclassificationRemark;
        out.cflyn = "不调整";
        return out;
    };
}

// 调整分录 制作 at a cell of the paper, as the workspace command does.
QStringList makeEntry(PaperProject &s, const QString &book, const QString &cell)
{
    // A fresh Appbook for each entry makes a remake start from the saved file, with nothing of the
    // old table kept in an open workbook.
    office::Appbook excel;
    fetch::FetchContext c = s.context(book);
    office::Workbook *wb = excel.item(excel.open(s.file(book)));
    // The engine is given no cell, so the place of the entry is the active cell of the active
    // workbook. The parsed result is used unchecked: cell must be a valid address.
    wb->sheet(0)->setActiveCell(*office::parseCell(cell));
    excel.activate(wb);
    fetch::Tzworkf1 e(*s.db, excel, c);
    QStringList said;
    // Messages are collected and each question is answered yes. An empty result means the entry
    // went through without a word, or was abandoned in the editor.
    e.message = [&](const QString &m) { said << m; };
    e.confirm = [](const QString &) { return true; };
    e.zini();
    try {
        e.zsetexeclgs(fetch::AdjustingEntry);
    } catch (const fetch::FetchError &x) {
        said << x.message();  // the workspace shows it the same way
    }
    return said;
}

QString text(const office::Worksheet &w, int row, int col)
{
    return w.value(row, col).toString();
}

// Makes a table of 3 adjusting and 2 reclassification lines at B3, then remakes it with one line.
// Below its header a table takes the adjusting lines, one separating row and the reclassification
// lines: 3 + 1 + 2 = 6 rows, then 1 + 1 + 0 = 2.
TEST(AdjustingEntry, ARemadeEntryReplacesExactlyItsOldRows)
{
    PaperProject &s = sample();
    const QString book = "调整分录底稿";
    s.addPaper(book, {"A"});
    s.edit(book, [](office::Workbook &wb) {
        // These cells show how many rows really came and went: B12 moves to B18 with the first
        // entry, and after the second it stands at 18 - 6 + 2 = 14.
        wb.sheet(0)->setText(12, 2, "下方内容");
        wb.sheet(0)->setNumber(13, 4, 99);
    });
    Scripted script;
    script.adjusting = {{"1122", "应收账款", "", 1000, 0, 1},
                        {"6001", "主营业务收入", "", 0, 884.96, 2},
                        {"2221", "应交税费", "", 0, 115.04, 3}};
    script.reclassification = {{"1122", "应收账款", "", 200, 0, 4}, {"2203", "预收账款", "", 0, 200, 5}};
    script.remark = {"补记收入", "见合同"};
    script.reclassificationRemark = {"预收重分类"};
    useEditor(script);
    EXPECT_TRUE(makeEntry(s, book, "B3").isEmpty());

    // The paper is opened again from disk, so the checks see what was saved and not the engine's
    // workbook.
    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *w = wb->sheet(0);
    const QStringList header = {"科目编号", "科目名称", "借方", "贷方", "备注", "编号"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(text(*w, 3, 2 + k), header[k]);
        EXPECT_TRUE(w->style(3, 2 + k).bold);
    }
    EXPECT_EQ(w->style(3, 2).fill, office::excelColorIndex(36));
    EXPECT_EQ(text(*w, 4, 2), "1122");
    EXPECT_EQ(w->value(5, 5).number, 884.96);
    EXPECT_EQ(text(*w, 6, 3), "应交税费");
    // Row 7 separates the parts: adjusting lines are in rows 4 to 6, reclassification lines in
    // rows 8 and 9. The loop below checks its dividing border.
    EXPECT_TRUE(text(*w, 7, 2).isEmpty());
    EXPECT_EQ(text(*w, 9, 2), "2203");
    for (int col = 2; col <= 6; ++col) {
        EXPECT_EQ(w->style(7, col).border[2], "thin") << col;
        EXPECT_EQ(w->style(7, col).borderColor[2], office::excelColorIndex(5));
    }
    // Remark and number are merged over their part. The second part counts from the separating
    // row, so its merges run from row 7 to 9 and its texts stand in row 7, not row 8.
    EXPECT_TRUE(w->mergedRanges().contains(office::CellRange{{4, 6}, {6, 6}}));
    EXPECT_TRUE(w->mergedRanges().contains(office::CellRange{{4, 7}, {6, 7}}));
    EXPECT_TRUE(w->mergedRanges().contains(office::CellRange{{7, 6}, {9, 6}}));
    EXPECT_EQ(text(*w, 4, 6), "补记收入\n见合同");
    EXPECT_EQ(text(*w, 4, 7), "3");
    EXPECT_EQ(text(*w, 7, 6), "预收重分类");
    EXPECT_EQ(text(*w, 7, 7), "5");
    EXPECT_EQ(text(*w, 18, 2), "下方内容");
    const QStringList comment = fetch::formulaLines(w->comment(3, 2)->text);
    EXPECT_EQ(comment.first(), "---调整分录---");
    // A comment line holds kmbh, kmmc, dbt, jf and df, joined by commas. dbt is empty here, hence
    // the two commas in a row; bh is left out.
    EXPECT_TRUE(comment.contains("6001,主营业务收入,,0,884.96"));
    EXPECT_EQ(comment.last(), "已取行数：6");
    EXPECT_EQ(comment.value(comment.indexOf("重分类有效：------") + 1), "不调整");

    // Remade as one line without reclassification: the 6 rows go, 2 come.
    script.adjusting = {{"1002", "银行存款", "", 50, 0, 1}};
    script.reclassification.clear();
    script.remark = {"更正"};
    script.reclassificationRemark.clear();
    EXPECT_TRUE(makeEntry(s, book, "B3").isEmpty());
    // The editor is handed the comment of the old table, so the count is still 6 although script
    // now holds one line.
    EXPECT_EQ(script.seenOldText.last(), "已取行数：6");
    wb = office::Workbook::open(s.file(book));
    w = wb->sheet(0);
    EXPECT_EQ(text(*w, 3, 2), "科目编号");
    EXPECT_EQ(text(*w, 4, 2), "1002");
    EXPECT_EQ(w->value(4, 4).number, 50);
    EXPECT_EQ(text(*w, 4, 6), "更正");
    EXPECT_EQ(text(*w, 4, 7), "1");
    for (int col = 2; col <= 7; ++col)
        EXPECT_TRUE(text(*w, 5, col).isEmpty()) << col;
    // Without reclassification lines the separating row 5 stays but has no border, and a part of
    // one row needs no merge.
    EXPECT_TRUE(w->style(5, 2).border[2].isEmpty());
    EXPECT_TRUE(w->mergedRanges().isEmpty());
    EXPECT_EQ(text(*w, 14, 2), "下方内容");
    EXPECT_EQ(w->value(15, 4).number, 99);
    EXPECT_EQ(fetch::formulaLines(w->comment(3, 2)->text).last(), "已取行数：2");
}

// The paper as the auditor sees it after making an entry, for the
// documentation when AD_SCREENSHOT_DIR is set.
TEST(AdjustingEntry, Screenshot)
{
    if (qEnvironmentVariable("AD_SCREENSHOT_DIR").isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    PaperProject &s = sample();
    const QString book = "应收账款审定表";
    s.addPaper(book, {"审定表"});
    s.edit(book, [](office::Workbook &wb) {
        wb.sheet(0)->setText(1, 1, "应收账款审计调整");
        wb.sheet(0)->setText(12, 1, "审计结论：调整后余额可以确认。");
    });
    Scripted script;
    script.adjusting = {{"1122", "应收账款", "", 11300, 0, 1},
                        {"6001", "主营业务收入", "", 0, 10000, 2},
                        {"2221", "应交税费", "", 0, 1300, 3}};
    script.reclassification = {{"1122", "应收账款", "", 5000, 0, 4}, {"2203", "预收账款", "", 0, 5000, 5}};
    script.remark = {"12月发出商品未确认收入"};
    script.reclassificationRemark = {"预收账款借方余额重分类"};
    useEditor(script);
    makeEntry(s, book, "B3");
    auto wb = office::Workbook::open(s.file(book));
    office::PaperWindow w(wb.get());
    w.resize(900, 420);
    w.setActiveCell({1, 1});
    EXPECT_TRUE(fetch::testing::saveScreenshot(w, "adjusting-entry-table.png"));
}

// Covers both answers to a table edited by hand. When the paper still knows which cells the table
// wrote, the remake stops and changes nothing; when it does not, the new table is written and the
// changed old rows are kept below it.
TEST(AdjustingEntry, ATableChangedSinceItWasWrittenStopsTheRemake)
{
    PaperProject &s = sample();
    const QString book = "调整分录改动";
    s.addPaper(book, {"A"});
    Scripted script;
    script.adjusting = {{"1122", "应收账款", "", 10, 0, 1}, {"6001", "主营业务收入", "", 0, 10, 2}};
    useEditor(script);
    makeEntry(s, book, "B2");
    s.edit(book, [](office::Workbook &wb) { wb.sheet(0)->setText(3, 3, "审计员改过"); });

    script.adjusting = {{"1001", "库存现金", "", 5, 0, 1}};
    script.seenOldText = {"未打开"};
    const QStringList said = makeEntry(s, book, "B2");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("B3:G3")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("没有写入")) << said[0].toStdString();
    EXPECT_EQ(script.seenOldText, QStringList{"未打开"});  // stopped before the editor
    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *w = wb->sheet(0);
    EXPECT_EQ(text(*w, 3, 2), "1122");
    EXPECT_EQ(text(*w, 3, 3), "审计员改过");
    EXPECT_EQ(text(*w, 4, 2), "6001");
    EXPECT_EQ(fetch::formulaLines(w->comment(2, 2)->text).last(), "已取行数：3");

    // A paper whose table was written before tables kept their cells: the
    // changed old rows are kept below the new table, and the auditor told.
    s.edit(book, [](office::Workbook &wb) {
        // The cells of a table are remembered in defined names of the workbook. Removing them all
        // leaves the table and its comment without that record.
        for (const office::DefinedName &n : wb.definedNames())
            wb.removeDefinedName(n.name, n.localSheet);
    });
    const QStringList told = makeEntry(s, book, "B2");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("未删除")) << told[0].toStdString();
    wb = office::Workbook::open(s.file(book));
    w = wb->sheet(0);
    EXPECT_EQ(text(*w, 3, 2), "1001");
    // The new table takes row 3 for its line and row 4 as separating row, so the two old lines
    // move from rows 3 and 4 to rows 5 and 6.
    EXPECT_EQ(text(*w, 5, 3), "审计员改过");
    EXPECT_EQ(text(*w, 6, 2), "6001");
}

// A merged range over the header row (A10:G10 of an 审定表) would hide the
// header in its hidden cells: 制作 stops before the editor, naming it.
TEST(AdjustingEntry, AMergedRangeOverTheHeaderStopsIt)
{
    PaperProject &s = sample();
    const QString book = "调整分录合并";
    s.addPaper(book, {"A"});
    s.edit(book, [](office::Workbook &wb) { wb.sheet(0)->merge({{10, 1}, {10, 7}}); });
    // Taken after the merge is in the file, so the later comparison proves that the refused entry
    // left the file as it was.
    const QByteArray before = testkit::fileDigest(s.file(book));
    Scripted script;
    script.adjusting = {{"1122", "应收账款", "", 10, 0, 1}, {"6001", "主营业务收入", "", 0, 10, 2}};
    script.seenOldText = {"未打开"};
    useEditor(script);
    const QStringList said = makeEntry(s, book, "B10");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("A10:G10")) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains("没有写入")) << said[0].toStdString();
    EXPECT_EQ(script.seenOldText, QStringList{"未打开"});
    EXPECT_EQ(testkit::fileDigest(s.file(book)), before);
    // Counted before the second entry below, which is allowed to go through. A refused entry must
    // leave no row in the project either.
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM ztzflk2 WHERE bookname LIKE ?1", {"%" + book}).toInt(), 0);

    // Beside the merge the entry is made as usual.
    EXPECT_TRUE(makeEntry(s, book, "B12").isEmpty());
}

// Cells of the paper that the table did not write: in its header row it
// stops, beside and below its rows they stay where the auditor put them.
TEST(AdjustingEntry, TheTableOwnsOnlyTheCellsItWrote)
{
    PaperProject &s = sample();
    const QString book = "应收账款审定";
    s.addPaper(book, {"审定表"});
    s.edit(book, [](office::Workbook &wb) {
        office::Worksheet &w = *wb.sheet(0);
        // A header at C6 would take C6 to H6, where D6 and E6 are filled; B6 lies outside. C20 and
        // J20 share a row, one inside the columns of a table at C19 and one beside them.
        w.setText(6, 2, "应收账款");
        w.setNumber(6, 4, 1500);
        w.setNumber(6, 5, 300);
        w.setFormula(11, 3, "=SUM(D6:D10)");
        w.setText(20, 3, "右侧说明");
        w.setText(20, 10, "旁注");
    });
    const QByteArray before = [&] {
        QFile f(s.file(book));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Scripted script;
    script.adjusting = {{"1122", "应收账款", "", 100, 0, 1}, {"6001", "主营业务收入", "", 0, 100, 2}};
    script.remark = {"补记"};
    useEditor(script);
    script.seenOldText = {"未打开"};

    // At C6 the header would cover D6 and E6: nothing is written.
    const QStringList said = makeEntry(s, book, "C6");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("D6、E6")) << said[0].toStdString();
    EXPECT_EQ(script.seenOldText, QStringList{"未打开"});
    QFile f(s.file(book));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // At a free place the table is written; the cells round it stay.
    EXPECT_TRUE(makeEntry(s, book, "C19").isEmpty());
    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *w = wb->sheet(0);
    // Header in row 19, lines in 20 and 21, separating row 22: three rows were inserted, so row 20
    // moved to 23. J20 moved with it although it is outside the table's columns.
    EXPECT_EQ(text(*w, 19, 3), "科目编号");
    EXPECT_EQ(text(*w, 20, 3), "1122");
    EXPECT_EQ(text(*w, 21, 3), "6001");
    EXPECT_EQ(text(*w, 23, 3), "右侧说明");  // moved down by the inserted rows
    EXPECT_EQ(text(*w, 23, 10), "旁注");
    EXPECT_EQ(w->formula(11, 3), "=SUM(D6:D10)");
    EXPECT_EQ(w->value(6, 4).number, 1500);

    // Something beside the table's rows, then a rerun with more lines:
    // only the table's own cells change.
    s.edit(book, [](office::Workbook &wb) { wb.sheet(0)->setText(20, 10, "审计员旁注"); });
    // Now 3 + 1 + 2 = 6 rows, three more than before. The old three rows keep their place, so the
    // note in J20 stays, and the text below moves from 23 to 26.
    script.adjusting = {{"1122", "应收账款", "", 100, 0, 1},
                        {"6001", "主营业务收入", "", 0, 80, 2},
                        {"2221", "应交税费", "", 0, 20, 3}};
    script.reclassification = {{"1122", "应收账款", "", 5, 0, 4}, {"2203", "预收账款", "", 0, 5, 5}};
    EXPECT_TRUE(makeEntry(s, book, "C19").isEmpty());
    wb = office::Workbook::open(s.file(book));
    w = wb->sheet(0);
    EXPECT_EQ(text(*w, 20, 10), "审计员旁注");
    EXPECT_EQ(text(*w, 22, 3), "2221");
    EXPECT_EQ(text(*w, 25, 3), "2203");
    EXPECT_EQ(text(*w, 26, 3), "右侧说明");
    EXPECT_EQ(text(*w, 26, 10), "旁注");
    EXPECT_EQ(fetch::formulaLines(w->comment(19, 3)->text).last(), "已取行数：6");

    // And back to one line: the rows left over go where nothing else is in
    // them; the row with the side note stays.
    script.adjusting = {{"1002", "银行存款", "", 1, 0, 1}};
    script.reclassification.clear();
    EXPECT_TRUE(makeEntry(s, book, "C19").isEmpty());
    wb = office::Workbook::open(s.file(book));
    w = wb->sheet(0);
    EXPECT_EQ(text(*w, 20, 3), "1002");
    EXPECT_EQ(text(*w, 20, 10), "审计员旁注");
    // The table now takes rows 20 and 21 only. Four of its six rows were deleted, so the text
    // below returns from 26 to 22, and row 21 is the empty separating row.
    for (int col = 3; col <= 8; ++col)
        EXPECT_TRUE(text(*w, 21, col).isEmpty()) << col;
    EXPECT_EQ(text(*w, 22, 3), "右侧说明");
    EXPECT_EQ(text(*w, 22, 10), "旁注");
    // A merge left from the longer table would reach into the auditor's rows, so whatever merge
    // remains must end by row 21.
    EXPECT_TRUE(w->mergedRanges().isEmpty() ||
                std::all_of(w->mergedRanges().begin(), w->mergedRanges().end(),
                            [](const office::CellRange &m) { return m.last.row <= 21; }));
}

TEST(AdjustingEntry, OnlyReclassificationKeepsTheHeaderUnmerged)
{
    PaperProject &s = sample();
    const QString book = "只有重分类";
    s.addPaper(book, {"A"});
    Scripted script;
    // With no adjusting lines the separating row 5 follows the header at once and the lines stand
    // in rows 6 and 7, which gives the count 0 + 1 + 2 = 3.
    script.reclassification = {{"1122", "应收账款", "", 3, 0, 1}, {"2203", "预收账款", "", 0, 3, 2}};
    script.remark = {"不应出现"};
    script.reclassificationRemark = {"重分类"};
    useEditor(script);
    makeEntry(s, book, "C4");
    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *w = wb->sheet(0);
    EXPECT_EQ(text(*w, 4, 7), "备注");
    EXPECT_EQ(text(*w, 4, 8), "编号");
    // The whole list is compared, so a merge touching header row 4 fails here. For a part without
    // lines, a range from its first to its last row would run backwards, from 5 to 4.
    EXPECT_EQ(w->mergedRanges(), (QList<office::CellRange>{{{5, 7}, {7, 7}}, {{5, 8}, {7, 8}}}));
    EXPECT_EQ(text(*w, 5, 7), "重分类");
    EXPECT_EQ(text(*w, 6, 3), "1122");
    EXPECT_EQ(fetch::formulaLines(w->comment(4, 3)->text).last(), "已取行数：3");
}

TEST(AdjustingEntry, WithoutEditorOrAbandonedNothingIsWritten)
{
    PaperProject &s = sample();
    const QString book = "无编辑器";
    s.addPaper(book, {"A"});
    // The editor is a global setting, so one left by an earlier test is taken away first.
    fetch::entryEditor() = nullptr;
    EXPECT_EQ(makeEntry(s, book, "B2"), QStringList{"该功能尚在建设中。"});
    Scripted script;
    script.accept = false;
    useEditor(script);
    EXPECT_TRUE(makeEntry(s, book, "B2").isEmpty());
    auto wb = office::Workbook::open(s.file(book));
    EXPECT_FALSE(wb->sheet(0)->comment(2, 2));
    EXPECT_TRUE(wb->sheet(0)->value(2, 2).isEmpty());
}

// Goes through adtool on the command line. A second location at the same cell replaces the first,
// and each kind has its own table: 5 goes to zbbfzk1, 6 to zsjwtk1.
TEST(Location, OneRowPerCellWithANewNumberEachTime)
{
    PaperProject &s = sample();
    const QString book = "附注底稿";
    s.addPaper(book, {"A"});
    auto write = [&](const QString &kind, const QString &cell, int rows, int cols) {
        return s.adtool({"fetch", "write", "--project", s.project.key, "--paper", QFileInfo(s.file(book)).fileName(),
                         "--sheet", "A", "--cell", cell, "--kind", kind, "--rows", QString::number(rows), "--cols",
                         QString::number(cols), "--yes"});
    };
    // B5 is written twice: its first row had number 1 and gives way to one with number 2, then D7
    // gets 3. Kind 6 counts in its own table and starts at 1.
    struct Step {
        QString kind, cell;
        int rows, cols;
    } steps[] = {{"5", "B5", 3, 2}, {"5", "B5", 4, 1}, {"5", "D7", 1, 1}, {"6", "B9", 2, 2}};
    for (const Step &st : steps)
        ASSERT_EQ(write(st.kind, st.cell, st.rows, st.cols).code, 0) << st.cell.toStdString();

    // These queries do not filter by paper, so this test has to run before others that add rows to
    // the two tables of the shared project.
    const QString select = "SELECT sjjdname, bookname, sheetname, bookbh, sheetbh, notebh, zrow, zcol, zfwrow, zfwcol "
                           "FROM %1 ORDER BY bookbh";
    EXPECT_EQ(s.db->rows(select.arg("zbbfzk1")),
              (QVector<QVariantList>{{s.phase, book, "A", 2, 1, 1, 5, 2, 4, 1}, {s.phase, book, "A", 3, 1, 1, 7, 4, 1, 1}}));
    EXPECT_EQ(s.db->rows(select.arg("zsjwtk1")), (QVector<QVariantList>{{s.phase, book, "A", 1, 1, 1, 9, 2, 2, 2}}));
    // The note says the rows and columns selected: one cell is one row and one column.
    auto wb = office::Workbook::open(s.file(book));
    EXPECT_EQ(wb->sheet(0)->comment(9, 2)->text, "---审计问题---\n行,2,列,2\n");
    EXPECT_EQ(wb->sheet(0)->comment(7, 4)->text, "---报表附注---\n行,1,列,1\n");

    // Each of these must end with code 2: a note without its region, a region of zero rows, and
    // kind 12, neither note nor issue, given --rows.
    struct Bad {
        QStringList args;
    } bad[] = {{{"--kind", "5"}}, {{"--kind", "6", "--rows", "0", "--cols", "1"}}, {{"--kind", "12", "--rows", "1"}}};
    for (const Bad &b : bad) {
        const testkit::ToolRun r = s.adtool(QStringList{"fetch", "write", "--project", s.project.key, "--paper",
                                                        QFileInfo(s.file(book)).fileName(), "--cell", "B11"} +
                                            b.args);
        EXPECT_EQ(r.code, 2) << b.args.join(' ').toStdString();
    }
}

// 报表附注 and 审计问题 制作 in the workspace: the region is what the
// auditor selected in the paper's window with the mouse (a click, or a
// click and a shift-click), stored as its rows and columns.
TEST(Location, TheSelectionOfThePaperWindowIsTheRegion)
{
    PaperProject &s = sample();
    struct Case {
        int kind;
        office::CellPos first, last;
        // Both ends count: from A3 to H6 is 6 - 3 + 1 = 4 rows and 8 - 1 + 1 = 8 columns.
        int rows, columns;
    } cases[] = {{fetch::ReportNote, {5, 2}, {5, 2}, 1, 1},
                 {fetch::ReportNote, {5, 2}, {7, 3}, 3, 2},
                 {fetch::AuditIssue, {3, 1}, {6, 8}, 4, 8},
                 {fetch::AuditIssue, {2, 2}, {2, 2}, 1, 1}};
    int n = 0;
    for (const Case &k : cases) {
        const QString book = QStringLiteral("选区底稿%1").arg(++n);
        s.addPaper(book, {"A"});
        office::Appbook excel;
        office::Workbook *wb = excel.item(excel.open(s.file(book)));
        excel.activate(wb);
        excel.setVisible(true);
        office::PaperWindow *w = excel.window(wb);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTableView *grid = w->grid();
        auto at = [&](office::CellPos p) {
            // Cells count from 1, the model's rows and columns from 0. The grid scrolls first,
            // because a cell must lie in the viewport to be clicked.
            const QModelIndex i = w->model()->index(p.row - 1, p.col - 1);
            grid->scrollTo(i);
            return grid->visualRect(i).center();
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at(k.first));
        if (k.last != k.first)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(k.last));

        // The test sets no selectionRows or selectionColumns here, unlike the next one, which
        // shows no window: the region has to come from the grid.
        fetch::FetchContext c = s.context(book);
        fetch::Tzworkf1 e(*s.db, excel, c);
        e.zini();
        e.zsetexeclgs(k.kind);
        const QString table = k.kind == fetch::ReportNote ? "zbbfzk1" : "zsjwtk1";
        EXPECT_EQ(s.db->rows(QStringLiteral("SELECT zrow, zcol, zfwrow, zfwcol FROM %1 WHERE bookname = ?1").arg(table),
                             {book}),
                  (QVector<QVariantList>{{k.first.row, k.first.col, k.rows, k.columns}}))
            << book.toStdString();
        const QString marker = k.kind == fetch::ReportNote ? "---报表附注---" : "---审计问题---";
        EXPECT_EQ(office::Workbook::open(s.file(book))->sheet(0)->comment(k.first.row, k.first.col)->text,
                  marker + QStringLiteral("\n行,%1,列,%2\n").arg(k.rows).arg(k.columns));
        excel.setVisible(false);
    }
}

TEST(Location, NoRowWhenThePaperCannotBeSaved)
{
    PaperProject &s = sample();
    const QString book = "存不下的底稿";
    s.addPaper(book, {"A"});
    office::Appbook excel;
    office::Workbook *wb = excel.item(excel.open(s.file(book)));
    wb->sheet(0)->setActiveCell({3, 3});
    excel.activate(wb);
    // The file's place is taken by a folder: saving must fail.
    ASSERT_TRUE(QFile::remove(s.file(book)));
    // The workbook is already open, so the engine can work on it in memory and fails only when it
    // writes the file.
    ASSERT_TRUE(QDir().mkdir(s.file(book)));

    fetch::FetchContext c = s.context(book);
    c.selectionRows = 2;
    c.selectionColumns = 2;
    fetch::Tzworkf1 e(*s.db, excel, c);
    e.zini();
    EXPECT_THROW(e.zsetexeclgs(fetch::AuditIssue), fetch::FetchError);
    // The row must not outlive the failed save, or the project would hold a location whose comment
    // is not in the paper.
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM zsjwtk1 WHERE bookname = ?1", {book}).toInt(), 0);
}

TEST(AuditMark, StampsTheCellWithAHiddenComment)
{
    PaperProject &s = sample();
    const QString book = "标识底稿";
    // Two sheets, with the mark going to the second, so that a mark that ignored --sheet would
    // show up in A.
    s.addPaper(book, {"A", "B"});
    const testkit::ToolRun r = s.adtool({"fetch", "mark", "--project", s.project.key, "--paper",
                                         QFileInfo(s.file(book)).fileName(), "--sheet", "B", "--cell", "C4",
                                         "--content", "已核对"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *w = wb->sheet("B");
    // The content gets two spaces before it in the cell only; the comment line checked below has
    // none.
    EXPECT_EQ(w->value(4, 3).text, "  已核对");
    EXPECT_EQ(w->style(4, 3).hAlign, "center");
    EXPECT_EQ(w->style(4, 3).vAlign, "center");
    EXPECT_TRUE(w->style(4, 3).wrap);
    const office::Comment c = *w->comment(4, 3);
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.height, 22 * 6);
    const QStringList l = fetch::formulaLines(c.text);
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], "---审计标识---");
    // The time is that of the run, so its form is matched and not its value. The executor line is
    // likewise checked only up to its label.
    EXPECT_TRUE(QRegularExpression("^时间：---\\d{4}年\\d\\d月\\d\\d日-\\d\\d:\\d\\d:\\d\\d$").match(l[1]).hasMatch())
        << l[1].toStdString();
    EXPECT_EQ(l[2], "审计标识内容：---已核对");
    EXPECT_TRUE(l[3].startsWith("执行人：---"));
    EXPECT_TRUE(wb->sheet("A")->comments().isEmpty());

    const testkit::ToolRun bad = s.adtool({"fetch", "mark", "--project", s.project.key, "--paper",
                                            QFileInfo(s.file(book)).fileName(), "--cell", "甲1", "--content", "x"});
    EXPECT_EQ(bad.code, 2);
}

} // namespace
