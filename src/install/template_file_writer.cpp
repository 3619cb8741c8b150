#include "install/template_file_writer.h"
#include "platform/db/database.h"
#include "platform/office/ooxml_package.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <functional>

namespace ad::install {

namespace {

constexpr const char *SheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char *DocRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char *WordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Style indexes of styles.xml below.
int styleIndex(SheetCell::Style s)
{
    switch (s) {
    case SheetCell::Style::Plain: return 0;
    case SheetCell::Style::Title: return 1;
    case SheetCell::Style::Header: return 2;
    case SheetCell::Style::Text: return 3;
    case SheetCell::Style::Amount: return 4;
    case SheetCell::Style::Label: return 5;
    }
    return 0;
}

const char *const WorkbookStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="3">
<font><sz val="10"/><name val="宋体"/><charset val="134"/></font>
<font><b/><sz val="14"/><name val="宋体"/><charset val="134"/></font>
<font><b/><sz val="10"/><name val="宋体"/><charset val="134"/></font>
</fonts>
<fills count="3">
<fill><patternFill patternType="none"/></fill>
<fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFDDEBF7"/><bgColor indexed="64"/></patternFill></fill>
</fills>
<borders count="2">
<border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color auto="1"/></left><right style="thin"><color auto="1"/></right><top style="thin"><color auto="1"/></top><bottom style="thin"><color auto="1"/></bottom><diagonal/></border>
</borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="6">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>
<xf numFmtId="0" fontId="2" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>
<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>
<xf numFmtId="4" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/>
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top" wrapText="1"/></xf>
</cellXfs>
<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>
)";

QByteArray sheetXml(const SheetSpec &sheet)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    x += QByteArray("<worksheet xmlns=\"") + SheetMain + "\" xmlns:r=\"" + DocRel + "\">";
    x += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    x += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.columnWidths.isEmpty()) {
        x += "<cols>";
        for (int c = 0; c < sheet.columnWidths.size(); ++c)
            x += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                     .arg(c + 1)
                     .arg(sheet.columnWidths[c])
                     .toUtf8();
        x += "</cols>";
    }
    x += "<sheetData>";
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const auto &row = sheet.rows[r];
        x += QStringLiteral("<row r=\"%1\"%2>").arg(r + 1).arg(r == 0 ? " ht=\"24\" customHeight=\"1\"" : "").toUtf8();
        for (int c = 0; c < row.size(); ++c) {
            const SheetCell &cell = row[c];
            const QByteArray ref = (columnName(c) + QString::number(r + 1)).toUtf8();
            const QByteArray s = QByteArray::number(styleIndex(cell.style));
            if (cell.text.startsWith('='))
                x += "<c r=\"" + ref + "\" s=\"" + s + "\"><f>" + escaped(cell.text.mid(1)) + "</f></c>";
            else if (cell.text.isEmpty())
                x += "<c r=\"" + ref + "\" s=\"" + s + "\"/>";
            else
                x += "<c r=\"" + ref + "\" s=\"" + s + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                     escaped(cell.text) + "</t></is></c>";
        }
        x += "</row>";
    }
    x += "</sheetData>";
    if (!sheet.merges.isEmpty()) {
        x += "<mergeCells count=\"" + QByteArray::number(sheet.merges.size()) + "\">";
        for (const QString &m : sheet.merges)
            x += "<mergeCell ref=\"" + m.toUtf8() + "\"/>";
        x += "</mergeCells>";
    }
    x += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    x += "<pageSetup paperSize=\"9\" orientation=\"landscape\"/>";
    x += "</worksheet>";
    return x;
}

std::unique_ptr<office::OoxmlPackage> newPackage(const QString &path)
{
    QFile::remove(path);
    return office::OoxmlPackage::create(path);
}

void saveOrThrow(office::OoxmlPackage &package, const QString &path)
{
    package.save();
    if (!QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("无法写入文件：%1").arg(path));
}

QByteArray runProperties(DocumentParagraph::Style s)
{
    QByteArray r = "<w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\"/>";
    if (s == DocumentParagraph::Style::Title)
        r += "<w:b/><w:sz w:val=\"36\"/><w:szCs w:val=\"36\"/>";
    else if (s == DocumentParagraph::Style::Heading)
        r += "<w:b/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    else
        r += "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    return r + "</w:rPr>";
}

