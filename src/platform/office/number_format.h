#pragma once
// Shows a cell value the way a number format code asks ("#,##0.00_ ",
// "0.00%", "yyyy-mm-dd", "@", sections separated by ";").

#include "platform/office/workbook.h"

namespace ad::office {

QString formatValue(const CellValue &value, const QString &code);

} // namespace ad::office
