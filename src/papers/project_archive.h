#pragma once
// Numbers the pages of all a project's papers as one sequence for the
// archived paper file: phases in order, their books, each book's sheets and
// details. Worksheets get the centre footer "第 &P 页" and a first page
// number, documents a centred page number restarting at theirs. Pages are
// counted as LibreOffice lays the papers out, after the footers are written.

#include "papers/paper_headers.h"
#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ad::papers {

struct NumberedPaper {
    QString phase, book, sheet; // sheet: worksheet or detail; empty for a book's own document
    QString file;
    int firstPage = 0;
    int pages = 0;
};

struct ArchiveReport {
    QList<NumberedPaper> numbered;
    QStringList failed; // papers that could not be numbered, with the reason
    int nextPage = 1;
};

class ProjectArchiver {
public:
    ProjectArchiver(db::Database &project, QString workpath, QString key);

    // Throws PaperError when LibreOffice is missing (then nothing changes).
    ArchiveReport run(const OpenPaperLookup &lookup = {},
                      const std::function<void(int percent, const QString &paper)> &progress = {});

private:
    struct Item {
        NumberedPaper paper;
        bool document = false;
    };
    QList<Item> plan() const;

    db::Database &m_db;
    QString m_workpath, m_key;
};

// Pages of each worksheet of a workbook as LibreOffice lays them out (one
// LibreOffice run); a sheet whose count failed is missing from the map.
QMap<QString, int> worksheetPages(const QString &workbook, QString *reason = nullptr);

} // namespace ad::papers
