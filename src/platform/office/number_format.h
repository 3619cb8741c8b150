#pragma once
// Shows a value the way a number format code asks ("#,##0.00_ ",
// "0.00%", "yyyy-mm-dd", "@", sections separated by ";"), for a cell of a
// paper and for TEXT alike.

#include "platform/office/workbook.h"

#include <optional>

namespace ad::office {

// The text of a value in a format; none where the format cannot show it
// (a date or time before serial 0 or after 9999-12-31), which TEXT gives
// as #VALUE!.
std::optional<QString> formattedText(const CellValue &value, const QString &code);
// As a cell shows it: a value the format cannot show is "########".
QString formatValue(const CellValue &value, const QString &code);

} // namespace ad::office
