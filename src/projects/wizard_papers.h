#pragma once
// What the audit wizard reads and removes of a project's paper index: the
// phases, the books and sheets of a phase, the ledger months, and deleting a
// paper with its files, its index rows and its verification rows.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::office {
class Appbook;
}

namespace ad::projects {

struct SheetEntry {
    QString sheet;
    int kind = 0; // sheetlx
};

struct BookEntry {
    QString book;
    int kind = 0; // onlyone
    QVector<SheetEntry> sheets;
};

// The phases of the project in jdbh order, trimmed.
QStringList phaseNames(db::Database &project);
// The books of a phase (bookbh order), each with its sheets (sheetbh order).
QVector<BookEntry> phasePapers(db::Database &project, const QString &phase);
// The ledger months without the imported and inherited ones; empty before
// the ledger exists.
QStringList ledgerMonths(db::Database &project);

// Where the papers of the open project lie.
struct PaperPlace {
    QString workpath; // with the trailing '/'
    QString key;
    QString phase;

    // Full file name of a book (detail empty) or of a detail of a book.
    QString file(const QString &book, int kind, const QString &detail = {}) const;
    // Identity of an open paper: its file name without the extension.
    QString stem(const QString &book, int kind, const QString &detail = {}) const;
};

struct DeleteResult {
    bool removed = false;      // the node goes (book or sheet)
    bool bookRemoved = false;  // the whole book went (deleting its only worksheet)
    QString message;           // shown to the auditor when not empty
};

// Deletes papers of one phase. Before a file is removed, `release` is called
// with it so that windows showing it close first. Files and index rows stay
// consistent: a file that cannot be removed keeps its row (and its book's).
class PaperDeleter {
public:
    PaperDeleter(db::Database &project, PaperPlace place, office::Appbook &excel);

    std::function<void(const QString &file)> release;

    DeleteResult deleteBook(const BookEntry &book);
    DeleteResult deleteSheet(const BookEntry &book, const QString &sheet);

private:
    bool removeFile(const QString &file, QStringList &kept);
    void deleteVerificationRows(const QString &book, const QString &sheet);
    QString keptMessage(const QStringList &kept) const;

    db::Database &m_db;
    PaperPlace m_place;
    office::Appbook &m_excel;
};

} // namespace ad::projects
