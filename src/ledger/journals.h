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
// The lines read, ahead or in the step, are held in memory up to
// `kJournalLinesInMemory` bytes; past that in a scratch file.
class JournalPrefetch;
constexpr std::size_t kJournalLinesInMemory = std::size_t(64) << 20;
void holdJournalLinesInMemory(std::size_t bytes);
std::shared_ptr<JournalPrefetch> prefetchJournals(db::Database &project);

// Once the steps before the detail ledger have committed the monthly
// ledger, the journals read ahead are written too, into a scratch file of
// their own, while the next steps run. Only for runs in which no step
// between this call and the journals writes the monthly ledger or flzyf.
void writeJournalsAhead(const std::shared_ptr<JournalPrefetch> &ahead);

// The journals written ahead, attached to the project connection for the
// journal step when they were written from the ledger the project holds
// now; detached when it goes. Made before the step's transaction begins.
class AttachedJournals {
public:
    AttachedJournals(db::Database &project, std::shared_ptr<JournalPrefetch> ahead);
    ~AttachedJournals();
    AttachedJournals(const AttachedJournals &) = delete;
    AttachedJournals &operator=(const AttachedJournals &) = delete;

private:
    db::Database &m_db;
    std::shared_ptr<JournalPrefetch> m_ahead;
};

// Both journals; a journal whose account the chart lacks keeps its rows.
// Lines read ahead for other accounts than the chart's now are read again;
// journals written ahead and attached are copied in as they stand.
void buildJournals(db::Database &project, const std::function<void(int)> &progress = {},
                   std::shared_ptr<JournalPrefetch> ahead = {});

// The order in which the journal view and the running balance read a journal.
QString journalOrder();

} // namespace ad::ledger
