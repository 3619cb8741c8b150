#include "ledger/read_ahead.h"

#include "platform/db/database_files.h"
#include "platform/sys/vector_state.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ad::ledger {

namespace {

// Every row of one statement; false on any error, or once the rows held
// pass `budget` bytes.
bool readAll(sqlite3 *db, const ReadAhead::Query &query, StoredRows &out, std::size_t budget)
{
    const QByteArray sql = query.sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    std::vector<QByteArray> params;
    for (const QString &p : query.params)
        params.push_back(p.toUtf8());
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, int(i) + 1, params[i].constData(), int(params[i].size()), SQLITE_STATIC);
    out.columns = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < out.columns; ++c)
            out.values.add(sqlite3_column_value(st, c));
        ++out.rows;
        if (out.values.size() > budget) {
            rc = SQLITE_FULL;
            break;
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

std::int64_t dataVersion(db::Database &db)
{
    return db.scalar("PRAGMA main.data_version").toLongLong();
}

} // namespace

std::unique_ptr<ReadAhead> ReadAhead::start(db::Database &project, const QStringList &watched,
                                            std::vector<Query> queries)
{
    if (!sqlite3_get_autocommit(project.handle()))
        return {};
    const QString file = project.walFile();
    if (file.isEmpty())
        return {};
    std::unique_ptr<ReadAhead> ahead(new ReadAhead(project));
    try {
        for (const QString &table : watched)
            if (!project.tableExists(table))
                return {};
        // Watched before the snapshot is taken: a change in between counts.
        ahead->m_dataVersion = dataVersion(project);
        ahead->watch(watched);
        ahead->m_reader = db::Database::open(file, db::Database::Mode::ReadOnly);
        ahead->m_reader->exec("BEGIN");
        ahead->m_reader->scalar("SELECT count(*) FROM sqlite_master");
        ahead->m_queries = std::move(queries);
        ReadAhead *p = ahead.get();
        ahead->m_thread = std::thread([p] {
            // The reads have the steps before theirs to run in: where the
            // processors are short, the writer comes first.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
            sys::clearUpperVectorState();  // a new thread starts with its parent's registers
            // The program ending closes the connection: it is left alone.
            const db::HelperWork work;
            if (!work)
                return;
            sqlite3 *h = p->m_reader->handle();
            bool ok = true;
            try {
                p->m_results.resize(p->m_queries.size());
                std::size_t held = 0;
                for (std::size_t i = 0; ok && i < p->m_queries.size(); ++i) {
                    ok = readAll(h, p->m_queries[i], p->m_results[i], ReadAhead::BudgetBytes - held);
                    held += p->m_results[i].values.size();
                }
            } catch (...) {
                ok = false;
            }
            // Books too large to hold: the step reads for itself, and the
            // memory goes back now.
            if (!ok)
                std::vector<StoredRows>().swap(p->m_results);
            // Done with the file: a read transaction left open would hold
            // back the checkpoints of the steps now running.
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            p->m_read = ok;
        });
    } catch (const std::exception &) {
        return {};  // the destructor ends the watch; the step reads for itself
    }
    return ahead;
}

ReadAhead::~ReadAhead()
{
    join();
    try {
        unwatch();
    } catch (const std::exception &) {
    }
}

void ReadAhead::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ReadAhead::watch(const QStringList &tables)
{
    static std::atomic<int> serial{0};
    const QString counter = QStringLiteral("ledger_read_ahead_%1").arg(++serial);
    m_db.exec(QStringLiteral("CREATE TEMP TABLE %1 (n INTEGER); INSERT INTO temp.%1 VALUES (0)").arg(counter));
    m_counter = counter;
    for (const QString &table : tables)
        for (const char *change : {"INSERT", "UPDATE", "DELETE"}) {
            const QString trigger = QStringLiteral("%1_%2").arg(counter).arg(m_triggers.size());
            m_db.exec(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON main.%3 "
                                     "BEGIN UPDATE %4 SET n = n + 1; END")
                          .arg(trigger, QLatin1String(change), db::quoteIdentifier(table), counter));
            m_triggers << trigger;
        }
}

bool ReadAhead::watchedUnchanged()
{
    if (dataVersion(m_db) != m_dataVersion)
        return false;
    if (m_db.scalar(QStringLiteral("SELECT n FROM temp.%1").arg(m_counter)).toLongLong() != 0)
        return false;
    // A table dropped and made again has lost its triggers.
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger' "
                                      "AND name IN ('%1')")
                           .arg(m_triggers.join("', '")))
               .toInt() == m_triggers.size();
}

void ReadAhead::unwatch()
{
    // Triggers first: one left without its counter would fail every write.
    while (!m_triggers.isEmpty()) {
        m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(m_triggers.last()));
        m_triggers.removeLast();
    }
    if (!m_counter.isEmpty()) {
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(m_counter));
        m_counter.clear();
    }
}

const std::vector<StoredRows> *ReadAhead::take()
{
    if (m_taken)
        return nullptr;
    m_taken = true;
    join();
    bool unchanged = false;
    try {
        unchanged = watchedUnchanged();
        unwatch();
    } catch (const db::DbError &) {
        unchanged = false;
    }
    m_reader.reset();
    return m_read && unchanged ? &m_results : nullptr;
}

bool isTrue(const StoredRows &rows)
{
    return rows.rows == 1 && rows.columns == 1 && rows.values.integer(0) != 0;
}

void runForEachRow(db::Database &db, const QString &sql, const StoredRows &rows)
{
    auto statement = db.prepare(sql);
    sqlite3_stmt *st = statement.handle();
    quint32 at = 0;
    for (std::size_t r = 0; r < rows.rows; ++r) {
        for (int c = 1; c <= rows.columns; ++c, at = rows.values.next(at))
            rows.values.bind(st, c, at);
        statement.run();
        statement.reset();
    }
}

} // namespace ad::ledger
