#pragma once
// 科目余额方向检查: the accounts whose balance lies on the side opposite to
// their balance direction in the account chart — at the start of the year
// (KmyeTemp1) and at the end of any ledger month (KmyeTemp2).

#include "analysis/account_lookup.h"

namespace ad::analysis {

// Rebuilds KmyeTemp1 and KmyeTemp2 in one transaction. The direction tested
// is KMK's, joined by code: the ledger's own KMFX follows the side of each
// month's balance. Throws AccountToolError (no ledger) or db::DbError.
void runBalanceDirectionCheck(db::Database &project);

// The pages' results: 年初余额 (KmyeTemp1) and 年末余额 (KmyeTemp2).
QString openingDirectionSql();
QString closingDirectionSql();
// Grid titles of each page's columns.
QStringList directionTitles(bool closing);

} // namespace ad::analysis
