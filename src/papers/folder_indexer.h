#pragma once
// The paper index read from folders: the template sets under the template
// root (phase folders root/set/phase/) and a project's working folder (file
// names key-phase-paper). Plain book and picture names are renamed to the
// "@" form on the way; workbooks are opened through the workbook layer to
// list their worksheets. Scanning only reads (and renames); the write
// functions replace the index in one transaction, so a failure leaves the
// old index in place.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::papers {

struct IndexedPhase {
    QString set;
    QString phase;
};

struct IndexedBook {
    QString set;  // empty for a project
    QString phase;
    QString book;
    int bookbh = 0;
    int kind = 0;  // onlyone
};

struct IndexedSheet {
    QString set;
    QString phase;
    QString book;
    QString sheet;  // worksheet names upper-cased
    int bookbh = 0;
    int sheetbh = 0;
    int kind = 0;   // sheetlx
};

struct FolderIndex {
    QVector<IndexedPhase> phases;  // template sets only
    QVector<IndexedBook> books;
    QVector<IndexedSheet> sheets;
    QStringList renamed;           // files given the "@" form, new full paths
    QStringList unreadable;        // one message per workbook that did not open
};

class FolderIndexer {
public:
    // Gauge position 0..100 while a scan or write runs.
    std::function<void(int percent)> progress;
    // Told at once about each workbook that cannot be opened; the scan goes on.
    std::function<void(const QString &message)> report;

    // Every set under root (folders root/set/phase/).
    FolderIndex scanTemplateRoot(const QString &root);
    // One set, root/set/phase/.
    FolderIndex scanTemplateSet(const QString &root, const QString &set);
    // Paper files of a folder named by the project grammar. With withKey the
    // names start with a project key and "-" (a working folder, whatever the
    // key); without it they start with the phase (an exchange folder).
    FolderIndex scanProjectFolder(const QString &folder, bool withKey = true);

private:
    void scanPhaseFolder(FolderIndex &out, const QString &root, const QString &set, const QString &phase);
    void listWorksheets(FolderIndex &out, const QString &file, const QString &shownPath, const IndexedBook &book);
    void step(int percent);
};

// The message for a workbook that cannot be opened; path without extension.
QString unreadableWorkbookMessage(const QString &path);

// Replaces the system index of all sets (set empty) or of one set with
// index, in one transaction, and numbers the phases: after a rebuild of all
// sets by the phase-number table, after a one-set refresh each phase keeps
// the number it had (the table's for a new phase). Book and sheet rows take
// their phase's number.
void writeTemplateIndex(db::Database &system, const FolderIndex &index, const QString &set = {});
// The phase-number table applied to the phase rows of every set.
void applyPhaseNumbers(db::Database &system);
int phaseNumberOf(const QString &phase);  // 0 for a name not in the table

// Replaces the project's books and sheets (zsjk1, zsjk2) with index in one
// transaction; the phase list zsjjdk1 stays and gives the rows' numbers.
void writeProjectIndex(db::Database &project, const FolderIndex &index);

// Scan and write in one go.
FolderIndex rebuildTemplateIndex(db::Database &system, const QString &root, const QString &set,
                                 FolderIndexer &indexer);
FolderIndex refreshProjectIndex(db::Database &project, const QString &workpath, FolderIndexer &indexer);

} // namespace ad::papers
