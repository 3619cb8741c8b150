#pragma once
// The one writer of a project's paper index (zsjk1 books, zsjk2 sheets) for
// every command that adds papers. A paper's file is made first and its rows
// are written after it in one transaction; when the rows fail the new file
// goes again (or the file it replaced comes back), so the index never names
// a file that is not there and no file is left behind that no row names.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace ad::office {
class Workbook;
}

namespace ad::papers {

// A paper command refused or failed; the message is for the auditor.
class PaperError : public std::runtime_error {
public:
    explicit PaperError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Where the papers of one phase of the open project lie.
struct PaperSite {
    QString workpath;   // with the trailing '/'
    QString key;
    QString phase;
    QString sourcepath; // SOURCE/ of the installation, with the trailing '/'

    // Full file name of a book (detail empty) or of a detail of a book; a
    // worksheet names its book's workbook.
    QString file(const QString &book, int kind, const QString &detail = {}) const;
};

class PaperIndexWriter {
public:
    PaperIndexWriter(db::Database &project, QString phase);

    // With kind 2: whether the phase holds sheet name under book; with any
    // other kind: whether the phase holds the book name.
    bool finddg(const QString &name, const QString &book, int kind) const;
    // Whether any row (book or sheet) of the phase names the book.
    bool bookNamed(const QString &book) const;
    int nextBookNumber() const;
    int nextSheetNumber(const QString &book) const;

    // One row of kind image + 1: a sheet row of book when book is not empty,
    // else a book row named name. Runs inside write().
    void adddatabase(const QString &name, const QString &book, int image);
    void addBookRow(const QString &book, int kind, int bookbh, int jdbh = 0);
    void addSheetRow(const QString &book, const QString &sheet, int kind, int sheetbh);
    // Every worksheet of the workbook as a worksheet row of book, names
    // upper-cased, numbered 1..n.
    void addexecl(const office::Workbook &workbook, const QString &book);

    // What makeFile did to the disk, so that it can be taken back.
    struct FileChange {
        QStringList created;                    // new files: removed again
        std::function<void()> undo;             // anything else to take back
    };
    // Runs makeFile, then writeRows in one transaction. If writeRows
    // throws, the change is taken back and the error passed on.
    void write(const std::function<FileChange()> &makeFile, const std::function<void()> &writeRows);

    db::Database &database() { return m_db; }
    const QString &phase() const { return m_phase; }

private:
    db::Database &m_db;
    QString m_phase;
};

// Copies from to to, keeping what to held before (restored by the returned
// change's undo); throws PaperError when the copy fails.
PaperIndexWriter::FileChange copyPaperFile(const QString &from, const QString &to);

// Chinese message when name cannot name a paper file, else empty.
QString checkPaperName(const QString &name);

} // namespace ad::papers
