/*
 * Exercises workbooks, the formula engine, number formats, the text dump and the blank workbooks
 * through their public interface. Most tests build a workbook in a temporary directory, save it,
 * open the file again and compare, so that what is checked has gone through the file and not just
 * through memory. Some change the XML of a saved part in between, to get content another program
 * could have written. Formulas and number formats are mostly checked from tables of cases. Each
 * test has its own directory, which is removed with the QTemporaryDir, so none depends on
 * another's files.
 */
#include "platform/office/blank_workbooks.h"
#include "platform/office/formula_engine.h"
#include "platform/office/number_format.h"
#include "platform/office/styles.h"
#include "platform/office/workbook.h"
#include "platform/office/workbook_dump.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, and QString belongs to the global namespace,
// so the function has to stay out of the anonymous namespace below. Failed comparisons then print
// the text in quotes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace ad::office;

namespace {

// Opens the package anew on each call, so it shows what was last saved to path and nothing of the
// changes still held by an open workbook.
QString text(const QString &path, const QString &part)
{
    return QString::fromUtf8(OoxmlPackage::open(path)->readPart(part));
}

// A small paper: a block of figures with a total, a merged caption and a comment.
std::unique_ptr<Workbook> makePaper(const QString &path)
{
    // The workbook is saved before it is returned, and it stays open: a caller may go on editing
    // it, or drop it and open the file at path.
    auto wb = Workbook::create(path, "数据");
    Worksheet *ws = wb->sheet(0);
    ws->setText(1, 1, "项目");
    ws->setText(1, 2, "金额");
    for (int r = 2; r <= 5; ++r) {
        ws->setText(r, 1, QStringLiteral("科目%1").arg(r));
        // Rows 2 to 5 get 201, 301.5, 402 and 502.5, which makes the total in B6 1407. Several
        // tests below rely on these figures.
        ws->setNumber(r, 2, r * 100.5);
    }
    ws->setFormula(6, 2, "=SUM(B2:B5)");
    ws->merge({{2, 1}, {3, 1}});
    // The comment is set with CR LF; the tests that read it back expect a plain line feed.
    ws->setComment(3, 2, "---单格取数---\r\n来源：PZK");
    // The range takes in the total in B6. The "_ " at the end of the code shows as a space, hence
    // "1,407.00 " with a trailing space in the tests.
    ws->setNumberFormat({{2, 2}, {6, 2}}, "#,##0.00_ ");
    ws->setBold({{1, 1}, {1, 2}}, true);
    wb->save();
    return wb;
}

} // namespace

TEST(Workbook, CreatedWorkbookReopensWithEverything)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/底稿.xlsx";
    // The returned workbook is dropped here and so closed; everything checked below comes from the
    // file.
    makePaper(path);
    auto wb = Workbook::open(path);
    Worksheet *ws = wb->sheet("数据");
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->value(1, 1).text, "项目");
    EXPECT_EQ(ws->formula(6, 2), "=SUM(B2:B5)");
    EXPECT_DOUBLE_EQ(ws->value(6, 2).number, 1407.0);
    EXPECT_EQ(ws->displayText(6, 2), "1,407.00 ");
    EXPECT_TRUE(ws->style(1, 2).bold);
    // B2 has a number format but was not made bold, so this shows that the two formats of B1 and
    // B2 were kept apart.
    EXPECT_FALSE(ws->style(2, 2).bold);
    EXPECT_EQ(ws->mergedRanges(), QList<CellRange>({{{2, 1}, {3, 1}}}));
    auto c = ws->comment(3, 2);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->text, "---单格取数---\n来源：PZK");
    EXPECT_FALSE(c->visible);
    // The total in B6 is the last cell; the merge A2:A3 and the comment on B3 lie inside the
    // range.
    EXPECT_EQ(ws->usedRange(), (CellRange{{1, 1}, {6, 2}}));
    // Formulas are marked for recalculation by other programs.
    EXPECT_TRUE(text(path, "xl/workbook.xml").contains("fullCalcOnLoad=\"1\""));
    // Save as writes a second file and leaves the first as it was.
    ws->setNumber(2, 2, 1);
    // saveAs() also moves the workbook on to the new path, as the next check shows.
    wb->saveAs(dir.path() + "/副本.xlsx");
    EXPECT_EQ(wb->path(), dir.path() + "/副本.xlsx");
    // B2 went from 201 to 1, so the total falls by 200, from 1407 to 1207.
    EXPECT_DOUBLE_EQ(Workbook::open(dir.path() + "/副本.xlsx")->sheet(0)->value(6, 2).number, 1207);
    EXPECT_DOUBLE_EQ(Workbook::open(path)->sheet(0)->value(2, 2).number, 201);
}

// Cells are written into the sheet's XML as text: markup and control
// characters in values, formulas, results and row settings come back as
// they were, and hidden names keep their note.
TEST(Workbook, MarkupInCellsAndNamesSurvivesASave)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/markup.xlsx";
    // XML 1.0 cannot hold the \x01 at the end, not even as a character reference, so it comes back
    // only if the writer escapes it and the reader undoes that.
    const QString text = QStringLiteral("A&B <c> \"d\" 'e'\t行\n尾\x01");
    {
        auto wb = Workbook::create(path, "数据");
        Worksheet *ws = wb->sheet(0);
        ws->setText(1, 1, text);
        // Both the formula and its result hold markup: 1<2 is true, so the cell's value is "a&b".
        ws->setFormula(2, 1, "=IF(1<2,\"a&b\",\"<>\")");
        ws->setFormula(3, 1, "=A1&\"<x>\"");
        ws->setNumber(4, 2, -1.5e-7);
        // C5 gets a format and no value; the cell must be written all the same or the bold would
        // be lost.
        ws->setBold({{5, 3}, {5, 3}}, true);
        // A name for sheet 0 only, hidden, with a note, and referring to two areas separated by a
        // comma.
        DefinedName d{"_块", "数据!$A$1,数据!$B$2:$C$3", 0, true, "00ff00aa"};
        wb->setDefinedName(d);
        wb->save();
    }
    auto wb = Workbook::open(path);
    const Worksheet *ws = wb->sheet(0);
    EXPECT_EQ(ws->value(1, 1).text, text);
    EXPECT_EQ(ws->formula(2, 1), "=IF(1<2,\"a&b\",\"<>\")");
    EXPECT_EQ(ws->value(2, 1).text, "a&b");
    EXPECT_EQ(ws->value(3, 1).text, text + "<x>");
    // Compared exactly, not within a tolerance: the number must be written with enough digits to
    // read back as the same double.
    EXPECT_EQ(ws->value(4, 2).number, -1.5e-7);
    EXPECT_TRUE(ws->style(5, 3).bold);
    ASSERT_EQ(wb->definedNames().size(), 1);
    const DefinedName d = wb->definedNames().value(0);
    EXPECT_EQ(d.ref, "数据!$A$1,数据!$B$2:$C$3");
    EXPECT_TRUE(d.hidden);
    EXPECT_EQ(d.comment, "00ff00aa");
    EXPECT_EQ(d.localSheet, 0);
    // The name was set for sheet 0, so its index goes along; the default of -1 stands for a name
    // of the whole workbook.
    wb->removeDefinedName("_块", 0);
    EXPECT_TRUE(wb->definedNames().isEmpty());
}

