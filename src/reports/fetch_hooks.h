#pragma once
// The fetch engine leaves column and group fetch, Word papers, entries and
// location rows, the formula dialogs and the statement run to evaluators
// built above it; this puts every one in place. The program, adtool and
// tests call it once before the first engine runs.

namespace ad::reports {

void installFetchHooks();

} // namespace ad::reports
