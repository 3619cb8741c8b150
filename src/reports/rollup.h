#pragma once

// The adjustment roll-up: the adjusting (ztzflk2) and reclassifying
// (ztzflk2cfl) entry lines summed per account into ztzfl1 and ztzfl1cfl,
// tied to their papers in ztzflklink, and carried into the adjustment and
// audited columns of the entered trial balance FLZLR.

#include "platform/db/database.h"

namespace ad::fetch {
struct FetchHooks;
}

namespace ad::reports {

// Rolls the entries up when ztzflk3 says they changed since the last
// roll-up (ztzflhzwork '是'; an empty flag table counts as changed), and
// returns true; returns false and changes nothing when the totals are
// current. ztzflhz '是' sums every line into its level-1 account. All of it
// is one transaction: a failure leaves every table, the flag included, as
// it was, and raises db::DbError.
bool zssphbinsertcol(db::Database &project);

// The engine's hook before kind-5 sources are read.
void installRollup(fetch::FetchHooks &hooks);

} // namespace ad::reports
