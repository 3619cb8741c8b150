/*
 * Turns plain descriptions of workbooks and text documents into OOXML files on disk. A workbook is
 * filled sheet by sheet and saved through the office layer, then opened a second time as a package
 * so that its page set-up can be edited in the XML; a document needs just one pass over its
 * paragraphs. The two Once functions put a process-wide cache in front of this, filled from the
 * finished file, so the cached bytes include the page set-up. Errors of the office layer reach the
 * caller as db::DbError.
 */
#include "install/template_file_writer.h"
#include "platform/db/database.h"
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "platform/sys/output_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <functional>

namespace ad::install {

namespace {

const QColor HeaderFill(0xDD, 0xEB, 0xF7);

void applyStyle(office::Worksheet &ws, int row, int col, SheetCell::Style style)
{
    const office::CellRange at{{row, col}, {row, col}};
    switch (style) {
    case SheetCell::Style::Plain:
        break;
    case SheetCell::Style::Title:
        ws.setBold(at, true);
        ws.setAlignment(at, "center", "center");
        break;
    case SheetCell::Style::Header:
        ws.setBold(at, true);
        ws.setAlignment(at, "center", "center");
        ws.setWrap(at, true);
        ws.setFillColor(at, HeaderFill);
        ws.setBorder(at, office::AllEdges, "thin");
        break;
    case SheetCell::Style::Text:
        ws.setBorder(at, office::AllEdges, "thin");
        break;
    case SheetCell::Style::Amount:
        ws.setBorder(at, office::AllEdges, "thin");
        ws.setNumberFormat(at, "#,##0.00");
        break;
    case SheetCell::Style::Label:
        ws.setAlignment(at, "left", "top");
        break;
    }
}

// The description counts from 0 and the worksheet from 1, so rows[0][0] lands in A1 and rows[2][1]
// in B3. Rows may differ in length, since each is walked to its own end.
void fillSheet(office::Worksheet &ws, const SheetSpec &sheet)
{
    for (int c = 0; c < sheet.columnWidths.size(); ++c)
        ws.setColumnWidth(c + 1, sheet.columnWidths[c]);
    for (int r = 0; r < sheet.rows.size(); ++r) {
        for (int c = 0; c < sheet.rows[r].size(); ++c) {
            const SheetCell &cell = sheet.rows[r][c];
            if (cell.text.startsWith('='))
                ws.setFormula(r + 1, c + 1, cell.text);
            else if (!cell.text.isEmpty())
                ws.setText(r + 1, c + 1, cell.text);
            // Applied even when the text is empty: a blank Text or Amount cell still gets its thin
            // border, which keeps a printed grid closed.
            applyStyle(ws, r + 1, c + 1, cell.style);
        }
    }
    for (const QString &m : sheet.merges) {
        // A range that does not parse stops the whole workbook instead of being skipped, and the
        // message quotes it.
        const auto range = office::parseRange(m);
        if (!range)
            throw db::DbError(QStringLiteral("合并区域无效：%1").arg(m));
        ws.merge(*range);
    }
}

// Working papers print landscape on A4, one page wide. The workbook layer has
// no call for this, so it goes into the saved sheets' page set-up directly.
void printLandscapeFitToWidth(const QString &path, int sheets)
{
    auto package = office::OoxmlPackage::open(path);
    for (int i = 1; i <= sheets; ++i) {
        const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i);
        if (!package->hasPart(part))
            continue;
        pugi::xml_document doc;
        package->loadXml(part, doc);
        pugi::xml_node sheet = doc.child("worksheet");
        pugi::xml_node setup = sheet.child("pageSetup");
        if (!setup)
            continue;
        // A fitToHeight of 0 leaves the number of pages downwards open, so a long sheet runs on
        // while its width is held to one page. An attribute already present is overwritten, since
        // XML forbids a second one of the same name.
        for (const auto &[name, value] : {std::pair{"paperSize", "9"}, std::pair{"orientation", "landscape"},
                                          std::pair{"fitToWidth", "1"}, std::pair{"fitToHeight", "0"}}) {
            pugi::xml_attribute a = setup.attribute(name);
            (a ? a : setup.append_attribute(name)).set_value(value);
        }
        // The schema wants sheetPr as the first child of worksheet, hence the prepend. Without
        // fitToPage in it, Excel scales by percentage and ignores the fitToWidth and fitToHeight
        // set above.
        pugi::xml_node properties = sheet.child("sheetPr");
        if (!properties)
            properties = sheet.prepend_child("sheetPr");
        pugi::xml_node fit = properties.child("pageSetUpPr");
        if (!fit)
            fit = properties.append_child("pageSetUpPr");
        (fit.attribute("fitToPage") ? fit.attribute("fitToPage") : fit.append_attribute("fitToPage")).set_value("1");
        package->storeXml(part, doc);
    }
    package->save();
}

office::RunFormat runFormat(DocumentParagraph::Style s)
{
    office::RunFormat f;
    f.fontName = QStringLiteral("宋体");
    f.bold = s == DocumentParagraph::Style::Title || s == DocumentParagraph::Style::Heading;
    f.fontSize = s == DocumentParagraph::Style::Title ? 18.0 : 12.0;
    return f;
}

office::Alignment alignmentOf(DocumentParagraph::Style s)
{
    switch (s) {
    case DocumentParagraph::Style::Title: return office::Alignment::Center;
    case DocumentParagraph::Style::Right: return office::Alignment::Right;
    case DocumentParagraph::Style::Body: return office::Alignment::Justify;
    default: return office::Alignment::Left;
    }
}

// The cache key alone decides: a second call with the same key gets the first call's bytes, even
// if its description differs. The lock is held while rendering, so two threads cannot both render
// one key. When render throws, nothing is stored and the next call renders again.
void writeOnce(const QString &cacheKey, const QString &path, const std::function<void()> &render)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> rendered;
    QMutexLocker lock(&mutex);
    if (auto it = rendered.constFind(cacheKey); it != rendered.constEnd()) {
        if (const QString why = sys::writeOutputFile(path, *it, QStringLiteral("文件")); !why.isEmpty())
            throw db::DbError(why);
        return;
    }
    render();
    // The render callback leaves its result at the path, so the bytes are read back from there. If
    // the file cannot be opened, the call still succeeds and the next one renders anew.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        rendered.insert(cacheKey, f.readAll());
}

} // namespace