// Equal texts share one entry of the shared-string list, also when one was
// read from the file and the other written after reopening; texts that
// differ only past a word boundary or in length stay apart.
TEST(Workbook, EqualTextsShareOneStringAcrossSaveAndReopen)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/strings.xlsx";
    // A QString character takes two bytes, so four fill a 64-bit word. The texts ending in 12345
    // and 12346 have seven characters and differ in the last, in the second word; "1002" fills
    // exactly one word and "10020" runs one character over.
    const QStringList texts{"", "a", "摘要", "摘要1", "摘要12345", "摘要12346", "1002", "10020", QString(40, 'x')};
    {
        auto wb = Workbook::create(path, "数据");
        for (int r = 0; r < texts.size(); ++r) {
            wb->sheet(0)->setText(r + 1, 1, texts[r]);
            wb->sheet(0)->setText(r + 1, 2, QString(texts[r]));  // a copy, not the same data
        }
        wb->save();
    }
    // Reads the saved file on every call, so the same lambda gives the number of entries before
    // and after the second save.
    auto count = [&] { return text(path, "xl/sharedStrings.xml").count("<si>"); };
    const int first = count();
    {
        auto wb = Workbook::open(path);
        for (int r = 0; r < texts.size(); ++r)
            wb->sheet(0)->setText(r + 1, 3, texts[texts.size() - 1 - r]);
        // The one text the file does not hold yet.
        wb->sheet(0)->setText(1, 4, "新的");
        wb->save();
    }
    // The nine texts written to column C were all in the list already, in another order, so only
    // the new text in D1 may add an entry.
    EXPECT_EQ(count(), first + 1);
    auto wb = Workbook::open(path);
    for (int r = 0; r < texts.size(); ++r) {
        // Skips row 1, whose text in column B is empty. Row 9 still compares an empty text, as
        // column C holds the list in reverse.
        if (texts[r].isEmpty())
            continue;
        EXPECT_EQ(wb->sheet(0)->value(r + 1, 2).text, texts[r]);
        EXPECT_EQ(wb->sheet(0)->value(r + 1, 3).text, texts[texts.size() - 1 - r]);
    }
    EXPECT_EQ(wb->sheet(0)->value(1, 4).text, "新的");
}

TEST(Workbook, InsertingRowsMovesValuesFormulasMergesAndComments)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/p.xlsx";
    makePaper(path);
    {
        // Conditional formats and validations of the block, as Excel writes them.
        auto pkg = OoxmlPackage::open(path);
        // The part is edited as plain text, because the workbook interface has no call for
        // conditional formats or validations.
        QByteArray xml = pkg->readPart("xl/worksheets/sheet1.xml");
        // The schema wants these elements ahead of pageMargins, so that tag serves as the anchor.
        // Were it missing from the saved sheet, nothing would be inserted and the checks on sqref
        // below would fail.
        xml.replace("<pageMargins",
                    "<conditionalFormatting sqref=\"B2:B5\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
                    "operator=\"lessThan\"><formula>0</formula></cfRule></conditionalFormatting>"
                    "<dataValidations count=\"1\"><dataValidation type=\"decimal\" sqref=\"B2:B5 D1\"/></dataValidations>"
                    "<pageMargins");
        pkg->writePart("xl/worksheets/sheet1.xml", xml);
        pkg->save();
    }
    auto wb = Workbook::open(path);
    Worksheet *other = wb->addSheet("汇总");
    // A formula on another sheet must follow the insertion too: B6 becomes B8 although the sheet
    // 汇总 itself does not change.
    other->setFormula(1, 1, "=数据!B6*2");
    Worksheet *ws = wb->sheet(0);
    wb->setDefinedName("合计", "数据!$B$6");
    // Two rows above everything: each row number goes up by 2, so B2:B5 turns into B4:B7, D1 into
    // D3 and the total moves from B6 to B8.
    ws->insertRows(1, 2);
    wb->save();
    QString xml = text(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(xml.contains("<conditionalFormatting sqref=\"B4:B7\">")) << xml.toStdString();
    // A validation may list several ranges in one sqref; each of them has to move.
    EXPECT_TRUE(xml.contains("sqref=\"B4:B7 D3\"")) << xml.toStdString();

    auto again = Workbook::open(path);
    ws = again->sheet(0);
    EXPECT_EQ(ws->value(3, 1).text, "项目");
    EXPECT_DOUBLE_EQ(ws->value(4, 2).number, 201);
    EXPECT_EQ(ws->formula(8, 2), "=SUM(B4:B7)");
    EXPECT_DOUBLE_EQ(ws->value(8, 2).number, 1407.0);
    EXPECT_EQ(ws->mergedRanges(), QList<CellRange>({{{4, 1}, {5, 1}}}));
    // The comment was on B3 and goes with its cell to B5, leaving nothing behind on B3, as the
    // next line checks.
    EXPECT_TRUE(ws->comment(5, 2).has_value());
    EXPECT_FALSE(ws->comment(3, 2).has_value());
    EXPECT_EQ(again->sheet(1)->formula(1, 1), "=数据!B8*2");
    EXPECT_EQ(again->definedNames().value(0).ref, "数据!$B$8");
    EXPECT_TRUE(ws->style(3, 2).bold);

    // Deleting them again brings the paper back.
    ws->deleteRows(1, 2);
    // The formula and the comment are back where makePaper() put them, so the deletions below
    // start from the known layout.
    EXPECT_EQ(ws->formula(6, 2), "=SUM(B2:B5)");
    EXPECT_TRUE(ws->comment(3, 2).has_value());
    // Deleting a row with a comment drops the comment; a column insert moves it right.
    ws->deleteRows(3, 1);
    EXPECT_TRUE(ws->comments().isEmpty());
    // Row 3 lay inside the summed range, so the range shrinks from B2:B5 to B2:B4, and the total
    // itself moves up to row 5.
    EXPECT_EQ(ws->formula(5, 2), "=SUM(B2:B4)");
    ws->insertColumns(1, 1);
    // The new column A pushes the figures from B to C, and the formula cell with them.
    EXPECT_EQ(ws->formula(5, 3), "=SUM(C2:C4)");
    // mid(0, 0) cuts the list down to an empty one, so this expects no merged range at all.
    EXPECT_EQ(ws->mergedRanges(), QList<CellRange>({{{2, 2}, {2, 2}}}).mid(0, 0)); // A2:A3 lost a row → one cell, dropped
}

