/*
 * Calls the installer of every fetch evaluator once per process, handing most of them the one
 * shared hooks object that the fetch engine supplies.
 */
#include "reports/fetch_hooks.h"
#include "fetch/entry_location.h"
#include "fetch/column_fetch.h"
#include "fetch/dialogs/formula_dialogs.h"
#include "fetch/fetch_engine.h"
#include "reports/entry_editor_window.h"
#include "reports/rollup.h"
#include "reports/verification_window.h"
#include "fetch/word_fetch.h"
#include "reports/statements.h"

namespace ad::reports {

void installFetchHooks()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the installers run, so a call that arrives from inside one of them returns at
    // once.
    installed = true;
    fetch::FetchHooks &hooks = fetch::fetchHooks();
    // One line per evaluator, each setting its own hooks.
    installRollup(hooks);
    installEntryEditor();
    installVerificationOpener();
    fetch::installWordFetch(hooks);
    fetch::installEntryAndLocation(hooks);
    fetch::installColumnFetch(hooks);
    installStatementRun(hooks);
    fetch::installFormulaDialogs(hooks);
}

} // namespace ad::reports
