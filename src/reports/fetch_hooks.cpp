#include "reports/fetch_hooks.h"
#include "fetch/column_fetch.h"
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
    fetch::installColumnFetch(hooks);
}

} // namespace ad::reports
