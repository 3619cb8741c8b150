#pragma once
// What the adjusting-entry editor does besides showing itself: the place of
// the paper cell it was opened at, and its close (balance check, write
// back, the lines handed to the opener). The dialog Tzbbf6 and adtool's
// `adjust make` both end here.

#include "fetch/entry_location.h"
#include "reports/entry_store.h"

namespace ad::reports {

// The place of the engine's active cell: phase and book of the paper being
// worked on, the active sheet, row and column (1-based).
EntryPlace enginePlace(fetch::Tzworkf1 &engine);

// The verification paper of an item: `workpath` + key + "-" + stage + "-"
// + item [+ "-" + sub-item] + ".htm"; the sub-item "@" or empty stands for
// a book without sheets.
QString verificationPaper(const QString &workpath, const QString &key, const QString &stage,
                          const QString &item, const QString &subItem);

// The first line without an account, with an amount not finite or not
// below 1e15, or — where `inChart` — with an account the chart (kmk) lacks
// (by code, or by exact name for a line without a code), as
// "调整分录第2行：…"; empty when all are good. An adjusting line must be in
// the chart; a reclassifying one may move a balance to an account the
// client never opened.
QString entryLinesProblem(db::Database &project, const fetch::EditedEntry &entry);
QString entryLinesProblem(db::Database &project, const QVector<fetch::EntryLine> &lines, const QString &part,
                          bool inChart);

// Closes an edit: refuses with fetch::FetchError and changes nothing when a
// line is refused by entryLinesProblem or a part is out of balance
// ("借贷不平" / "重分类借贷不平");
// otherwise stores the editing tables' lines at the place with the notes and
// flags of `notesAndFlags` and returns the entry as the opener takes it
// (lines read back from the editing tables, accepted).
fetch::EditedEntry closeEntryEdit(db::Database &project, const EntryPlace &place,
                                  const fetch::EditedEntry &notesAndFlags);

// The editor's work without a window: the entry is loaded as the editing
// tables (as an opened editor shows it) and closed at once.
fetch::EditedEntry storeEntry(db::Database &project, const EntryPlace &place, const fetch::EditedEntry &entry);

} // namespace ad::reports
