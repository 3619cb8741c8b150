#pragma once
// The formula dialogs as the engine's dispatcher opens them: one per kind,
// given the text at the insertion point, results in the engine's context
// and work tables.

#include "fetch/fetch_engine.h"

namespace ad::fetch {

void installFormulaDialogs(FetchHooks &hooks);

// Opens the dialog of a kind on the engine, modally; false when the kind
// has none.
bool showFormulaDialog(Tzworkf1 &engine, int kind, QWidget *parent = nullptr);

} // namespace ad::fetch