TEST(Workbook, SheetCopiedIntoAnotherWorkbookKeepsFormatsAndComments)
{
    QTemporaryDir dir;
    auto src = makePaper(dir.path() + "/src.xlsx");
    // Formats are added on top of the paper's own so that the copy has a fill, a border and a
    // column width to carry over as well as bold and a number format.
    src->sheet(0)->setFillColor({{1, 1}, {1, 2}}, QColor("#FFCC99"));
    src->sheet(0)->setBorder({{6, 2}, {6, 2}}, TopEdge, "thin");
    src->sheet(0)->setColumnWidth(1, 20);
    // The built-in name for a print area. It belongs to sheet 0, so copying the sheet has to bring
    // it along.
    src->setDefinedName("_xlnm.Print_Area", "数据!$A$1:$B$6", 0);
    src->save();
    QString destPath = dir.path() + "/dest.xlsx";
    {
        auto dest = Workbook::create(destPath, "封面");
        dest->sheet(0)->setText(1, 1, "封面");
        src->copySheet(0, *dest);
        dest->save();
    }
    auto dest = Workbook::open(destPath);
    ASSERT_EQ(dest->sheetCount(), 2);
    Worksheet *copy = dest->sheet(1);
    EXPECT_EQ(copy->name(), "数据");
    EXPECT_EQ(copy->value(1, 1).text, "项目");
    EXPECT_TRUE(copy->style(1, 1).bold);
    EXPECT_EQ(copy->style(1, 1).fill, QColor("#FFCC99"));
    // Index 2 is the top border, in the order left, right, top, bottom.
    EXPECT_EQ(copy->style(6, 2).border[2], "thin");
    EXPECT_EQ(copy->style(6, 2).numberFormat, "#,##0.00_ ");
    EXPECT_EQ(copy->displayText(6, 2), "1,407.00 ");
    EXPECT_DOUBLE_EQ(copy->columnWidth(1), 20);
    EXPECT_EQ(copy->mergedRanges().size(), 1);
    ASSERT_EQ(copy->comments().size(), 1);
    EXPECT_EQ(copy->comments()[0].text, "---单格取数---\n来源：PZK");
    // A cell's style is an index into its own workbook's formats. This cell was there before the
    // copy and must keep its look when the source's formats are added.
    EXPECT_FALSE(dest->sheet(0)->style(1, 1).bold);
    ASSERT_EQ(dest->definedNames().size(), 1);
    // The name was tied to sheet 0 in the source; the copy is the second sheet here, so the index
    // must become 1.
    EXPECT_EQ(dest->definedNames()[0].localSheet, 1);
    EXPECT_EQ(dest->definedNames()[0].ref, "数据!$A$1:$B$6");

    // A second copy in the same workbook gets a new name.
    dest->copySheet(1, *dest);
    // 数据 is taken by the first copy, so the new sheet gets a number in brackets after the name.
    EXPECT_EQ(dest->sheet(2)->name(), "数据 (2)");
}

TEST(Workbook, PastingTabSeparatedRowsFillsCells)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/p.xlsx");
    Worksheet *ws = wb->sheet(0);
    // Five lines of three fields, each ended by CR LF. They cover a thousands separator, a
    // negative number, a code with leading zeros, an empty last field, an exponent and plain text.
    QString text = "1001\t库存现金\t1,234.50\r\n"
                   "1002\t银行存款\t-20\r\n"
                   "0012\t代码\t\r\n"
                   "1122\t应收账款\t3.5e2\r\n"
                   "2202\t应付账款\tabc\r\n";
    CellRange r = ws->pasteText(5, 2, text);
    // Five rows by three columns from B5 on end at D9; the line break after the last row does not
    // add a sixth row.
    EXPECT_EQ(r, (CellRange{{5, 2}, {9, 4}}));
    EXPECT_EQ(ws->value(5, 2), CellValue::fromNumber(1001));
    EXPECT_EQ(ws->value(5, 4), CellValue::fromNumber(1234.5));
    EXPECT_EQ(ws->value(6, 4), CellValue::fromNumber(-20));
    EXPECT_EQ(ws->value(7, 2), CellValue::fromText("0012")); // a code keeps its zeros
    // The line ends in a tab, so its third field is empty and the cell stays empty and does not
    // become an empty text.
    EXPECT_TRUE(ws->value(7, 4).isEmpty());
    EXPECT_EQ(ws->value(8, 4), CellValue::fromNumber(350));
    EXPECT_EQ(ws->value(9, 4), CellValue::fromText("abc"));
    EXPECT_EQ(ws->value(9, 3), CellValue::fromText("应付账款"));
    // The cell below the pasted block, row 10, where a next paste would go on. It must come back
    // from the file.
    ws->setActiveCell({r.last.row + 1, 2});
    wb->save();
    auto again = Workbook::open(wb->path());
    EXPECT_EQ(again->sheet(0)->activeCell(), (CellPos{10, 2}));
    EXPECT_EQ(again->sheet(0)->value(9, 2), CellValue::fromNumber(2202));
}

