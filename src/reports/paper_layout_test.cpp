// Every writer into a working paper keeps the paper's layout: column widths,
// row heights, cell formats, merged cells, print settings and the auditor's
// comments outside what it writes stay as the auditor left them.
#include "platform/office/appbook.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/paper_window.h"
#include "reports/entry_store.h"
#include "reports/hooked_paper_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// The name serves as the sheet given to the paper, as the --sheet argument of the tool and in the
// print area's reference, so the three cannot drift apart.
const QString kSheet = QStringLiteral("审定表");

// The paper as an auditor lays it out in an office program: a merged title,
// a bordered table with amounts in two parts, widths A 26, B–F 15, G 10, rows of their
// own heights, a note merged over three columns, a comment, and printing
// set to landscape on A4 with margins, a header, gridlines, a page break
// and a print area.
void layOut(const QString &file)
{
    {
        // The workbook lives in a block of its own: it has to be saved before the same file is
        // opened again below as a package, or the XML edited there would not contain the cells.
        auto wb = office::Workbook::open(file);
        office::Worksheet *w = wb->sheet(0);
        // Seven widths for columns A to G. The array counts from 0 and the sheet from 1, hence c +
        // 1.
        const double widths[] = {26, 15, 15, 15, 15, 15, 10};
        for (int c = 0; c < 7; ++c)
            w->setColumnWidth(c + 1, widths[c]);
        w->setText(1, 1, QStringLiteral("应收账款审定表"));
        w->setBold({{1, 1}, {1, 1}}, true);
        w->setAlignment({{1, 1}, {1, 1}}, "center", "center");
        w->merge({{1, 1}, {1, 7}});
        const QStringList head = {"项目", "未审数", "调整数", "审定数", "上期审定数", "变动额", "索引号"};
        for (int c = 0; c < head.size(); ++c)
            w->setText(3, c + 1, head[c]);
        w->setBold({{3, 1}, {3, 7}}, true);
        w->setFillColor({{3, 1}, {3, 7}}, QColor(0xDD, 0xEB, 0xF7));
        // The border, like the number format below, runs through the free rows 21 to 23 as well,
        // so those rows have formats to lose although they hold no text.
        w->setBorder({{3, 1}, {40, 7}}, office::AllEdges, "thin");
        // Rows 21 to 23 are left free between two parts of the table.
        for (int r = 4; r <= 40; ++r) {
            if (r >= 21 && r <= 23)
                continue;
            w->setText(r, 1, QStringLiteral("项目%1").arg(r - 3));
            // Each row gets an amount of its own: row 4 holds 4002, row 12 holds 12006. Column C
            // stays empty here, which leaves C8, C10, C12 and C15 free for the writers.
            w->setNumber(r, 2, 1000.5 * r);
            w->setFormula(r, 4, QStringLiteral("B%1+C%1").arg(r));
        }
        w->setNumberFormat({{4, 2}, {40, 6}}, "#,##0.00");
        w->setText(42, 1, QStringLiteral("审计说明：已与总账、明细账核对一致。"));
        w->setWrap({{42, 1}, {42, 3}}, true);
        w->merge({{42, 1}, {42, 3}});
        w->setComment(5, 7, QStringLiteral("见函证回函"), QStringLiteral("审计员"));
        // The area ends at the note in row 42, below every cell the writers start from, so rows
        // put in by a writer fall inside it and its last row has to move.
        wb->setDefinedName(QStringLiteral("_xlnm.Print_Area"), QStringLiteral("'%1'!$A$1:$G$42").arg(kSheet), 0);
        wb->save();
    }
    // From here the sheet's XML is edited directly, for the row heights and the page set-up.
    auto package = office::OoxmlPackage::open(file);
    const QString part = QStringLiteral("xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    package->loadXml(part, doc);
    pugi::xml_node sheet = doc.child("worksheet");
    // Only rows present in the file get a height, and these are the rows layoutOf() later reads.
    for (pugi::xml_node row : sheet.child("sheetData").children("row")) {
        const int r = row.attribute("r").as_int();
        // Neighbouring table rows differ in height, so a row that takes its neighbour's height is
        // noticed: row 4 has 14.25, row 5 has 15.75, row 7 has 18.75 and row 8 is back at 14.25.
        row.append_attribute("ht") = r == 1 ? 30 : r == 42 ? 48 : 14.25 + (r % 4) * 1.5;
        row.append_attribute("customHeight") = 1;
    }
    // A worksheet's child elements have a fixed order in the file format. The names passed in are
    // those that must follow the new element, nearest first; it goes in front of the first one
    // present, or to the end when there is none.
    auto after = [&](const char *name, const std::initializer_list<const char *> &before) {
        for (const char *b : before)
            if (pugi::xml_node n = sheet.child(b))
                return sheet.insert_child_before(name, n);
        return sheet.append_child(name);
    };
    pugi::xml_node options = after("printOptions", {"pageMargins", "pageSetup", "headerFooter", "rowBreaks", "legacyDrawing"});
    options.append_attribute("horizontalCentered") = 1;
    options.append_attribute("gridLines") = 1;
    // Margins already in the file are kept, since a second pageMargins element would break the
    // sheet's format. The header below is treated the same way.
    if (!sheet.child("pageMargins")) {
        pugi::xml_node m = after("pageMargins", {"pageSetup", "headerFooter", "rowBreaks", "legacyDrawing"});
        for (const auto &[k, v] : {std::pair{"left", "0.5"}, {"right", "0.5"}, {"top", "0.8"}, {"bottom", "0.6"},
                                   {"header", "0.3"}, {"footer", "0.3"}})
            m.append_attribute(k) = v;
    }
    pugi::xml_node setup = sheet.child("pageSetup");
    if (!setup)
        setup = after("pageSetup", {"headerFooter", "rowBreaks", "legacyDrawing"});
    // An attribute already present is overwritten and a missing one is added, so that no attribute
    // name appears twice in the element.
    for (const auto &[k, v] : {std::pair{"paperSize", "9"}, {"orientation", "landscape"}, {"scale", "85"}})
        (setup.attribute(k) ? setup.attribute(k) : setup.append_attribute(k)).set_value(v);
    if (!sheet.child("headerFooter"))
        after("headerFooter", {"rowBreaks", "legacyDrawing"}).append_child("oddHeader").text().set("&C应收账款&R第&P页");
    pugi::xml_node breaks = after("rowBreaks", {"legacyDrawing"});
    // Both counts state the number of brk children, one here, and have to change along with them.
    breaks.append_attribute("count") = 1;
    breaks.append_attribute("manualBreakCount") = 1;
    pugi::xml_node brk = breaks.append_child("brk");
    brk.append_attribute("id") = 30;
    brk.append_attribute("max") = 16383;
    brk.append_attribute("man") = 1;
    package->storeXml(part, doc);
    package->save();
}

// What a writer must keep of a paper, read from the file.
struct Layout {
    // Widths and heights are held as text with two decimals, so equality ignores differences too
    // small to show and a failure prints readable values.
    std::map<int, std::string> widths;           // column → width
    std::map<int, std::string> heights;          // row → height
    // The index into the workbook's formats, not the look itself: a writer that gives a cell an
    // equal format under another index counts as having changed it.
    std::map<std::pair<int, int>, int> styles;   // cell → format index
    QList<office::CellRange> merges;
    std::map<std::pair<int, int>, QString> comments;
    QStringList print;                           // the page set-up elements as written
    // Built-in names as "name=reference", so one comparison covers both parts.
    QStringList names;
};

// Reads everything back from the saved file, not from an open workbook, so a change a writer made
// but did not save is not seen. Cell values and formulas are not recorded; writers may change
// those.
Layout layoutOf(const QString &file)
{
    Layout l;
    auto wb = office::Workbook::open(file);
    const office::Worksheet *w = wb->sheet(kSheet);
    // Twelve columns go five past the table's last one, G, so a width changed to the right of the
    // table shows up too.
    for (int c = 1; c <= 12; ++c)
        l.widths[c] = QString::number(w->columnWidth(c), 'f', 2).toStdString();
    // Covers the rows and cells stored in the file. A blank cell is among them if it has an entry
    // there, which is how formats without content are compared.
    for (const auto &[r, row] : w->rows()) {
        l.heights[r] = QString::number(w->rowHeight(r), 'f', 2).toStdString();
        for (const auto &[c, cell] : row.cells)
            l.styles[{r, c}] = cell.style;
    }
    l.merges = w->mergedRanges();
    for (const office::Comment &c : w->comments())
        l.comments[{c.pos.row, c.pos.col}] = c.text;
    for (const office::DefinedName &n : wb->definedNames())
        if (n.name.startsWith("_xlnm."))
            l.names << n.name + "=" + n.ref;
    // The paper has one sheet.
    auto package = office::OoxmlPackage::open(file);
    const QStringList parts = package->partNames().filter(QRegularExpression("^xl/worksheets/[^/]+\\.xml$"));
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns a Layout.
    EXPECT_EQ(parts.size(), 1) << parts.join(' ').toStdString();
    pugi::xml_document doc;
    package->loadXml(parts.value(0), doc);
    // A missing element prints as empty text, so the list has six entries in the same order
    // whatever the paper holds. An element that a writer adds or drops, such as colBreaks, which
    // layOut() never sets, thus shows as a difference.
    for (const char *name : {"printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks"}) {
        std::ostringstream out;
        doc.child("worksheet").child(name).print(out, "", pugi::format_raw);
        l.print << QString::fromStdString(out.str());
    }
    return l;
}

// Where the writer wrote, on the paper after it ran: from the cell down
// over the rows it put in (inserted below the cell) and six columns right.
struct Written {
    office::CellPos cell;
    // Filled from rowsTaken() after the writer ran; it stays 0 for a writer that put in no rows.
    int inserted = 0;
    int columns = 6;
    // For B20 with 3 rows inserted this covers rows 20 to 23 and columns 2 to 7, B to G. With none
    // inserted it is the cell's own row only.
    bool contains(int row, int col) const
    {
        return row >= cell.row && row <= cell.row + inserted && col >= cell.col && col < cell.col + columns;
    }
    // A row of the paper before, where it stands after.
    int moved(int row) const { return row > cell.row ? row + inserted : row; }
};

// Compares the paper before and after a writer, shifting each old position by the rows put in. The
// checks are EXPECTs, so one run reports everything the writer disturbed and not just the first
// difference.
void expectKept(const Layout &before, const Layout &after, const Written &w)
{
    EXPECT_EQ(after.widths, before.widths) << "column widths";
    // A row that is gone reads as "无", which equals no height, so it fails the comparison and at()
    // is not called for a missing key.
    for (const auto &[r, h] : before.heights)
        EXPECT_EQ(after.heights.count(w.moved(r)) ? after.heights.at(w.moved(r)) : std::string("无"), h) << "height of row " << r;
    // With 3 rows put in below B20, the format of old cell D25 is looked for at D28, while D20
    // stays where it was. Cells the writer owns are left out, as it may format them.
    for (const auto &[at, style] : before.styles) {
        const int r = w.moved(at.first), c = at.second;
        if (w.contains(r, c))
            continue;
        const auto it = after.styles.find({r, c});
        EXPECT_TRUE(it != after.styles.end() && it->second == style)
            << "format of " << office::cellName(r, c).toStdString() << " (was " << office::cellName(at.first, c).toStdString()
            << ")";
    }
    // The old merges at their new places, kept for the check in the other direction further down.
    QList<office::CellRange> moved;
    // Taken by copy because the corners are shifted. They move separately: a merge reaching across
    // the insertion grows, while one wholly below it, like the note in row 42, moves as a block.
    for (office::CellRange m : before.merges) {
        m.first.row = w.moved(m.first.row);
        m.last.row = w.moved(m.last.row);
        moved << m;
        EXPECT_TRUE(after.merges.contains(m)) << "merge " << office::rangeName(m).toStdString();
    }
    // The reverse check: a merge that was not there before is accepted only if both its corners
    // lie in the written area.
    for (const office::CellRange &m : after.merges)
        EXPECT_TRUE(moved.contains(m) || (w.contains(m.first.row, m.first.col) && w.contains(m.last.row, m.last.col)))
            << "a new merge " << office::rangeName(m).toStdString();
    // Only the old comments are looked up, so a writer may add its own; rowsTaken() depends on
    // one. An old comment must keep its text even inside the written area.
    for (const auto &[at, text] : before.comments) {
        const auto it = after.comments.find({w.moved(at.first), at.second});
        EXPECT_TRUE(it != after.comments.end() && it->second == text)
            << "comment of " << office::cellName(at.first, at.second).toStdString();
    }
    EXPECT_EQ(after.print, before.print) << "print settings";
    // The print area grows with rows put in inside it.
    QStringList names;
    // Matches a dollar sign followed by digits, which is the row part of an absolute reference;
    // the column part, such as $A, has letters and is passed over.
    static const QRegularExpression row(QStringLiteral("\\$(\\d+)"));
    for (const QString &n : before.names) {
        QString moved;
        int from = 0;
        // Rebuilds the reference piece by piece: the text since the last match, then the shifted
        // row. With 3 rows put in below row 20, $A$1:$G$42 becomes $A$1:$G$45.
        for (const QRegularExpressionMatch &m : row.globalMatch(n)) {
            moved += n.mid(from, m.capturedStart() - from) + "$" + QString::number(w.moved(m.captured(1).toInt()));
            from = int(m.capturedEnd());
        }
        // The text after the last row number; for a name without row numbers this is the whole of
        // it.
        names << moved + n.mid(from);
    }
    EXPECT_EQ(after.names, names) << "print area";
}

// Reads how many rows a fetch took from the comment on its cell. A cell without a comment, or with
// one that lacks this wording, gives 0, so the function can be called after any writer.
int rowsTaken(const QString &file, office::CellPos cell)
{
    auto wb = office::Workbook::open(file);
    const auto c = wb->sheet(kSheet)->comment(cell.row, cell.col);
    static const QRegularExpression taken(QStringLiteral("已取行数：(\\d+)"));
    const QRegularExpressionMatch m = c ? taken.match(c->text) : QRegularExpressionMatch();
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Writes the text as UTF-8 and returns its path. The file closes when f goes out of scope, so the
// tool started next finds all of it; an earlier file of that name is replaced.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

TEST(PaperLayout, EveryWriterKeepsWhatItDidNotWrite)
{
    // Most of the writers are run through this program, so the test is skipped as a whole where it
    // is missing.
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    PaperProject &s = sample();
    EntryStore(*s.db).replaceAll({}, {});
    // Must outlive the cases: their lambdas hold it by reference and put their input files into it
    // when they run.
    QTemporaryDir dir;
    const QString key = s.project.key;
    // A two-column fetch: account codes, and the closing debit balance less the closing credit
    // balance, for accounts like 1122 in code order.
    const QString column = fetch::joinLines(
        {"---列取数---", "---不要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列", "+,科目编号",
         "第2列", "+,期末借方余额", "-,期末贷方余额", "条件：------", "and,0,科目编号,象,1122,0",
         "and,0,月份,月份字段,,0", "排序：------", "科目编号", "取数行数：------"});
    // An entry of two lines that balance at 1200, to be put into the free rows of the table.
    const QString entry = QStringLiteral(
        "---调整分录---\n调整分录取数：------\n1122,应收账款,调,1200,0\n6001,主营业务收入,调,0,1200\n"
        "调整分录备注：------\n补记收入\n调整分录有效：------\n调整\n");
    using Run = std::function<testkit::ToolRun(const QString &paper, const QString &file)>;
    auto tool = [&](QStringList args) { return s.adtool(args); };
    // A writer, the cell it starts from and how to run it. The run gets the paper both as a file
    // name, for the commands that look it up in the project, and as a full path, for those that
    // open it directly.
    struct Case {
        const char *writer;
        QString cell;
        Run run;
    };
    const Case cases[] = {
        {"取数公式", "C12",
         [&](const QString &paper, const QString &) {
             return tool({"fetch", "write", "--project", key, "--paper", paper, "--sheet", kSheet, "--cell", "C12",
                          "--kind", "13", "--yes"});
         }},
        {"单格取数", "C12",
         [&](const QString &paper, const QString &) {
             // The formula is written first and then fetched. If writing fails, its result is
             // returned at once, so the failure reported is the one that came first.
             const testkit::ToolRun w = tool({"fetch", "write", "--project", key, "--paper", paper, "--sheet", kSheet,
                                              "--cell", "C12", "--kind", "13", "--yes"});
             return w.code ? w : tool({"fetch", "run", "--project", key, "--paper", paper, "--sheet", kSheet});
         }},
        {"列取数", "B20",
         [&](const QString &paper, const QString &) {
             // B20 is the last row of the table's first part, so rows put in below it push down
             // the free rows, the second part and the note.
             const testkit::ToolRun w =
                 tool({"fetch", "write", "--project", key, "--paper", paper, "--sheet", kSheet, "--cell", "B20",
                       "--text", writeFile(dir, "列取数.txt", column), "--yes"});
             return w.code ? w : tool({"fetch", "run", "--project", key, "--paper", paper, "--sheet", kSheet});
         }},
        {"调整分录", "A22",
         [&](const QString &paper, const QString &) {
             return tool({"adjust", "make", "--project", key, "--paper", paper, "--sheet", kSheet, "--cell", "A22",
                          "--entry", writeFile(dir, "分录.txt", entry)});
         }},
        {"报表附注位置", "C15",
         [&](const QString &paper, const QString &) {
             return tool({"fetch", "write", "--project", key, "--paper", paper, "--sheet", kSheet, "--cell", "C15",
                          "--kind", "5", "--rows", "2", "--cols", "2", "--yes"});
         }},
        {"审计标识", "C8",
         [&](const QString &paper, const QString &) {
             return tool({"fetch", "mark", "--project", key, "--paper", paper, "--sheet", kSheet, "--cell", "C8",
                          "--content", QStringLiteral("已核对")});
         }},
        {"发送至底稿", "B30",
         [&](const QString &, const QString &file) {
             // The rectangle takes the three rows and two columns of the query's result. This
             // writer gets the full path, not the paper's name.
             return tool({"send", "--project", key, "--sql", "select kmbh, kmmc from kmk order by kmbh limit 3",
                          "--to-paper", file, "--cell", "B30", "--select", "rect:1,1,3,2"});
         }},
        {"底稿窗口", "C10",
         [&](const QString &, const QString &file) {
             // Typed into C10 of the window and saved there by Ctrl+S.
             office::Appbook excel;
             office::Workbook *wb = excel.item(excel.open(file));
             excel.setVisible(true);
             office::PaperWindow *window = excel.window(wb);
             QTableView *grid = window->grid();
             QApplication::setActiveWindow(window);
             testkit::ToolRun r;
             if (!QTest::qWaitForWindowActive(window))
                 return r;
             // The grid's model counts from 0, so row 9 and column 2 are C10.
             const QModelIndex c10 = grid->model()->index(9, 2);
             grid->scrollTo(c10);
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(c10).center());
             // The first key goes to the grid and starts the typing; the keys after it go to
             // whichever widget has the focus by then, as a cell editor takes it over.
             QTest::keyClicks(grid, "2");
             QTest::keyClicks(QApplication::focusWidget(), "50");
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
             // The window has no exit code, so one is made up: 0 only if the book is saved and C10
             // holds 250. The loop below can then treat it like the tool's runs.
             r.code = wb->saved() && wb->sheet(kSheet)->value(10, 3).number == 250 ? 0 : 1;
             r.err = QStringLiteral("C10 holds %1, %2").arg(wb->sheet(kSheet)->displayText(10, 3),
                                                           wb->saved() ? "saved" : "not saved");
             // Unsaved changes are dropped on closing, so what layoutOf() reads afterwards got
             // into the file through Ctrl+S alone.
             excel.closeAll(office::Appbook::CloseMode::Discard);
             return r;
         }},
    };
    int n = 0;
    // Every writer gets a fresh paper under its own name, 版式1, 版式2 and so on, so one writer's
    // changes cannot hide or cause another's.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        const QString book = QStringLiteral("版式%1").arg(++n);
        s.addPaper(book, {kSheet});
        const QString file = s.file(book);
        layOut(file);
        const Layout before = layoutOf(file);
        const testkit::ToolRun r = c.run(QFileInfo(file).fileName(), file);
        // A writer that fails to run ends the whole test here, since comparing its paper would say
        // nothing; differences in layout let the next writer go on.
        ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
        Written w{*office::parseCell(c.cell)};
        // Has to be known before the comparison, because each shifted position and the extent of
        // the written area depend on it.
        w.inserted = rowsTaken(file, w.cell);
        expectKept(before, layoutOf(file), w);
    }
}

} // namespace
