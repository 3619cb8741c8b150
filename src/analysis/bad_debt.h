#pragma once
// The bad-debt provision check: a flat rate on the receivables' debit
// balances against the booked provision, month by month, into HzzbTemp1.

#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace ad::analysis {

struct BadDebtError {
    QString message;
};

// The rate as typed; throws BadDebtError when it is not a number.
double badDebtRate(const QString &text);

// Rebuilds HzzbTemp1 from FLZ for `year` in one transaction; throws
// BadDebtError or db::DbError (the table is then as before). `month` hears
// of each month (1-12) as it is checked.
void runBadDebtCheck(db::Database &project, const QString &year, double rate,
                     const std::function<void(int month)> &month = {});

// The result as the grid shows it (复核余额 left out).
QString badDebtSql();

} // namespace ad::analysis
