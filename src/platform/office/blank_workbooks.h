#pragma once
// The blank workbooks an installation's SOURCE folder holds: onlyone.xlsx,
// from which new workbook papers start (one worksheet, "Sheet1"), and
// pldy.xlsx, the batch-print workbook (worksheet "打印目录" with the range
// "打印目录", whose last row stays last while entries are inserted above it).

#include <QString>

namespace ad::office {

void writeBlankWorkbook(const QString &path);
void writePrintWorkbook(const QString &path);
// Writes both into sourceFolder unless they are there already.
void writeBlankWorkbooks(const QString &sourceFolder);

} // namespace ad::office
