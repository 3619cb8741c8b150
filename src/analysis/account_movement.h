#pragma once
// 科目变动情况分析: a base account and every account below it over the year —
// year-start debit balance, cumulative debit and credit movement, period-end
// debit balance and its change — each with its share of the base account's
// figure in percent, in the work table KmbdTemp1.

#include "analysis/account_lookup.h"

#include <functional>

namespace ad::analysis {

// The base of a picker choice: the first-level account that contains the
// chosen one (the code cut to the project's first level length).
QString movementBaseOfChoice(db::Database &project, const QString &chosenCode);

// Rebuilds KmbdTemp1 for the base account's block in one transaction. An
// account without ledger rows shows zeros. Throws AccountToolError (no
// ledger) or db::DbError; the table is then as before.
void runMovementAnalysis(db::Database &project, const QString &baseCode,
                         const std::function<void(const QString &)> &status = {});

// The result in code order.
QString movementSql();

// Grid titles of KmbdTemp1's columns, in column order.
const QStringList &movementTitles();

} // namespace ad::analysis
