#pragma once

#include "platform/db/database.h"
#include "platform/db/value_block.h"

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ad::ledger {

// The rows of one query, their values one after another in the block.
struct StoredRows {
    db::ValueBlock values;
    std::size_t rows = 0;
    int columns = 0;
};

// The results of a step's reads, taken on a connection of its own in a
// thread while the steps before it run, all in one snapshot. Only for
// tables that no earlier step writes: while the read is held, any change to
// a watched table (by this connection or, being a commit, by another) makes
// take() give nothing, and the step reads for itself.
class ReadAhead {
public:
    struct Query {
        QString sql;
        QStringList params;  // bound as text
        bool operator==(const Query &) const = default;
    };

    // Null when the project cannot be read beside its writer: a transaction
    // is open (its changes are not seen by others), the file is not in WAL
    // mode, or a watched table is missing.
    static std::unique_ptr<ReadAhead> start(db::Database &project, const QStringList &watched,
                                            std::vector<Query> queries);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Waits for the read and ends the watch. The rows of each query, in
    // order; null when the read failed or a watched table may have changed
    // since it began. Call with no transaction open; once only.
    const std::vector<StoredRows> *take();
    const std::vector<Query> &queries() const { return m_queries; }

    // Bytes of rows one read ahead holds at most: past them it gives up, so
    // that a run's memory does not grow with the books.
    static constexpr std::size_t BudgetBytes = std::size_t(48) << 20;

private:
    explicit ReadAhead(db::Database &project) : m_db(project) {}
    void watch(const QStringList &tables);
    bool watchedUnchanged();
    void unwatch();
    void join();

    db::Database &m_db;
    QString m_counter;         // temp table the watch triggers count in
    QStringList m_triggers;
    std::int64_t m_dataVersion = 0;
    std::shared_ptr<db::Database> m_reader;
    std::vector<Query> m_queries;
    std::vector<StoredRows> m_results;
    std::thread m_thread;
    std::atomic<bool> m_read{false};
    bool m_taken = false;
};

// A one-value result that is a nonzero integer (an EXISTS that found a row).
bool isTrue(const StoredRows &rows);

// Runs `sql` once a stored row, with one parameter per column.
void runForEachRow(db::Database &db, const QString &sql, const StoredRows &rows);

} // namespace ad::ledger
