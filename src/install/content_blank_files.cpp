#include "install/content.h"
#include "install/template_file_writer.h"

#include <QFileInfo>

namespace ad::install {

void writeBlankOfficeFiles(const QString &root, QStringList &created)
{
    const QString source = root + "SOURCE/";
    // The blank workbook new workbook papers start from: one sheet "SHEET1".
    if (!QFileInfo::exists(source + "onlyone.xlsx")) {
        WorkbookSpec book;
        book.sheets = {SheetSpec{QStringLiteral("SHEET1"), {}, {}, {}}};
        writeWorkbookOnce("onlyone.xlsx", source + "onlyone.xlsx", book);
        created << "SOURCE/onlyone.xlsx";
    }
    // Batch printing: the directory sheet "打印目录" with the range of the same
    // name, whose last row stays last while entries are inserted above it.
    if (!QFileInfo::exists(source + "pldy.xlsx")) {
        using Style = SheetCell::Style;
        SheetSpec sheet;
        sheet.name = QStringLiteral("打印目录");
        sheet.columnWidths = {8, 30, 24, 10};
        sheet.rows = {
            {{QStringLiteral("打印目录"), Style::Title}},
            {{QStringLiteral("序号"), Style::Header},
             {QStringLiteral("底稿名称"), Style::Header},
             {QStringLiteral("表页"), Style::Header},
             {QStringLiteral("页码"), Style::Header}},
            {{QString(), Style::Text}, {QString(), Style::Text}, {QString(), Style::Text}, {QString(), Style::Text}},
            {{QString(), Style::Plain}, {QString(), Style::Plain}, {QString(), Style::Plain}, {QString(), Style::Plain}},
        };
        sheet.merges = {"A1:D1"};
        WorkbookSpec book;
        book.sheets = {sheet};
        book.definedNames = {{QStringLiteral("打印目录"), QStringLiteral("'打印目录'!$A$3:$D$4")}};
        writeWorkbookOnce("pldy.xlsx", source + "pldy.xlsx", book);
        created << "SOURCE/pldy.xlsx";
    }
    if (!QFileInfo::exists(source + "pldy.docx")) {
        writeDocumentOnce("pldy.docx", source + "pldy.docx", DocumentSpec{{{QString(), DocumentParagraph::Style::Body}}});
        created << "SOURCE/pldy.docx";
    }
}

void writeShippedContent(const QString &root, QStringList &created)
{
    {
        auto system = db::Database::open(root + "DATA/mhsys.db");
        writeIndustries(*system, created);
        writePaperTemplates(*system, root, created);
    }
    {
        auto source = db::Database::open(root + "DATA/SOURCE.db");
        writeFieldDictionary(*source, created);
    }
    writeBlankOfficeFiles(root, created);
}

} // namespace ad::install