TEST(Workbook, CommentsAreWrittenWithTheirDrawing)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/c.xlsx";
    {
        auto wb = Workbook::create(path, "一");
        wb->addSheet("二");
        // Set out of cell order on purpose, B2 before C1, since the list read back has to be
        // sorted row by row.
        wb->sheet(0)->setComment(2, 2, "乙");
        wb->sheet(0)->setComment(1, 3, "甲");
        wb->sheet(0)->setCommentVisible(1, 3, true);
        wb->sheet(0)->setCommentSize(1, 3, 200, 80);
        wb->sheet(1)->setComment(1, 1, "丙");
        wb->save();
    }
    auto pkg = OoxmlPackage::open(path);
    EXPECT_EQ(pkg->contentType("xl/drawings/vmlDrawing1.vml"), "application/vnd.openxmlformats-officedocument.vmlDrawing");
    EXPECT_TRUE(pkg->readPart("xl/worksheets/sheet1.xml").contains("<legacyDrawing r:id="));
    EXPECT_EQ(pkg->relationshipsByType("xl/worksheets/sheet1.xml", rel::comments).size(), 1);
    QByteArray vml = pkg->readPart("xl/drawings/vmlDrawing1.vml");
    // Two notes, B2 and C1. The comment on the second sheet is not among them, so it must be kept
    // in another part.
    EXPECT_EQ(vml.count("ObjectType=\"Note\""), 2);
    // Only the comment on C1 was made visible, so the marker may occur once.
    EXPECT_EQ(vml.count("<x:Visible"), 1);

    auto wb = Workbook::open(path);
    QList<Comment> list = wb->sheet(0)->comments();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].pos, (CellPos{1, 3})); // in cell order
    EXPECT_TRUE(list[0].visible);
    EXPECT_EQ(list[0].width, 200);
    EXPECT_EQ(list[1].text, "乙");
    EXPECT_EQ(wb->sheet(1)->comments().value(0).text, "丙");

    wb->sheet(0)->deleteComment(1, 3);
    // With its last comment gone the sheet must also lose the legacyDrawing element and the
    // relationship to the comments part, which the checks below look for.
    wb->sheet(0)->deleteComment(2, 2);
    wb->save();
    auto after = OoxmlPackage::open(path);
    EXPECT_FALSE(after->readPart("xl/worksheets/sheet1.xml").contains("legacyDrawing"));
    EXPECT_TRUE(after->relationshipsByType("xl/worksheets/sheet1.xml", rel::comments).isEmpty());
    // Clearing the comments of the first sheet must leave those of the second alone.
    EXPECT_TRUE(Workbook::open(path)->sheet(1)->comment(1, 1).has_value());
}

TEST(Workbook, SheetsNamesLinksPageSetupAndTitle)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/s.xlsx";
    {
        auto wb = Workbook::create(path, "打印目录");
        Worksheet *ws = wb->sheet(0);
        ws->setText(1, 1, "底稿");
        ws->setNumber(1, 2, 3);
        ws->setText(2, 1, "附注");
        ws->setNumber(2, 2, 4);
        // The name is spelled like the sheet it refers to, so the two must be told apart when the
        // sheet is renamed below.
        wb->setDefinedName("打印目录", "打印目录!$A$1:$B$2");
        wb->setDefinedName("单格", "打印目录!$B$2");
        Worksheet *b = wb->addSheet("B");
        b->setFormula(1, 1, "=打印目录!B1+1");
        // This sheet's name ends in the first sheet's name. A rename that simply replaced text
        // would damage references to it.
        wb->addSheet("全部打印目录")->setNumber(1, 1, 1);
        b->setFormula(2, 1, "=全部打印目录!A1");
        ws->addHyperlinkToCell(3, 1, "B", "A1", "到B");
        ws->addHyperlinkToFile(4, 1, "附件.xlsx", "附件");
        // A file and a place inside it; the link moves with its cell.
        ws->addHyperlink(5, 2, "/审计/K1-货币资金.xlsx", "现金!r5c2", "来源");
        // The row goes in at the linked cell, so the link set on B5 has to be found on B6 later,
        // while those on A3 and A4 stay.
        ws->insertRows(5, 1);
        // "&&" stands for one ampersand in header text, and it is read back as "&" below; the page
        // number code "&P" in the footer comes back as it was set.
        ws->setHeader({"左", "中&&间", "右"});
        ws->setFooter({"", "第&P页", ""});
        ws->setFirstPageNumber(7);
        wb->setTitle("/work/项目-审计计划-底稿");
        // The edits above must have marked the workbook as changed; save() then clears the mark.
        EXPECT_FALSE(wb->saved());
        wb->save();
        EXPECT_TRUE(wb->saved());
    }
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->title(), "/work/项目-审计计划-底稿");
    // Values come as rows, then columns: table[1][0] is A2 and table[1][1] is B2.
    auto table = wb->nameValues("打印目录");
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[1][0].text, "附注");
    EXPECT_DOUBLE_EQ(table[1][1].number, 4);
    // A name for one cell still gives a table, of one row with one value.
    EXPECT_EQ(wb->nameValues("单格"), QVector<QVector<CellValue>>({{CellValue::fromNumber(4)}}));
    EXPECT_TRUE(wb->nameValues("没有").isEmpty());
    // A named block copied elsewhere as a block, as area formulas do.
    wb->sheet(0)->setValues(10, 3, table);
    // The block starts at C10, so table[1][1] lands one row down and one column to the right, in
    // D11.
    EXPECT_EQ(wb->sheet(0)->value(11, 4), CellValue::fromNumber(4));
    EXPECT_EQ(excelColorIndex(36), QColor("#FFFF99"));
    EXPECT_EQ(excelColorIndex(5), QColor("#0000FF"));
    // The palette ends at 56; an index beyond it gives an invalid colour.
    EXPECT_FALSE(excelColorIndex(57).isValid());
    Worksheet *ws = wb->sheet(0);
    auto links = ws->hyperlinks();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].location, "B!A1");
    EXPECT_EQ(links[1].target, "附件.xlsx");
    EXPECT_TRUE(links[1].location.isEmpty());
    EXPECT_EQ(links[2].ref, (CellRange{{6, 2}, {6, 2}}));
    EXPECT_EQ(links[2].target, "/审计/K1-货币资金.xlsx");
    EXPECT_EQ(links[2].location, "现金!r5c2");
    EXPECT_EQ(links[2].display, "来源");
    EXPECT_EQ(ws->value(6, 2).text, "来源");
    EXPECT_EQ(ws->header(), (HeaderFooterText{"左", "中&间", "右"}));
    EXPECT_EQ(ws->footer().centre, "第&P页");
    EXPECT_EQ(ws->firstPageNumber(), 7);

    // Renaming carries formulas and names along; moving keeps the order.
    wb->renameSheet(0, "目录");
    // Formulas on other sheets take the new name.
    EXPECT_EQ(wb->sheet(1)->formula(1, 1), "=目录!B1+1");
    EXPECT_EQ(wb->sheet(1)->formula(2, 1), "=全部打印目录!A1"); // a longer name that ends alike stays
    EXPECT_EQ(wb->definedNames().value(0).ref, "目录!$A$1:$B$2");
    // B1 of the renamed sheet holds 3, so the formula still gives 3+1.
    EXPECT_DOUBLE_EQ(wb->sheet(1)->value(1, 1).number, 4);
    // Puts B in front, which makes the order B, 目录, 全部打印目录; the last one has index 2.
    wb->moveSheet(1, 0);
    EXPECT_EQ(wb->sheet(0)->name(), "B");
    wb->setActiveSheet(2);
    wb->save();
    // One selected tab only, the active one, so the sheets do not open grouped.
    // (sheet3.xml holds 全部打印目录, now the third and active sheet.)
    for (int part = 1; part <= 3; ++part)
        EXPECT_EQ(text(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(part)).contains("tabSelected=\"1\""),
                  part == 3)
            << part;
    auto again = Workbook::open(path);
    EXPECT_EQ(again->activeSheetIndex(), 2);
    EXPECT_EQ(again->sheet(0)->name(), "B");
    EXPECT_EQ(again->sheet(1)->name(), "目录");
    again->deleteSheet(1);
    // The sheet the formula referred to is gone, so the reference turns into #REF! while the rest
    // of the formula stays.
    EXPECT_EQ(again->sheet(0)->formula(1, 1), "=#REF!+1");
    // After the first deletion index 1 holds 全部打印目录, which the formula in A2 of B refers to.
    again->deleteSheet(1);
    EXPECT_EQ(again->sheet(0)->formula(2, 1), "=#REF!");
    // B is the last sheet left, and a workbook must keep at least one.
    EXPECT_THROW(again->deleteSheet(0), OfficeError);
}

