#pragma once
// Page counts and conversions through LibreOffice, when it is installed.
// Without it the count is unavailable: nothing here guesses.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace ad::office {

// Path of the LibreOffice program (soffice), empty when not installed.
QString officeProgram();

// Converts file with LibreOffice into outDir; format as soffice's
// --convert-to takes it ("pdf", "txt:Text (encoded):UTF8"). Returns the path
// of the converted file, or empty with the reason (Chinese) in *reason.
QString convertWithOffice(const QString &file, const QString &format, const QString &outDir,
                          QString *reason = nullptr);

// Why this program's reader refuses a workbook or document (the whole of
// it: every sheet, the body, headers and footers); empty when it reads,
// and for files of other kinds. Conversions check it first: what the
// reader refuses is never handed to LibreOffice.
QString officeReaderProblem(const QString &file);

// Number of pages of a document as LibreOffice lays it out; nullopt with the
// reason when LibreOffice is missing or the conversion fails.
std::optional<int> countPages(const QString &file, QString *reason = nullptr);

// Converts several files in one LibreOffice run; files whose base names
// clash are named with their extension (pldy.xlsx.pdf, pldy.docx.pdf).
// Returns, per input file, the converted file or empty when that one
// failed; the whole map is empty with the reason when LibreOffice is
// missing or does not run, or when a target cannot be written (checked
// before converting; the reason names it).
QMap<QString, QString> convertManyWithOffice(const QStringList &files, const QString &format,
                                             const QString &outDir, QString *reason = nullptr);

// Where convertManyWithOffice puts each file's conversion in outDir.
QMap<QString, QString> convertedTargets(const QStringList &files, const QString &format, const QString &outDir);

// Pages of several files as LibreOffice lays them out, in one run; a file
// whose conversion failed has no entry.
QMap<QString, int> countPagesMany(const QStringList &files, QString *reason = nullptr);

// Number of pages of a PDF file (nullopt when it cannot be read).
std::optional<int> pdfPageCount(const QString &pdf);

} // namespace ad::office
