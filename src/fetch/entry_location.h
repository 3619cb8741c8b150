#pragma once
// Formulas that record what the auditor made at a cell rather than fetch:
// an adjusting entry (its table goes into the rows below the cell), the
// location of a report note or an audit issue (a row of zbbfzk1 / zsjwtk1),
// and the audit mark.

#include "fetch/fetch_engine.h"

namespace ad::fetch {

struct EntryLine {
    QString kmbh, kmmc, dbt;
    double jf = 0, df = 0;
    int bh = 0;
};

// What the adjusting-entry editor (Tzbbf6 "调整分录制作") hands back: both
// entries as left in ztzflk1 and ztzflk1cfl, their remarks and whether each
// takes effect ("调整" / "不调整").
struct EditedEntry {
    bool accepted = false;  // false: abandoned, nothing is written
    QVector<EntryLine> adjusting, reclassification;
    QStringList remark, reclassificationRemark;
    QString tzyn = QStringLiteral("调整"), cflyn = QStringLiteral("调整");
    // The numbers the entries were stored under (第N号), 0 when not stored:
    // the table in the paper shows them in its 编号 column.
    int adjustingNumber = 0, reclassificationNumber = 0;
};

// The editor, opened with the cell's old entry text (empty for a new one).
using EntryEditor = std::function<EditedEntry(Tzworkf1 &engine, const QStringList &oldText)>;
// Unset until the adjustments window exists; the command then says so.
EntryEditor &entryEditor();

// The lines of ztzflk1 and ztzflk1cfl in bh order, for editors to return.
void readEditedLines(db::Database &project, EditedEntry &entry);

// The kind-4 text of an entry and its line estimate.
QString zstringcommtzfls(const EditedEntry &entry, int &estimate);
// Rows the old entry text says its table took below the cell (0 when none).
int previousEntryRows(const QStringList &oldText);

// The rows below `cell` the entry's table owns now. Throws FetchError
// naming the cells in the way (its header row holding something else, its
// rows changed since it was written) before anything is written.
struct EntryRoom {
    int rows = 0;
    bool oldKept = false;  // an old table whose rows no longer hold its lines
};
EntryRoom entryRoom(const office::Worksheet &sheet, office::CellPos cell, const QStringList &oldText);

// Writes the entry's table at `cell` in place of the one the table owns;
// what else stands round it stays. Returns false when an old table written
// before tables kept their cells no longer held its lines and was kept.
bool zinsertexecltzflk(Tzworkf1 &engine, office::Worksheet &sheet, office::CellPos cell, const EditedEntry &entry,
                       const QStringList &oldText);

// Replaces the location row of a cell in zbbfzk1 or zsjwtk1; rows and
// columns are those of the selection (a single cell: 1, 1).
void zinserttzflk2(db::Database &project, const QString &table, const QString &phase, const QString &book,
                   const QString &sheet, office::CellPos cell, int rows, int columns);

// The audit mark at the active cell of the active Excel paper.
void zsetsjbs(Tzworkf1 &engine, const QString &content);

void installEntryAndLocation(FetchHooks &hooks);

} // namespace ad::fetch
