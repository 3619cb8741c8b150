#pragma once
// A line-per-item text view of a workbook, for support and tests:
//   SHEET!A1<TAB>value[<TAB>=formula]
//   #comment SHEET!A1<TAB>text
//   #name NAME<TAB>reference
//   #header SHEET<TAB>left|centre|right   (and #footer)
// Line breaks inside texts are written as "\n".

#include "platform/office/workbook.h"

namespace ad::office {

QStringList dumpWorkbook(const Workbook &book);

} // namespace ad::office