TEST(Workbook, BadSheetNamesAndFilesAreRefusedInChinese)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/n.xlsx", "甲");
    // In turn: a blank name, a slash, square brackets, a leading apostrophe, the name of the
    // existing sheet, and 34 characters where Excel allows 31.
    for (const char *bad : {" ", "a/b", "a[1]", "'x", "甲", "1234567890123456789012345678901234"}) {
        try {
            wb->addSheet(bad);
            // Reached when the name was accepted. ADD_FAILURE() records that and lets the loop go
            // on with the other names.
            ADD_FAILURE() << bad;
        } catch (const OfficeError &e) {
            EXPECT_TRUE(e.message().contains("工作表")) << e.message().toStdString();
        }
    }
    // A package that is not a workbook.
    QString docx = dir.path() + "/d.docx";
    // A package with a content type and a main document relationship, so what sets it apart from a
    // workbook is that its main part is a Word document.
    auto pkg = OoxmlPackage::create(docx);
    pkg->writePart("word/document.xml", "<w:document/>");
    pkg->setOverrideContentType("word/document.xml",
                                "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    pkg->addRelationship("", rel::officeDocument, "word/document.xml");
    pkg->save();
    try {
        Workbook::open(docx);
        ADD_FAILURE();
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains("不是 Excel 工作簿"));
    }
}

TEST(Workbook, FillDownMovesRelativeReferences)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/f.xlsx");
    Worksheet *ws = wb->sheet(0);
    ws->setNumber(1, 1, 2);
    ws->setNumber(2, 1, 5);
    // B1 gives 2*2 = 4. Filled down, A1 becomes A2 and $A$1 stays, so B2 gives 5*2 = 10.
    ws->setFormula(1, 2, "=A1*$A$1");
    ws->setNumberFormat({{1, 2}, {1, 2}}, "0.00");
    ws->fillDown(1, 2);
    EXPECT_EQ(ws->formula(2, 2), "=A2*$A$1");
    EXPECT_DOUBLE_EQ(ws->value(2, 2).number, 10);
    // B2 was given no format of its own; fillDown() brought it along with the formula.
    EXPECT_EQ(ws->displayText(2, 2), "10.00");
    // Seen from B3, R[-2]C is B1 and R[-1]C is B2, so the sum is 4+10 = 14.
    ws->setFormulaR1C1(3, 2, "=SUM(R[-2]C:R[-1]C)");
    EXPECT_EQ(ws->formula(3, 2), "=SUM(B1:B2)");
    EXPECT_EQ(ws->formulaR1C1(3, 2), "=SUM(R[-2]C:R[-1]C)");
    EXPECT_DOUBLE_EQ(ws->value(3, 2).number, 14);
}

TEST(FormulaEngine, ResultsTable)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/e.xlsx", "表一");
    Worksheet *a = wb->sheet(0);
    Worksheet *b = wb->addSheet("余额 表");
    a->setNumber(1, 1, 10);
    // As a double, 2.675 lies slightly below its decimal value. Rounding the bare binary value
    // would give 2.67, yet ROUND(A2,2) must give 2.68.
    a->setNumber(2, 1, 2.675);
    a->setText(3, 1, "文字");
    a->setNumber(4, 1, -3);
    // The sheet name has a space, so formulas and names that refer to it need it in quotes.
    b->setNumber(1, 1, 100);
    b->setFormula(2, 1, "=表一!A1*2");
    wb->setDefinedName("期末", "'余额 表'!$A$1");
    FormulaEngine engine(*wb);
    // Formulas are given without "=" and seen from the first sheet, where A1:A4 holds 10, 2.675, a
    // text and -3. SUM is thus 9.675, MAX+MIN+COUNT is 10-3+3 = 10, and AVERAGE(A1,A4) is 7/2.
    // ROUND takes halves away from zero, so -2.5 gives -3. IF without a third argument gives FALSE
    // when the condition fails. A text inside a summed range is skipped, but added directly, as in
    // A3+1, it is an error.
    struct Case {
        const char *formula;
        CellValue expected;
    } cases[] = {
        {"1+2*3-4/2", CellValue::fromNumber(5)},
        {"(1+2)*3^2", CellValue::fromNumber(27)},
        {"-A1+50%", CellValue::fromNumber(-9.5)},
        {"SUM(A1:A4)", CellValue::fromNumber(9.675)}, // the text is skipped
        {"SUM(A:A)", CellValue::fromNumber(9.675)},
        {"ROUND(A2,2)", CellValue::fromNumber(2.68)},
        {"ROUND(-2.5,0)", CellValue::fromNumber(-3)},
        {"ROUND(1234.5,-2)", CellValue::fromNumber(1200)},
        {"IF(A1>5,\"大\",\"小\")", CellValue::fromText("大")},
        {"IF(A4>0,1)", CellValue::fromBool(false)},
        {"'余额 表'!A1+A1", CellValue::fromNumber(110)},
        {"'余额 表'!A2", CellValue::fromNumber(20)},
        {"期末/4", CellValue::fromNumber(25)},
        {"A1/0", CellValue::error("#DIV/0!")},
        {"A3+1", CellValue::error("#VALUE!")},
        {"IFERROR(A1/0,0)", CellValue::fromNumber(0)},
        {"A3&\"-\"&A1", CellValue::fromText("文字-10")},
        {"AVERAGE(A1,A4)", CellValue::fromNumber(3.5)},
        {"MAX(A1:A4)+MIN(A1:A4)+COUNT(A1:A4)", CellValue::fromNumber(10)},
        {"ABS(A4)", CellValue::fromNumber(3)},
        {"NOSUCH(1)", CellValue::error("#NAME?")},
        {"A1=10", CellValue::fromBool(true)},
    };
    for (const auto &c : cases) {
        CellValue v = engine.evaluate(a, c.formula);
        // Figures are compared within a tolerance, because sums of fractions can differ in the
        // last binary digits; texts, booleans and errors must match exactly.
        if (c.expected.type == CellValue::Number) {
            EXPECT_EQ(v.type, CellValue::Number) << c.formula << " " << v.toString().toStdString();
            EXPECT_NEAR(v.number, c.expected.number, 1e-9) << c.formula;
        } else {
            EXPECT_EQ(v, c.expected) << c.formula << " " << v.toString().toStdString();
        }
    }
    // A circular reference does not hang; both cells show the error.
    a->setFormula(5, 1, "=A6+1");
    // The circle is put into column A only after the table has run, as SUM(A:A) there would
    // otherwise take it in.
    a->setFormula(6, 1, "=A5+1");
    EXPECT_EQ(a->value(5, 1), CellValue::error(FormulaEngine::kCycleError));
    EXPECT_EQ(a->value(6, 1), CellValue::error(FormulaEngine::kCycleError));
}

