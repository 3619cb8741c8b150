// Sheets are read a stretch of rows at a time: what is read must not depend
// on where the stretches end, and damaged rows still end in a message.
#include "platform/office/ooxml_package.h"
#include "platform/office/sheet_data_split.h"
#include "platform/office/workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace ad::office;

namespace {

// Ends with the opening sheetData tag, so rows can follow directly. The x14ac prefix is used on
// attributes only, which splitSheetData accepts; in the rows it refuses prefixed element names.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
                         "<dimension ref=\"A1:D3000\"/><sheetData>";
const QByteArray kTail = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                         "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// 3,000 rows, about 400 KB: numbers, inline texts with entities and CDATA,
// an attribute holding '>', a shared formula running over every row, and a
// comment that looks like the end of the rows.
QByteArray rows(int count = 3000)
{
    // Odd rows carry entities in B and even rows CDATA, whose literal </row></sheetData> would end
    // the rows early for a scan that looked inside it. D1 holds the shared formula A1*2 and the
    // rows below just its index, so D1500 must come out as =A1500*2. The comment is added only
    // when count reaches 1500.
    QByteArray out;
    for (int r = 1; r <= count; ++r) {
        const QByteArray n = QByteArray::number(r);
        out += "<row r=\"" + n + "\" spans=\"1:4\" x14ac:dyDescent=\"0.25\">";
        out += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
        if (r % 2)
            out += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>&lt;银行&amp;存款&gt; " + n + "</t></is></c>";
        else
            out += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t><![CDATA[</row></sheetData>" + n + "]]></t></is></c>";
        out += "<c r=\"C" + n + "\" cm=\"a>b\" t=\"str\"><v>x</v></c>";
        if (r == 1)
            out += "<c r=\"D1\"><f t=\"shared\" ref=\"D1:D3000\" si=\"0\">A1*2</f><v>2</v></c>";
        else
            out += "<c r=\"D" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + QByteArray::number(r * 2) + "</v></c>";
        out += "</row>\n";
        if (r == 1500)
            out += "<!-- </row></sheetData></worksheet> -->";
    }
    return out;
}

// Saves an ordinary workbook first and then swaps the sheet part for xml, so the rest of the
// package is what Workbook itself writes. The counter gives each call a new name, s1.xlsx,
// s2.xlsx, so several cases can share one directory.
QString sheetFile(const QTemporaryDir &dir, const QByteArray &xml)
{
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("s%1.xlsx").arg(++n));
    Workbook::create(path, "数据")->save();
    auto pkg = OoxmlPackage::open(path);
    pkg->writePart("xl/worksheets/sheet1.xml", xml);
    pkg->save();
    return path;
}

