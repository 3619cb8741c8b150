#pragma once

#include "platform/db/database.h"

#include <functional>
#include <memory>

namespace ad::ledger {

// The cash (现金) or bank (银行) account of the chart: the shortest code whose
// name holds the word, the lowest among equal lengths; empty when none.
QString journalAccount(db::Database &project, const QString &nameWord);

// Rebuilds one journal table (xjrjz or yhrjz) for an account and its
// sub-accounts: every voucher line with its contra account and the balance
// after it, the opening row, day totals, month and year-to-date totals.
void buildJournal(db::Database &project, const QString &accountCode, const QString &table,
                  const std::function<void(int)> &progress = {});

// The vouchers read for both journals on a connection of its own, begun
// before the steps that come first so that the read runs beside them. Null
// where the project cannot be read beside its writer. Only for runs in which
// nothing writes the vouchers or the chart before the journals are built.
class JournalPrefetch;
std::shared_ptr<JournalPrefetch> prefetchJournals(db::Database &project);

// Both journals; a journal whose account the chart lacks keeps its rows.
// Lines read ahead for other accounts than the chart's now are read again.
void buildJournals(db::Database &project, const std::function<void(int)> &progress = {},
                   std::shared_ptr<JournalPrefetch> ahead = {});

// The order in which the journal view and the running balance read a journal.
QString journalOrder();

} // namespace ad::ledger