TEST(NumberFormat, DisplayTable)
{
    // Sections of a code are separated by semicolons: positive, negative, zero. A negative section
    // brings its own sign or brackets, so -1234.5 shows as (1,234.50) with no minus added. The
    // last case rounds to zero and must then lose its minus sign as well.
    struct Case {
        CellValue value;
        const char *code;
        const char *expected;
    } cases[] = {
        {CellValue::fromNumber(1234567.891), "#,##0.00_ ", "1,234,567.89 "},
        {CellValue::fromNumber(-1234.5), "#,##0.00", "-1,234.50"},
        {CellValue::fromNumber(-1234.5), "#,##0.00;[Red]\\(#,##0.00\\)", "(1,234.50)"},
        {CellValue::fromNumber(0), "#,##0.00;-#,##0.00;\"-\"", "-"},
        {CellValue::fromNumber(0.125), "0.0%", "12.5%"},
        {CellValue::fromNumber(1.5), "General", "1.5"},
        {CellValue::fromNumber(1.0 / 3), "General", "0.3333333333"},
        {CellValue::fromNumber(42), "0", "42"},
        {CellValue::fromNumber(dateToSerial(QDate(2023, 1, 5))), "yyyy-mm-dd", "2023-01-05"},
        {CellValue::fromNumber(dateToSerial(QDate(2023, 12, 31))), "yyyy\"年\"m\"月\"d\"日\"", "2023年12月31日"},
        {CellValue::fromText("科目"), "@", "科目"},
        {CellValue::fromBool(true), "General", "TRUE"},
        {CellValue::fromNumber(-0.001), "0.00", "0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatValue(c.value, c.code), c.expected) << c.code;
    // Checks the first day of the 1900 system by the round trip alone; the next line pins the
    // serial of a modern date.
    EXPECT_EQ(serialToDate(dateToSerial(QDate(1900, 1, 1))), QDate(1900, 1, 1));
    EXPECT_DOUBLE_EQ(dateToSerial(QDate(2023, 1, 5)), 44931);
}

TEST(WorkbookDump, OneLinePerItem)
{
    QTemporaryDir dir;
    auto wb = makePaper(dir.path() + "/d.xlsx");
    Worksheet *ws = wb->sheet(0);
    // The line feed must come out as a backslash and an "n", or one cell would take two lines of
    // the dump.
    ws->setText(7, 1, "两行\n文字");
    // The left part is empty, so the header's line begins its text with "|". No footer is set, so
    // there must be no footer line.
    ws->setHeader({"", "审计底稿", "第&P页"});
    wb->setDefinedName("合计", "数据!$B$6");
    QStringList lines = dumpWorkbook(*wb);
    EXPECT_TRUE(lines.contains("数据!A1\t项目"));
    EXPECT_TRUE(lines.contains("数据!B2\t201"));
    EXPECT_TRUE(lines.contains("数据!B6\t1407\t=SUM(B2:B5)"));
    EXPECT_TRUE(lines.contains("数据!A7\t两行\\n文字"));
    EXPECT_TRUE(lines.contains("#comment 数据!B3\t---单格取数---\\n来源：PZK"));
    EXPECT_TRUE(lines.contains("#header 数据\t|审计底稿|第&P页"));
    EXPECT_TRUE(lines.contains("#name 合计\t数据!$B$6"));
    // The 12 cells are two captions, four rows of two, the total and A7. Checking the count
    // catches lines that should not be there.
    EXPECT_EQ(lines.size(), 15); // 12 cells, a comment, a header and a name
}

TEST(BlankWorkbooks, PrintWorkbookDirectoryGrowsAboveItsLastRow)
{
    QTemporaryDir dir;
    writeBlankWorkbooks(dir.path());
    auto blank = Workbook::open(dir.path() + "/onlyone.xlsx");
    ASSERT_EQ(blank->sheetCount(), 1);
    // Compared in upper case, so the spelling Sheet1 or sheet1 does not matter.
    EXPECT_EQ(blank->sheet(0)->name().toUpper(), "SHEET1");

    auto pldy = Workbook::open(dir.path() + "/pldy.xlsx");
    Worksheet *ws = pldy->sheet("打印目录");
    ASSERT_TRUE(ws);
    // Looks the name up anew on every call, so it gives the range as it stands after the latest
    // insertion.
    auto range = [&] { return parseSheetRange(pldy->definedNames().value(0).ref)->range; };
    EXPECT_EQ(pldy->definedNames().value(0).name, "打印目录");
    // Insert an entry as batch printing does: a row at the range's last row,
    // then a link in the new second-last row.
    ws->insertRows(range().last.row, 1);
    // The range began as A2:A3. A row inserted at its last row, 3, pushes that row to 4 and the
    // range grows to A2:A4, so the new row 3 lies inside it. A row inserted below the last one
    // would have stayed outside.
    int newRow = range().last.row - 1;
    EXPECT_EQ(newRow, 3);
    ws->addHyperlinkToCell(newRow, 1, "资产1", "A1", "资产");
    ws->autofitColumn(1);
    EXPECT_EQ(range(), (CellRange{{2, 1}, {4, 1}}));
    EXPECT_EQ(ws->value(3, 1).text, "资产");
    // Writing them again leaves existing files alone.
    pldy->save();
    // pldy.xlsx now holds an entry; the second call must not replace it with a blank one.
    writeBlankWorkbooks(dir.path());
    EXPECT_EQ(Workbook::open(dir.path() + "/pldy.xlsx")->sheet(0)->value(3, 1).text, "资产");
}

// Ranges summed by many cells are gathered once per recalculation; the
// results are those of adding cell by cell, errors, circles and all.
TEST(FormulaEngine, SharedRangesErrorsAndCircles)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.path() + "/s.xlsx", "表");
    Worksheet *ws = wb->sheet(0);
    for (int r = 1; r <= 5; ++r)
        ws->setNumber(r, 1, r);
    // Replaces the 3, so column A holds 1, 2, 4, 5 and a text: SUM is 12, COUNT 4 and COUNTA 5.
    ws->setText(3, 1, "文字");
    for (int r = 1; r <= 5; ++r)
        ws->setFormula(r, 2, "=SUM(A:A)");
    ws->setFormula(1, 3, "=COUNT(A:A)");
    ws->setFormula(2, 3, "=COUNTA(A:A)");
    // Mixes a shared range, a plain number and a smaller range: 12+1+3 = 16.
    ws->setFormula(3, 3, "=SUM(A:A,1,A1:A2)");
    // Sums five results that are themselves sums of column A: 5*12 = 60.
    ws->setFormula(4, 3, "=SUM(B:B)");
    // 5-1+3 = 7; the average is 12/4, as the text does not count.
    ws->setFormula(5, 3, "=MAX(A:A)-MIN(A1:A5)+AVERAGE(A:A)");
    ws->setFormula(1, 4, "=SUM(D:D)+1"); // counts itself: circular
    // D2 does not name itself, but the column it sums includes it as well as D1, so both cells are
    // part of the circle.
    ws->setFormula(2, 4, "=SUM(D:D)");
    ws->setNumber(1, 5, 5);
    // An error between two figures: SUM passes it on, COUNT finds 2 and COUNTA counts all 3 cells.
    ws->setFormula(2, 5, "=1/0");
    ws->setNumber(3, 5, 7);
    ws->setFormula(1, 6, "=SUM(E:E)");
    ws->setFormula(2, 6, "=COUNT(E:E)");
    ws->setFormula(3, 6, "=COUNTA(E:E)");
    const struct {
        int row, col;
        CellValue expected;
    } cases[] = {
        {1, 2, CellValue::fromNumber(12)}, {5, 2, CellValue::fromNumber(12)},
        {1, 3, CellValue::fromNumber(4)},  {2, 3, CellValue::fromNumber(5)},
        {3, 3, CellValue::fromNumber(16)}, {4, 3, CellValue::fromNumber(60)},
        {5, 3, CellValue::fromNumber(7)},  {1, 6, CellValue::error("#DIV/0!")},
        {2, 6, CellValue::fromNumber(2)},  {3, 6, CellValue::fromNumber(3)}, // COUNT passes over the error
    };
    for (const auto &c : cases)
        EXPECT_EQ(ws->value(c.row, c.col), c.expected) << cellName(c.row, c.col).toStdString();
    // A circle ends in the error in each of its cells, named, without a
    // word about depth.
    EXPECT_EQ(ws->value(1, 4), CellValue::error(FormulaEngine::kCycleError));
    EXPECT_EQ(ws->value(2, 4), CellValue::error(FormulaEngine::kCycleError));
    // Both cells of the circle must be named in the one message.
    EXPECT_TRUE(wb->calculationProblem().contains(QStringLiteral("表!D1、表!D2 的公式循环引用")))
        << wb->calculationProblem().toStdString();
    EXPECT_FALSE(wb->calculationProblem().contains(QStringLiteral("嵌套过深")));
}

