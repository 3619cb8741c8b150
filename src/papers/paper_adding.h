#pragma once
// The wizard's adding commands as plain operations on one phase of the open
// project: blank workbooks, worksheets and Word papers, verification tables,
// existing files and the common audit documents. Each checks first (names,
// duplicates, the source), then makes the file and writes its index rows
// through PaperIndexWriter. Refusals and failures throw PaperError with the
// message the auditor sees.

#include "papers/paper_index_writer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ad::office {
class Appbook;
class Workbook;
class Worksheet;
} // namespace ad::office

namespace ad::papers {

struct AddedPaper {
    QString book;
    QString sheet;  // empty for a book
    int kind = 0;
    QString file;   // the paper's file in the working folder
};

// Folder of the common audit documents: SOURCE/常用审计文书/.
QString commonDocumentFolder(const QString &sourcepath);
// The .docx and .xlsx files there, sorted by name.
QStringList commonDocuments(const QString &sourcepath);
// What an empty folder of common documents is told with.
QString noCommonDocumentsMessage();

// Kind of an existing file by its extension (".docx", ".PDF", …), as a book
// or as a sheet; 0 when the extension is not one a paper can have.
int kindOfExtension(const QString &extension, bool asSheet);

class PaperAdder {
public:
    // excel: the shared spreadsheet application; a workbook open there is
    // changed in place rather than under its window.
    PaperAdder(db::Database &project, PaperSite site, office::Appbook *excel = nullptr);

    // A new workbook with its first worksheet (names as typed).
    AddedPaper addWorkbook(const QString &book, const QString &sheet);
    // A worksheet appended to the book's workbook (name upper-cased).
    AddedPaper addWorksheet(const QString &book, const QString &sheet);
    // A blank Word paper: a book, or a sheet of underBook (name upper-cased).
    AddedPaper addWord(const QString &name, const QString &underBook = {});
    // A verification table from SOURCE/mhhtml1.htm: a book, or a sheet of
    // underBook (name upper-cased).
    AddedPaper addVerificationTable(const QString &name, const QString &underBook = {});
    // A file from disk; a workbook is always a new book. newName replaces the
    // file's own name (without extension) when given.
    AddedPaper addExistingFile(const QString &source, const QString &underBook = {},
                               const std::optional<QString> &newName = std::nullopt);
    // One of the common audit documents (file name, extension optional); a
    // workbook is always a new book.
    AddedPaper addCommonDocument(const QString &name, const QString &underBook = {});

    // Adds sheet to the book's workbook (made from the blank one when
    // absent), then rows writes the index rows. With copy, the sheet is the
    // one copy appends to the existing workbook instead of an empty one.
    using SheetMaker = std::function<office::Worksheet *(office::Workbook &)>;
    AddedPaper insertWorksheet(const QString &book, const QString &sheet, const std::function<void()> &rows,
                               const SheetMaker &copy = {});

    PaperIndexWriter &writer() { return m_writer; }

private:
    void requireBook(const QString &book) const;
    // Checks a new paper's name and that the phase (or underBook) does not
    // hold it yet; the paper with its file name.
    AddedPaper newPaper(const QString &name, const QString &underBook, int kind, const QString &duplicateMessage) const;

    AddedPaper addCopy(const QString &source, const QString &name, const QString &extension, const QString &underBook,
                       const QString &duplicateMessage);

    PaperIndexWriter m_writer;
    PaperSite m_site;
    office::Appbook *m_excel;
};

} // namespace ad::papers
