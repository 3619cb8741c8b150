#pragma once
// Reading the "---调整分录---" text back into an entry: the inverse of
// fetch::zstringcommtzfls. The entry editor loads a cell's text with it and
// the gathering reads every paper's entry comments with it.

#include "fetch/entry_location.h"

namespace ad::reports {

// The adjusting and reclassifying lines (numbered bh 1, 2, … in text
// order), both notes and both flags. A field with an empty amount reads as
// 0; a line holds code, name and mark up to its first three commas and
// everything after the fourth is the credit. The result counts as accepted.
// When `problem` is given, a text with neither part's lines label, a part
// whose note label does not follow its lines label, or an amount that is
// not a number is named there (and reads as 0).
fetch::EditedEntry readEntryText(const QStringList &lines, QString *problem = nullptr);
fetch::EditedEntry readEntryText(const QString &text, QString *problem = nullptr);

} // namespace ad::reports