// A chain of references deeper than the engine follows says so: the cells
// that lean on the cut show #NUM! and the workbook names the first of
// them; a chain within the depth comes out exact.
TEST(FormulaEngine, ChainsDeeperThanTheEngineFollowsAreNotGivenAFigure)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/链.xlsx";
    auto wb = Workbook::create(path, "表");
    Worksheet *ws = wb->sheet(0);
    // Both lengths follow from the engine's limit, so the test still holds if that limit is
    // changed.
    const int deep = FormulaEngine::kMaxChain * 2, shallow = FormulaEngine::kMaxChain - 10;
    for (int r = 1; r < deep; ++r)
        ws->setFormula(r, 1, QStringLiteral("=A%1+1").arg(r + 1));
    // The chain in column A ends here with 1, and each cell above adds 1. Near the end the figures
    // are still exact: the cell just above gives 2.
    ws->setNumber(deep, 1, 1);
    for (int r = 1; r < shallow; ++r)
        ws->setFormula(r, 2, QStringLiteral("=B%1+1").arg(r + 1));
    ws->setNumber(shallow, 2, 1);
    EXPECT_EQ(ws->value(1, 1), CellValue::error(FormulaEngine::kTooDeepError));
    EXPECT_EQ(ws->value(deep - 1, 1), CellValue::fromNumber(2));
    // Column B counts up from 1 in its last row, so its first cell must equal the number of rows.
    EXPECT_EQ(ws->value(1, 2), CellValue::fromNumber(shallow));
    const QString problem = wb->calculationProblem();
    EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(path))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("表!A1"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("无法计算"))) << problem.toStdString();
    // Once every chain is short enough, the word goes.
    ws->setNumber(FormulaEngine::kMaxChain / 2, 1, 0);
    // The two zeros cut the chain in column A into three, the longest with one formula fewer than
    // kMaxChain. A1 now counts from the first zero, which gives kMaxChain / 2 - 1.
    ws->setNumber(FormulaEngine::kMaxChain, 1, 0);
    EXPECT_EQ(ws->value(1, 1), CellValue::fromNumber(FormulaEngine::kMaxChain / 2 - 1));
    EXPECT_TRUE(wb->calculationProblem().isEmpty());
}

