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

// Writes the entry's table at `cell`, first removing the old table of
// `oldText` while the rows below still hold its lines. Returns false when
// they did not and the old rows were kept.
bool zinsertexecltzflk(office::Worksheet &sheet, office::CellPos cell, const EditedEntry &entry,
                       const QStringList &oldText);

// Replaces the location row of a cell in zbbfzk1 or zsjwtk1.
void zinserttzflk2(db::Database &project, const QString &table, const QString &phase, const QString &book,
                   const QString &sheet, office::CellPos cell, int rows, int columns);

// The audit mark at the active cell of the active Excel paper.
void zsetsjbs(Tzworkf1 &engine, const QString &content);

void installEntryAndLocation(FetchHooks &hooks);

} // namespace ad::fetch
