// Whole-sheet operations, checked on the saved and reopened file.
#include "platform/office/workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

namespace {

// A statement-like sheet: captions, a bold heading, a formula, a merged
// title, a hidden remark and a wide first column.
void fillStatement(Worksheet *ws)
{
    // The cells use columns 1 and 4 only, so D3 in the formula is the number 12.5 set at row 3,
    // column 4.
    ws->setText(1, 1, "资产");
    ws->setText(1, 4, "期末数");
    ws->setBold({{1, 1}, {1, 4}}, true);
    ws->setText(2, 1, "货币资金");
    // Starts with "#", not "=", and must come back as plain text rather than as a formula.
    ws->setText(2, 4, "#=1001+1002");
    ws->setNumber(3, 4, 12.5);
    ws->setFormula(4, 4, "=D3*2");
    ws->merge({{5, 1}, {5, 3}});
    ws->setComment(1, 4, "---报表取数---\n选取数据库：---");
    ws->setColumnWidth(1, 30);
}

// Junk the paste must replace.
void fillOther(Worksheet *ws)
{
    // Lies outside the cells of the statement, so only clearing the target can remove it; copying
    // over it would not.
    ws->setText(7, 7, "旧值");
    // Shares its place with the statement's "#=1001+1002", which covers the case of a number being
    // replaced by text.
    ws->setNumber(2, 4, 99);
    ws->setComment(7, 7, "旧批注");
    ws->merge({{8, 1}, {9, 1}});
}

// Holds for a sheet filled by fillStatement() and for a faithful copy of one. The check of cell
// (7, 7) at the end fails if anything from fillOther() is left.
void expectStatement(const Worksheet *ws)
{
    EXPECT_EQ(ws->value(1, 1).text, "资产");
    EXPECT_EQ(ws->value(2, 4).text, "#=1001+1002");
    EXPECT_EQ(ws->value(3, 4).number, 12.5);
    EXPECT_EQ(ws->formula(4, 4), "=D3*2");
    EXPECT_TRUE(ws->style(1, 4).bold);
    EXPECT_FALSE(ws->style(2, 1).bold);
    // ASSERT rather than EXPECT, because first() on an empty list is not allowed. It leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(ws->mergedRanges().size(), 1);
    EXPECT_EQ(ws->mergedRanges().first(), (CellRange{{5, 1}, {5, 3}}));
    ASSERT_EQ(ws->comments().size(), 1);
    EXPECT_EQ(ws->comment(1, 4)->text, "---报表取数---\n选取数据库：---");
    EXPECT_FALSE(ws->comment(1, 4)->visible);
    EXPECT_DOUBLE_EQ(ws->columnWidth(1), 30);
    EXPECT_TRUE(ws->value(7, 7).isEmpty());
}

// Source and target have separate style tables here, so the bold captions come out right only if
// the style indexes are translated on the way.
TEST(WorksheetOps, CopyCellsFromAnotherWorkbookReplacesEverything)
{
    QTemporaryDir dir;
    auto source = Workbook::create(dir.filePath("模板.xlsx"), "资产负债表");
    fillStatement(source->sheet(0));
    source->save();
    auto target = Workbook::create(dir.filePath("计算.xlsx"), "Sheet1");
    // A second sheet in the target shows that the paste stays within the sheet it was called on.
    target->addSheet("利润表")->setText(1, 1, "留下");
    fillOther(target->sheet(0));
    target->save();

    target->sheet(0)->copyCellsFrom(*source->sheet(0));
    target->save();
    auto reopened = Workbook::open(dir.filePath("计算.xlsx"));
    SCOPED_TRACE("another workbook");
    expectStatement(reopened->sheet(0));
    // The paste brings cells, not the sheet's name: "Sheet1" stays although the source sheet is
    // called otherwise.
    EXPECT_EQ(reopened->sheet(0)->name(), "Sheet1");
    EXPECT_EQ(reopened->sheet(1)->value(1, 1).text, "留下");
    // The source is left as it was.
    expectStatement(source->sheet(0));
}

// Both sheets share one style table here, so indexes are taken over as they are. The source sheet
// is checked after reopening as well, since it is saved in the same file.
TEST(WorksheetOps, CopyCellsWithinOneWorkbook)
{
    QTemporaryDir dir;
    auto book = Workbook::create(dir.filePath("报表.xlsx"), "资产负债表");
    fillStatement(book->sheet(0));
    fillOther(book->addSheet("试算"));
    book->save();
    book->sheet(1)->copyCellsFrom(*book->sheet(0));
    book->save();
    auto reopened = Workbook::open(dir.filePath("报表.xlsx"));
    expectStatement(reopened->sheet(1));
    expectStatement(reopened->sheet(0));
}

TEST(WorksheetOps, ClearAllLeavesAnEmptySheet)
{
    QTemporaryDir dir;
    auto book = Workbook::create(dir.filePath("报表.xlsx"), "资产负债表");
    fillStatement(book->sheet(0));
    // The statement has no hyperlink of its own; without this one the hyperlink check below would
    // pass on any result.
    book->sheet(0)->addHyperlinkToFile(6, 1, "other.xlsx", "链接");
    book->addSheet("利润表")->setText(1, 1, "留下");
    book->save();
    book->sheet(0)->clearAll();
    book->save();
    auto reopened = Workbook::open(dir.filePath("报表.xlsx"));
    const Worksheet *ws = reopened->sheet(0);
    // Two outcomes count as empty: no rows at all, or a used range that is (0, 0) to (0, 0).
    EXPECT_TRUE(ws->rows().empty() || ws->usedRange() == (CellRange{{0, 0}, {0, 0}}));
    EXPECT_TRUE(ws->value(2, 4).isEmpty());
    EXPECT_FALSE(ws->style(1, 4).bold);
    EXPECT_TRUE(ws->comments().isEmpty());
    EXPECT_TRUE(ws->mergedRanges().isEmpty());
    EXPECT_TRUE(ws->hyperlinks().isEmpty());
    // Clearing removes contents and cell formats but keeps column widths, so the 30 from
    // fillStatement() is still there.
    EXPECT_DOUBLE_EQ(ws->columnWidth(1), 30);
    EXPECT_EQ(reopened->sheet(1)->value(1, 1).text, "留下");
}

TEST(WorksheetOps, FontSizeOfAllCellsKeepsTheirOtherFormats)
{
    QTemporaryDir dir;
    auto book = Workbook::create(dir.filePath("报表.xlsx"), "资产负债表");
    fillStatement(book->sheet(0));
    // Gives one cell a format that the new font size must not disturb; bold on the captions plays
    // the same part.
    book->sheet(0)->setNumberFormat({{3, 4}, {3, 4}}, "#,##0.00");
    Worksheet *other = book->addSheet("利润表");
    other->setText(1, 1, "不变");
    book->save();
    book->sheet(0)->setFontSizeAll(9);
    book->save();
    auto reopened = Workbook::open(dir.filePath("报表.xlsx"));
    const Worksheet *ws = reopened->sheet(0);
    // These are the six cells to which fillStatement() gives a value. The trace number joins row
    // and column, so 304 in a failure means row 3, column 4.
    for (auto [row, col] : {std::pair{1, 1}, {1, 4}, {2, 1}, {2, 4}, {3, 4}, {4, 4}}) {
        SCOPED_TRACE(row * 100 + col);
        EXPECT_DOUBLE_EQ(ws->style(row, col).fontSize, 9);
    }
    EXPECT_TRUE(ws->style(1, 4).bold);
    EXPECT_FALSE(ws->style(2, 1).bold);
    EXPECT_EQ(ws->style(3, 4).numberFormat, "#,##0.00");
    EXPECT_EQ(ws->formula(4, 4), "=D3*2");
    // The sheet that was not restyled keeps size 11, although it shares the style table with the
    // one set to 9.
    EXPECT_DOUBLE_EQ(reopened->sheet(1)->style(1, 1).fontSize, 11);
}

} // namespace