TEST(FormulaEngine, UnknownFunctionsShowNameErrorSayWhichAndAskForRecalculation)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/u.xlsx";
    {
        auto wb = Workbook::create(path);
        wb->sheet(0)->setNumber(1, 1, 2);
        // Gives 3, and it is saved as the exact XML text that is replaced below.
        wb->sheet(0)->setFormula(2, 1, "=A1+1");
        wb->save();
    }
    // As another program would have stored it: a function we do not compute, with its result.
    auto pkg = OoxmlPackage::open(path);
    QByteArray xml = pkg->readPart("xl/worksheets/sheet1.xml");
    xml.replace("<f>A1+1</f><v>3</v>", "<f>FORECAST(A1,B1:B9,C1:C9)</f><v>42</v>");
    pkg->writePart("xl/worksheets/sheet1.xml", xml);
    QByteArray wbXml = pkg->readPart("xl/workbook.xml");
    // Takes out the request for recalculation that the first save wrote, so that finding it at the
    // end proves the later save put it back.
    wbXml.replace(" fullCalcOnLoad=\"1\"", "");
    pkg->writePart("xl/workbook.xml", wbXml);
    pkg->save();

    // Not the stored 42, which the changed A1 would make stale, nor a 0.
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->sheet(0)->formula(2, 1), "=FORECAST(A1,B1:B9,C1:C9)");
    EXPECT_EQ(wb->sheet(0)->value(2, 1), CellValue::error("#NAME?"));
    EXPECT_TRUE(wb->calculationProblem().contains(QStringLiteral("表1!A2")) || wb->calculationProblem().contains("!A2"))
        << wb->calculationProblem().toStdString();
    EXPECT_TRUE(wb->calculationProblem().contains("FORECAST")) << wb->calculationProblem().toStdString();
    // Changes a cell the unknown function refers to, as a user would, before the workbook is saved
    // again.
    wb->sheet(0)->setNumber(1, 1, 5);
    wb->save();
    EXPECT_TRUE(text(path, "xl/workbook.xml").contains("fullCalcOnLoad=\"1\""));
    // The error must also come back after a save; neither the old 42 nor another figure may show
    // up.
    EXPECT_EQ(Workbook::open(path)->sheet(0)->value(2, 1), CellValue::error("#NAME?"));
}

TEST(Workbook, NewWorkbookChildrenFollowTheOnesBeforeThemInSchemaOrder)
{
    // Each case lacks the element written on save; it must land after the
    // external references that the file already had.
    struct Case {
        // A pattern for what to cut from the saved workbook.xml before the edit; an empty one cuts
        // nothing.
        const char *removed;
        std::function<void(Workbook &)> edit;
        const char *inserted;
    };
    // The first case cuts out calcPr, which saving wrote, and sets a formula so that it is written
    // again. The second needs no cut, as a workbook without names has no definedNames yet. In the
    // schema both elements come after externalReferences.
    const Case cases[] = {
        {R"(<calcPr[^>]*/>)", [](Workbook &wb) { wb.sheet(0)->setFormula(2, 1, "=A1+1"); }, "<calcPr"},
        {"", [](Workbook &wb) { wb.setDefinedName("合计", "数据!$A$1"); }, "<definedNames"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        QString path = dir.path() + "/e.xlsx";
        {
            auto wb = Workbook::create(path, "数据");
            wb->sheet(0)->setNumber(1, 1, 2);
            wb->save();
        }
        auto pkg = OoxmlPackage::open(path);
        QByteArray xml = pkg->readPart("xl/workbook.xml");
        ASSERT_TRUE(xml.contains("</sheets>")) << xml.toStdString();
        if (*c.removed) {
            QString s = QString::fromUtf8(xml);
            const QRegularExpression removed(QString::fromUtf8(c.removed));
            // Without this check a pattern that matched nothing would leave the old element in
            // place, and the test would not be about inserting a new one.
            ASSERT_TRUE(s.contains(removed)) << xml.toStdString();
            xml = s.remove(removed).toUtf8();
        }
        // Puts the references straight after the sheets, where the schema has them. No
        // relationship is added for rId99, so the test also needs such a file to open and save.
        xml.replace("</sheets>", "</sheets><externalReferences><externalReference r:id=\"rId99\"/></externalReferences>");
        pkg->writePart("xl/workbook.xml", xml);
        pkg->save();

        auto wb = Workbook::open(path);
        c.edit(*wb);
        wb->save();
        const QString out = text(path, "xl/workbook.xml");
        const int inserted = out.indexOf(c.inserted);
        // Stops here when the element is missing, since a position of -1 would make the comparison
        // below meaningless.
        ASSERT_GE(inserted, 0) << c.inserted;
        EXPECT_GT(inserted, out.indexOf("</externalReferences>")) << out.toStdString();
    }
}

TEST(Workbook, ActiveSheetSurvivesMovingAndDeletingSheetsThroughSave)
{
    // Sheets A B C D with C active; after the edit C must still be the
    // active sheet, in memory and in the saved file.
    struct Case {
        const char *what;
        std::function<void(Workbook &)> edit;
        const char *active;
    };
    // C starts at index 2. Deleting A moves it to 1, deleting D leaves it, and moving D to the
    // front or C to the end puts it at 3, so keeping the old index would be wrong in three of
    // these cases. When C itself goes, D takes over its index.
    const Case cases[] = {
        {"delete a sheet before it", [](Workbook &wb) { wb.deleteSheet(0); }, "C"},
        {"delete a sheet after it", [](Workbook &wb) { wb.deleteSheet(3); }, "C"},
        {"move a sheet in front of it", [](Workbook &wb) { wb.moveSheet(3, 0); }, "C"},
        {"move it to the end", [](Workbook &wb) { wb.moveSheet(2, 3); }, "C"},
        {"delete it: the next one", [](Workbook &wb) { wb.deleteSheet(2); }, "D"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        QString path = dir.path() + "/t.xlsx";
        {
            auto wb = Workbook::create(path, "A");
            for (const char *name : {"B", "C", "D"})
                wb->addSheet(name);
            wb->setActiveSheet(2);
            wb->save();
        }
        auto wb = Workbook::open(path);
        // Makes sure the file opened with C active, so a failure below comes from the edit and not
        // from the set-up.
        ASSERT_EQ(wb->activeSheet()->name(), "C");
        c.edit(*wb);
        EXPECT_EQ(wb->activeSheet()->name(), c.active) << c.what;
        wb->save();
        // Checked again from the file, because the index is written separately from the order of
        // the sheets.
        EXPECT_EQ(Workbook::open(path)->activeSheet()->name(), c.active) << c.what;
    }
}