// Reads a cell besides opening, so an OfficeError raised at either moment is caught. An empty
// result means nothing was thrown, and a caller looking for a non-empty message in it then fails.
QString errorOpening(const QString &path)
{
    try {
        auto wb = Workbook::open(path);
        wb->sheet(0)->value(1, 1);
    } catch (const OfficeError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST(SheetRows, ReadTheSameWhereverTheStretchesEnd)
{
    QTemporaryDir dir;
    const QByteArray body = rows();
    // The same rows as Excel writes them, behind a byte order mark, and in
    // an encoding the stretches leave to the whole-part parse.
    QByteArray latin1 = kHead + body + kTail;
    latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    // The lone byte E9 is é in Latin-1 but not valid UTF-8 here. 存款 stays as UTF-8 bytes and is
    // read as other characters, so the expected text stops at "<café&".
    latin1.replace("银行", "caf\xE9");
    QByteArray bom = "\xEF\xBB\xBF" + kHead + body + kTail;
    struct Case {
        const char *name;
        QByteArray xml;
        QString text1; // how B1 starts
    };
    const QVector<Case> cases = {
        {"utf-8", kHead + body + kTail, "<银行&存款> 1"},
        {"byte order mark", bom, "<银行&存款> 1"},
        {"latin-1", latin1, "<café&"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto wb = Workbook::open(sheetFile(dir, c.xml));
        Worksheet *ws = wb->sheet(0);
        ASSERT_EQ(ws->rows().size(), 3000u);
        EXPECT_EQ(ws->usedRange(), (CellRange{{1, 1}, {3000, 4}}));
        EXPECT_TRUE(ws->value(1, 2).text.startsWith(c.text1)) << ws->value(1, 2).text.toStdString();
        // Both kinds of B cell at the start, the rows on either side of the comment after row
        // 1500, and the last two rows.
        for (int r : {1, 2, 1499, 1500, 1501, 2999, 3000}) {
            SCOPED_TRACE(r);
            EXPECT_EQ(ws->value(r, 1).number, r);
            EXPECT_EQ(ws->value(r, 3).text, "x");
            EXPECT_EQ(ws->formula(r, 4), QStringLiteral("=A%1*2").arg(r));
            EXPECT_EQ(ws->value(r, 4).number, r * 2);
        }
        EXPECT_EQ(ws->value(2, 2).text, "</row></sheetData>2");
        // Saved and read again, nothing moved.
        wb->save();
        auto again = Workbook::open(wb->path());
        EXPECT_EQ(again->sheet(0)->formula(2999, 4), "=A2999*2");
        EXPECT_EQ(again->sheet(0)->value(3000, 2).text, "</row></sheetData>3000");
    }
}

TEST(SheetRows, DamageInALateStretchEndsInAMessage)
{
    QTemporaryDir dir;
    const QByteArray body = rows();
    const QByteArray deep = QByteArray("<is>").repeated(300) + QByteArray("</is>").repeated(300);
    // The extra rows are appended after row 3000, so 2800 is not where they stand. In
    // splitSheetData the depth goes 1, 2, 3, 2, 1, 0 over this one: </x> closes the cell by count,
    // and the mismatch is left to the XML parser.
    const QByteArray badRow = "<row r=\"2800\"><c r=\"A2800\"><v>1</v></x></row>";
    const QByteArray deepRow = "<row r=\"2800\"><c r=\"A2800\" t=\"inlineStr\">" + deep + "</c></row>";
    const QByteArray zeroRow = "<row r=\"0\"><c r=\"A1\"><v>1</v></c></row>";
    // Markup errors name their place in the part as a whole, not in a stretch.
    auto at = [](const QByteArray &xml) {
        // Parses the same bytes in one piece and takes pugixml's offset, so an offset counted from
        // the start of a stretch would not match. The wording fits a tag error; the other cases
        // look for part of their message.
        pugi::xml_document doc;
        const auto r = doc.load_buffer(xml.constData(), size_t(xml.size()), kXmlParseOptions);
        return QStringLiteral("不是合法的 XML：元素标记错误（位置 %1）").arg(r.offset);
    };
    QByteArray lateDamage = kHead + body + kTail;
    // This also alters the </worksheet> inside the comment after row 1500, but at() is given the
    // altered bytes, so the offset still agrees. The real damage lies past </sheetData>, where
    // splitSheetData has already returned.
    lateDamage.replace("</worksheet>", "</worksheetx>");
    struct Case {
        const char *name;
        QByteArray xml;
        QString says;
    };
    const QVector<Case> cases = {
        {"mismatched tag", kHead + body + badRow + kTail, at(kHead + body + badRow + kTail)},
        {"damage after the rows", lateDamage, at(lateDamage)},
        {"unclosed rows", kHead + body + "<row r=\"2800\"><c>" + kTail, "不是合法的 XML"},
        {"too deep", kHead + body + deepRow + kTail, "嵌套超过"},
        {"row number 0", kHead + body + zeroRow + kTail, "行号 0 无效"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = errorOpening(sheetFile(dir, c.xml));
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString() << "\n" << c.says.toStdString();
    }
}

TEST(SheetRows, StretchesEndAfterWholeRowsOrLeaveThePartWhole)
{
    const QByteArray xml = kHead + rows() + kTail;
    const auto split = splitSheetData(xml, 4096, 256);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->cells, 12000);
    // "<sheetData>" is 11 bytes, and contentBegin is the byte just after it.
    EXPECT_EQ(xml.mid(split->contentBegin - 11, 11), "<sheetData>");
    EXPECT_TRUE(xml.mid(split->contentEnd).startsWith("</sheetData><pageMargins"));
    ASSERT_GT(split->cuts.size(), 50);
    qsizetype from = split->contentBegin;
    for (qsizetype to : split->cuts) {
        // Trimmed because the newline after </row> falls behind a cut and opens the next stretch.
        // A comment may open a stretch too but not close one, since no cut is made after it.
        const QByteArray stretch = xml.mid(from, to - from).trimmed();
        EXPECT_TRUE(stretch.startsWith("<row") || stretch.startsWith("<!--")) << stretch.left(40).toStdString();
        EXPECT_TRUE(stretch.endsWith("</row>")) << stretch.right(40).toStdString();
        from = to;
    }
    // Each stretch began where the one before ended, so reaching contentEnd shows that no bytes
    // were left out.
    EXPECT_EQ(from, split->contentEnd);

    // What the pass does not understand goes to the whole-part parse.
    const QByteArray small = kHead + rows(3) + kTail;
    // UTF-16 is only declared here; the bytes stay as they were. With <sheetData/>, or with
    // sheetData inside x, no start tag matches at depth 1 and the search ends at </worksheet>. The
    // unclosed comment swallows the 20 bytes of tail, </sheetData> included. Copies are made
    // because replace changes the array it is called on.
    const QVector<QPair<const char *, QByteArray>> whole = {
        {"doctype", QByteArray(small).replace("\r\n<worksheet", "<!DOCTYPE worksheet><worksheet")},
        {"utf-16 declared", QByteArray(small).replace("UTF-8", "UTF-16")},
        {"prefixed rows", QByteArray(small).replace("<row ", "<x:row ").replace("</row>", "</x:row>")},
        {"empty sheetData", QByteArray(small).replace(rows(3), {}).replace("<sheetData></sheetData>", "<sheetData/>")},
        {"sheetData deeper", QByteArray(small).replace("<sheetData>", "<x><sheetData>").replace("</sheetData>", "</sheetData></x>")},
        {"unclosed", kHead + rows(3)},
        {"unclosed comment", kHead + rows(3) + "<!-- " + kTail.left(20)},
    };
    for (const auto &[name, text] : whole) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(splitSheetData(text, 4096, 256));
    }
}

// A cell's attributes and children are found whatever their order, beside
// markup the reader does not know, and a cell without a reference takes
// the column after the one before it.
TEST(SheetRows, CellPartsAreFoundInAnyOrder)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray cell;  // in row 2, after a number at A2
        int col;
        QString text;     // expected text, or empty for a number
        double number;
        QString formula;
    };
    // Names must match whole: taking <vm> for v would give 9 instead of 3.
    const QVector<Case> cases = {
        {"number", "<c r=\"B2\"><v>1.5</v></c>", 2, {}, 1.5, {}},
        {"type before reference", "<c t=\"str\" r=\"C2\"><v>甲</v></c>", 3, "甲", 0, {}},
        {"formula after value", "<c r=\"D2\"><v>4</v><f>A2*2</f></c>", 4, {}, 4, "=A2*2"},
        {"unknown parts first", "<c cm=\"1\" x=\"y\" r=\"E2\"><extLst/><v>7</v></c>", 5, {}, 7, {}},
        {"inline text after a comment", "<c r=\"F2\" t=\"inlineStr\"><!-- note --><is><t>乙</t></is></c>", 6, "乙", 0, {}},
        {"no reference", "<c t=\"b\"><v>1</v></c>", 2, {}, 1, {}},
        {"error", "<c t=\"e\" r=\"G2\"><v>#DIV/0!</v></c>", 7, "#DIV/0!", 0, {}},
        {"vm is not v", "<c r=\"H2\"><vm>9</vm><v>3</v></c>", 8, {}, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A2 comes first so that the cell without a reference lands in column 1 + 1 = 2; the
        // processing instruction between them must not count as a cell.
        const QByteArray row = "<row r=\"2\"><c r=\"A2\"><v>2</v></c><?pi x?>" + c.cell + "</row>";
        auto wb = Workbook::open(sheetFile(dir, kHead + row + kTail));
        const Worksheet *ws = wb->sheet(0);
        EXPECT_EQ(ws->value(2, 1).number, 2);
        const CellValue v = ws->value(2, c.col);
        if (c.text.isEmpty())
            EXPECT_EQ(v.number, c.number);
        else
            EXPECT_EQ(v.text, c.text);
        // Compared in every case, so a cell without an f must give an empty formula.
        EXPECT_EQ(ws->formula(2, c.col), c.formula);
    }
}
