#include "reports/fetch_hooks.h"
#include "fetch/dialogs/formula_dialogs.h"
#include "fetch/fetch_engine.h"

namespace ad::reports {

void installFetchHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    [[maybe_unused]] fetch::FetchHooks &hooks = fetch::fetchHooks();
    // One line per evaluator, each setting its own hooks.
    fetch::installFormulaDialogs(hooks);
}

} // namespace ad::reports
