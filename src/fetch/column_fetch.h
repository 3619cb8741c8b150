#pragma once
// Column ("---列取数---") and group ("---分组取数---") formulas: one query over
// a dictionary table laid out as a block below the formula cell. A block
// owns the cells its last run wrote, kept in a hidden name of the sheet; the
// next run replaces those and nothing else ("已取行数：" in the formula text
// still tells its height).

#include "fetch/fetch_engine.h"

namespace ad::fetch {

// The column evaluator on the formula in engine.Memo1 at cell.
void zlqs(Tzworkf1 &engine, office::Worksheet &sheet, office::CellPos cell);
// The group evaluator: one value run per distinct value of the group field,
// side by side.
void zfzqs(Tzworkf1 &engine, office::Worksheet &sheet, office::CellPos cell);
// WHERE lines of the condition lines first..last of Memo1, leaving out the
// group-field rows.
void zwherefzqs(Tzworkf1 &engine, int klx, const QString &knamec, QStringList &lines, int last, int first);

void installColumnFetch(FetchHooks &hooks);

// ---- cells a table below its formula cell owns (the adjusting entry's
// table keeps them as the blocks do)

// What the table at `formula` wrote last; an empty range when nothing is
// kept. Throws FetchError naming what the auditor changed in it since.
office::CellRange ownedExtent(const office::Worksheet &sheet, office::CellPos formula);
// Keeps `extent` (an empty range: none) as the table's own, with a digest of
// each row. Returns the filled cells in it.
int rememberExtent(Tzworkf1 &engine, office::Worksheet &sheet, office::CellPos formula,
                   const office::CellRange &extent);
// A few places joined for a message, "等N处" for the rest.
QString listPlaces(const QStringList &places);
// The merged ranges of the sheet that reach into `area` without lying
// inside `own` (an empty range: none), by name ("A10:G10"): a table
// written there would put values into hidden cells.
QStringList mergesIn(const office::Worksheet &sheet, const office::CellRange &area,
                     const office::CellRange &own = {});

} // namespace ad::fetch
