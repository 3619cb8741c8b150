#include "reports/fetch_hooks.h"
#include "fetch/fetch_engine.h"
#include "reports/statements.h"

namespace ad::reports {

void installFetchHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    [[maybe_unused]] fetch::FetchHooks &hooks = fetch::fetchHooks();
    // One line per evaluator, each setting its own hooks.
    installStatementRun(hooks);
}

} // namespace ad::reports
