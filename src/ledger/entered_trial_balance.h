#pragma once

#include "platform/db/database.h"

#include <functional>

namespace ad::ledger {

// Rebuilds the entered trial balance FLZLR from the last month of FLZ with
// the entered-balance adjustments (ztzflk2lrbb) folded into the movements,
// and recomputes its balances. Runs in one transaction. The adjustments'
// 汇总 and 重算余额表 call it on the open project without the executor.
void rebuildEnteredTrialBalance(db::Database &project, const std::function<void(int)> &progress = {});

} // namespace ad::ledger
