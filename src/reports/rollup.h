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
// it was, and raises db::DbError. Per-code totals reach the FLZLR rows of
// their code and of every ancestor at the project's level lengths.
bool zssphbinsertcol(db::Database &project);

struct AccountTotal {
    QString kmbh, kmmc;
    double jf = 0, df = 0;
};

// The totals the roll-up makes of one entry table (ztzflk2, or ztzflk2cfl
// when reclassifying), by the same rule, without storing them: those of the
// adopted entries ("调整") or of the others ("不调整"), in code order.
QVector<AccountTotal> entryTotals(db::Database &project, bool reclassifying, bool adopted);

// The summary of 调整分录汇总: with `adopted` the stored totals (ztzfl1 /
// ztzfl1cfl) after zssphbinsertcol brought them up to date; otherwise the
// totals of the entries "不调整", shown and never stored.
QVector<AccountTotal> summaryTotals(db::Database &project, bool reclassifying, bool adopted);

// The engine's hook before kind-5 sources are read.
void installRollup(fetch::FetchHooks &hooks);

} // namespace ad::reports
