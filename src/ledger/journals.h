#pragma once

#include "platform/db/database.h"

#include <functional>

namespace ad::ledger {

// The cash (现金) or bank (银行) account of the chart: the shortest code whose
// name holds the word, the lowest among equal lengths; empty when none.
QString journalAccount(db::Database &project, const QString &nameWord);

// Rebuilds one journal table (xjrjz or yhrjz) for an account and its
// sub-accounts: every voucher line with its contra account and the balance
// after it, the opening row, day totals, month and year-to-date totals.
void buildJournal(db::Database &project, const QString &accountCode, const QString &table,
                  const std::function<void(int)> &progress = {});

// Both journals; a journal whose account the chart lacks keeps its rows.
void buildJournals(db::Database &project, const std::function<void(int)> &progress = {});

// The order in which the journal view and the running balance read a journal.
QString journalOrder();

} // namespace ad::ledger
