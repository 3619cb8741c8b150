#pragma once
// Functions newer than the file format's first edition are stored with the
// prefix "_xlfn." (DAYS, IFNA, MAXIFS …): a spreadsheet program that finds
// one without it shows #NAME?. Cells hold formulas as a user types them;
// the prefixes are taken off when a sheet is read and put on when it is
// written.

#include <QString>

namespace ad::office {

QString formulaFromFile(const QString &stored);
QString formulaForFile(const QString &typed);

} // namespace ad::office
