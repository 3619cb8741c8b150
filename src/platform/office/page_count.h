#pragma once
// Page counts and conversions through LibreOffice, when it is installed.
// Without it the count is unavailable: nothing here guesses.

#include <QString>
#include <optional>

namespace ad::office {

// Path of the LibreOffice program (soffice), empty when not installed.
QString officeProgram();

// Converts file with LibreOffice into outDir; format as soffice's
// --convert-to takes it ("pdf", "txt:Text (encoded):UTF8"). Returns the path
// of the converted file, or empty with the reason (Chinese) in *reason.
QString convertWithOffice(const QString &file, const QString &format, const QString &outDir,
                          QString *reason = nullptr);

// Number of pages of a document as LibreOffice lays it out; nullopt with the
// reason when LibreOffice is missing or the conversion fails.
std::optional<int> countPages(const QString &file, QString *reason = nullptr);

// Number of pages of a PDF file (nullopt when it cannot be read).
std::optional<int> pdfPageCount(const QString &pdf);

} // namespace ad::office