void writeWorkbookOnce(const QString &cacheKey, const QString &path, const WorkbookSpec &book)
{
    writeOnce(cacheKey, path, [&] { writeWorkbook(path, book); });
}

void writeDocumentOnce(const QString &cacheKey, const QString &path, const DocumentSpec &doc)
{
    writeOnce(cacheKey, path, [&] { writeDocument(path, doc); });
}

void writeWorkbook(const QString &path, const WorkbookSpec &book)
{
    try {
        QFile::remove(path);
        if (book.sheets.isEmpty())
            throw db::DbError(QStringLiteral("工作簿至少要有一张表页：%1").arg(path));
        auto wb = office::Workbook::create(path, book.sheets.first().name);
        for (int i = 0; i < book.sheets.size(); ++i) {
            // The first sheet came into being with the workbook, under the first description's
            // name; later ones are added here.
            office::Worksheet *ws = i == 0 ? wb->sheet(0) : wb->addSheet(book.sheets[i].name);
            fillSheet(*ws, book.sheets[i]);
            ws->setFirstPageNumber(1);
        }
        for (const auto &n : book.definedNames)
            wb->setDefinedName(n.first, n.second);
        wb->save();
        // The workbook object is let go before the same path is opened again as a package and
        // rewritten.
        wb.reset();
        printLandscapeFitToWidth(path, int(book.sheets.size()));
    } catch (const office::OfficeError &e) {
        throw db::DbError(QStringLiteral("无法写入工作簿：%1（%2）").arg(path, e.message()));
    }
}

void writeDocument(const QString &path, const DocumentSpec &doc)
{
    try {
        QFile::remove(path);
        auto d = office::Document::create(path);
        for (const DocumentParagraph &p : doc.paragraphs)
            d->appendParagraph(p.text, runFormat(p.style), alignmentOf(p.style));
        d->save();
    } catch (const office::OfficeError &e) {
        throw db::DbError(QStringLiteral("无法写入文档：%1（%2）").arg(path, e.message()));
    }
}

} // namespace ad::install
