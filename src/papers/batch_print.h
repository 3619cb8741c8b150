#pragma once
// The batch-print list (xpldy of the system database) and the two print
// files built from it in a project's working folder: pldy.xlsx with a copy
// of every chosen worksheet and a linked directory, pldy.docx with every
// chosen Word paper, each from a new page.

#include "papers/paper_index_writer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ad::papers {

constexpr int kMaxPrintEntries = 255;

struct PrintEntry {
    QString wjmc;  // worksheet, detail or book name
    QString swjmc; // exchange name of the file holding it
    QString wjlx;  // "sheet" or "word"
    // The kind as the list shows it: 工作表 or 文档.
    QString kindCaption() const;
    int bh = 0;    // entry number; unique while the entry is listed
    bool operator==(const PrintEntry &o) const { return wjmc == o.wjmc && swjmc == o.swjmc && wjlx == o.wjlx; }
};

// One node of a project's paper tree as the batch-print dialog shows it.
struct PrintNode {
    QString phase, book;
    int kind = 0;       // onlyone of a book, sheetlx of a worksheet or detail
    QString child;      // worksheet or detail name, for those kinds
    // The children a book node holds now: (name, kind) pairs
    QList<QPair<QString, int>> children;
};

// Children of a book as its expanded node shows them: worksheets and Word
// details in sheet order.
QList<QPair<QString, int>> bookChildren(db::Database &project, const QString &phase, const QString &book);

// Entries a dropped node adds (numbers not yet set); a Word book whose own
// entry is listed already adds nothing.
QList<PrintEntry> entriesOfNode(const PrintNode &node, const QList<PrintEntry> &listed);

class BatchPrintList {
public:
    explicit BatchPrintList(db::Database &system);

    // In list order, which is print order.
    QList<PrintEntry> entries() const;
    // Adds the new ones among entries, numbered after the last; throws
    // PaperError when the list would hold more than 255 entries. Returns
    // the number added.
    int add(const QList<PrintEntry> &entries);
    void remove(int bh);
    void clear();

private:
    db::Database &m_db;
};

struct PrintFiles {
    QString workbook;     // pldy.xlsx, empty when no worksheet was listed
    QString document;     // pldy.docx, empty when no Word paper was listed
    QStringList skipped;  // entries that could not be copied, with the reason
};

// Builds the print files in workpath from the templates in sourcepath.
// release is called with each earlier print file before it is deleted (to
// close a window showing it). Throws PaperError when the build cannot run.
PrintFiles buildPrintFiles(const QList<PrintEntry> &entries, const QString &workpath, const QString &key,
                           const QString &sourcepath, const std::function<void(const QString &)> &release = {},
                           const std::function<void(int percent)> &progress = {});

} // namespace ad::papers
