#pragma once

#include "platform/db/database.h"

namespace ad::ledger {

// Registers every account code of FLZ as a kind-4 table of the query
// dictionary ("分类明细帐", a view of MXZ for that code) with the detail
// ledger's field template, replacing the kind-4 rows of an earlier run.
// Returns the number of tables; -1 when the project has no dictionary.
int registerAccountLedgers(db::Database &project);

} // namespace ad::ledger
