/*
 * Creates two starter workbooks, testing for each file separately, so that one already there is
 * kept while the other is still written.
 */
#include "platform/office/blank_workbooks.h"

#include "platform/office/workbook.h"

#include <QDir>
#include <QFileInfo>

namespace ad::office {

void writeBlankWorkbook(const QString &path)
{
    auto wb = Workbook::create(path, "Sheet1");
    wb->save();
}

void writePrintWorkbook(const QString &path)
{
    // The worksheet name is repeated inside the reference of the defined name below; the two have
    // to change together, or the name points at a sheet that does not exist.
    auto wb = Workbook::create(path, "打印目录");
    Worksheet *ws = wb->sheet(0);
    ws->setText(1, 1, "集中打印目录");
    ws->setBold({{1, 1}, {1, 1}}, true);
    ws->setText(2, 1, "底稿名称");
    ws->setBold({{2, 1}, {2, 1}}, true);
    ws->setBorder({{2, 1}, {2, 1}}, BottomEdge, "thin");
    ws->setColumnWidth(1, 40);
    // Row 3 closes the directory; entries are inserted above it.
    wb->setDefinedName("打印目录", "打印目录!$A$2:$A$3");
    wb->save();
}

void writeBlankWorkbooks(const QString &sourceFolder)
{
    QDir dir(sourceFolder);
    if (!QFileInfo::exists(dir.filePath("onlyone.xlsx")))
        writeBlankWorkbook(dir.filePath("onlyone.xlsx"));
    if (!QFileInfo::exists(dir.filePath("pldy.xlsx")))
        writePrintWorkbook(dir.filePath("pldy.xlsx"));
}

} // namespace ad::office