QByteArray paragraphProperties(DocumentParagraph::Style s)
{
    switch (s) {
    case DocumentParagraph::Style::Title:
        return "<w:pPr><w:spacing w:after=\"240\"/><w:jc w:val=\"center\"/></w:pPr>";
    case DocumentParagraph::Style::Heading:
        return "<w:pPr><w:spacing w:before=\"120\" w:after=\"60\"/></w:pPr>";
    case DocumentParagraph::Style::Right:
        return "<w:pPr><w:spacing w:after=\"60\"/><w:jc w:val=\"right\"/></w:pPr>";
    case DocumentParagraph::Style::Signature:
        return "<w:pPr><w:spacing w:after=\"60\" w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>";
    case DocumentParagraph::Style::Body:
        return "<w:pPr><w:spacing w:after=\"60\" w:line=\"360\" w:lineRule=\"auto\"/>"
               "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:jc w:val=\"both\"/></w:pPr>";
    }
    return {};
}

void writeOnce(const QString &cacheKey, const QString &path, const std::function<void()> &render)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> rendered;
    QMutexLocker lock(&mutex);
    if (auto it = rendered.constFind(cacheKey); it != rendered.constEnd()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*it) != it->size())
            throw db::DbError(QStringLiteral("无法写入文件：%1").arg(path));
        return;
    }
    render();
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

QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

void writeWorkbook(const QString &path, const WorkbookSpec &book)
{
    try {
        auto package = newPackage(path);
        package->setDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
        package->setDefaultContentType("xml", "application/xml");
        package->writePart("xl/styles.xml", WorkbookStyles);
        package->setOverrideContentType(
            "xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
        package->addRelationship("", office::rel::officeDocument, "xl/workbook.xml");

        QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        wb += QByteArray("<workbook xmlns=\"") + SheetMain + "\" xmlns:r=\"" + DocRel + "\">";
        wb += "<bookViews><workbookView/></bookViews><sheets>";
        for (int i = 0; i < book.sheets.size(); ++i) {
            const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
            package->writePart(part, sheetXml(book.sheets[i]));
            package->setOverrideContentType(
                part, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
            const QString id = package->addRelationship("xl/workbook.xml", office::rel::worksheet,
                                                        QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
            wb += "<sheet name=\"" + escaped(book.sheets[i].name) + "\" sheetId=\"" + QByteArray::number(i + 1) +
                  "\" r:id=\"" + id.toUtf8() + "\"/>";
        }
        wb += "</sheets>";
        if (!book.definedNames.isEmpty()) {
            wb += "<definedNames>";
            for (const auto &n : book.definedNames)
                wb += "<definedName name=\"" + escaped(n.first) + "\">" + escaped(n.second) + "</definedName>";
            wb += "</definedNames>";
        }
        wb += "<calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/></workbook>";
        package->writePart("xl/workbook.xml", wb);
        package->setOverrideContentType(
            "xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
        package->addRelationship("xl/workbook.xml", office::rel::styles, "styles.xml");
        saveOrThrow(*package, path);
    } catch (const office::OfficeError &e) {
        throw db::DbError(QStringLiteral("无法写入工作簿：%1（%2）").arg(path, e.message()));
    }
}

void writeDocument(const QString &path, const DocumentSpec &doc)
{
    try {
        auto package = newPackage(path);
        package->setDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
        package->setDefaultContentType("xml", "application/xml");
        package->addRelationship("", office::rel::officeDocument, "word/document.xml");
        QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        x += QByteArray("<w:document xmlns:w=\"") + WordMain + "\" xmlns:r=\"" + DocRel + "\"><w:body>";
        for (const DocumentParagraph &p : doc.paragraphs) {
            x += "<w:p>" + paragraphProperties(p.style);
            if (!p.text.isEmpty())
                x += "<w:r>" + runProperties(p.style) + "<w:t xml:space=\"preserve\">" + escaped(p.text) +
                     "</w:t></w:r>";
            x += "</w:p>";
        }
        x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
             "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
             "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
        package->writePart("word/document.xml", x);
        package->setOverrideContentType(
            "word/document.xml",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
        saveOrThrow(*package, path);
    } catch (const office::OfficeError &e) {
        throw db::DbError(QStringLiteral("无法写入文档：%1（%2）").arg(path, e.message()));
    }
}

} // namespace ad::install
