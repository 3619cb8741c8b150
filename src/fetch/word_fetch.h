#pragma once
// Fetch formulas in Word papers: the run over one document evaluates every
// comment that holds a single-cell, column or paper-area formula and puts
// the result at the comment: a value as the text the comment covers, a
// column result or an area as a table anchored there. A rerun replaces what
// the last run put there.

#include "fetch/fetch_engine.h"

#include <optional>

namespace ad::fetch {

// What a Word run did.
struct WordRunReport {
    int formulas = 0;
    int values = 0;  // single-cell values written
    int tables = 0;  // tables put in
};

// Runs the Word paper of the book text ("X@" or "X-Y") in the engine's
// Word application. Throws FetchError; the document is then as before.
WordRunReport zdgqsword(Tzworkf1 &engine, const QString &book);

// Column fetch of the formula in Memo1 into a table at comment `comment`
// (0-based). Returns whether a table was put in.
bool zlqsword(Tzworkf1 &engine, office::Document &doc, int comment);

// The shown texts of the area the paper-area formula in Memo1 names, rows
// of cells; empty when nothing is copied.
QVector<QStringList> xlqswordformexecl(Tzworkf1 &engine);

// The table a run put at a place (the shared table search); nullopt when
// the place holds none of ours.
std::optional<int> zwordsettable(const office::Document &doc, const office::TextRange &at);
// Removes that table; false when there is none.
bool zwordtbldel(office::Document &doc, const office::TextRange &at);

// Title every table of a run carries, so that a rerun removes its own
// table and never one of the auditor's.
inline const QString kFetchTableTitle = QStringLiteral("取数结果");

void installWordFetch(FetchHooks &hooks);

} // namespace ad::fetch
