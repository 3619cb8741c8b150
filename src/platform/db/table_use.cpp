/*
 * Records which tables SQLite statements touch, through the authorizer callback that SQLite calls
 * while it compiles them. watchTableUses() installs authorize() on a connection; from there a
 * table goes to the thread's write list, to its chain of TablesUsedHere scopes, and to either a
 * running tablesUsed() or the process-wide observer. The scope classes save the thread-local
 * pointer they replace and put it back, so they must end on their own thread in reverse order of
 * creation.
 */
#include "platform/db/table_use.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace ad::db {

namespace {

// Set only while tablesUsed() runs; it keeps those compilations from the TablesUsedHere scopes and
// the observer.
thread_local QVector<TableUse> *t_collect = nullptr;
// The tables of main the statement being compiled writes (its generation
// follows them).
thread_local QStringList *t_writes = nullptr;

thread_local TablesUsedHere *t_here = nullptr;

// Lets authorize() return without taking the mutex while nobody observes.
std::atomic<bool> g_observing{false};

// Reached by every statement, also one a static's destructor runs: never
// destroyed.
std::mutex &observerMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

TableUseObserver &observer()
{
    static auto *o = new TableUseObserver;
    return *o;
}

// SQLite reports a read for each column, so a statement reading three columns of one table still
// gives one entry; a read and a write of it stay two.
void add(QVector<TableUse> &uses, const TableUse &use)
{
    for (const TableUse &u : uses)
        if (u.write == use.write && u.definition == use.definition && u.table.compare(use.table, Qt::CaseInsensitive) == 0 &&
            u.schema.compare(use.schema, Qt::CaseInsensitive) == 0)
            return;
    uses.append(use);
}

// Returns SQLITE_OK on every path: it only watches, and another result would make SQLite refuse
// the statement or alter what it reads.
int authorize(void *connection, int action, const char *a1, const char *a2, const char *schema, const char *)
{
    const char *table = nullptr;
    bool write = true, definition = false;
    switch (action) {
    case SQLITE_READ:
        write = false;
        [[fallthrough]];
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        table = a1;
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
        table = a1;
        definition = true;
        break;
    case SQLITE_ALTER_TABLE:
        table = a2;  // the schema comes first here
        schema = a1;
        definition = true;
        break;
    default:
        return SQLITE_OK;
    }
    // SQLite's own tables, and the generations each write raises with it.
    if (!table || !*table || qstrnicmp(table, "sqlite_", 7) == 0 || qstricmp(table, "table_generation") == 0)
        return SQLITE_OK;
    if (write && t_writes && (!schema || qstrcmp(schema, "main") == 0)) {
        const QString name = QString::fromUtf8(table);
        if (!t_writes->contains(name, Qt::CaseInsensitive))
            t_writes->append(name);
    }
    if (t_here && !t_collect && (!schema || qstrcmp(schema, "main") == 0))
        t_here->note(QString::fromUtf8(table), write);
    if (!t_collect && !g_observing.load(std::memory_order_relaxed))
        return SQLITE_OK;
    const TableUse use{QString::fromUtf8(schema ? schema : "main"), QString::fromUtf8(table), write, definition};
    // A statement compiled only to see its tables reads nothing.
    if (t_collect) {
        add(*t_collect, use);
        return SQLITE_OK;
    }
    if (g_observing.load(std::memory_order_relaxed)) {
        // The observer runs with this mutex held, so it must neither call observeTableUses() nor
        // compile a statement on a watched connection: the mutex is not recursive. It is tested
        // again because it may have been cleared since the flag was read.
        std::lock_guard<std::mutex> lock(observerMutex());
        if (observer())
            observer()(static_cast<sqlite3 *>(connection), detail::compilingSql(), use);
    }
    return SQLITE_OK;
}

} // namespace

TablesUsedHere::TablesUsedHere() : m_previous(t_here)
{
    t_here = this;
}

TablesUsedHere::~TablesUsedHere()
{
    t_here = m_previous;
}

void TablesUsedHere::note(const QString &table, bool write)
{
    QStringList &into = write ? m_written : m_read;
    if (!into.contains(table, Qt::CaseInsensitive))
        into.append(table);
    if (m_previous)
        m_previous->note(table, write);
}

QStringList TablesUsedHere::sources() const
{
    QStringList out;
    for (const QString &t : m_read)
        if (!m_written.contains(t, Qt::CaseInsensitive))
            out << t;
    return out;
}

namespace detail {

// Points at the caller's string, which must outlive the Compiling object.
thread_local const QString *t_compiling = nullptr;

QString compilingSql()
{
    return t_compiling ? *t_compiling : QString();
}

Compiling::Compiling(const QString &sql) : m_previous(t_compiling)
{
    t_compiling = &sql;
}

Compiling::~Compiling()
{
    t_compiling = m_previous;
}

// The inner list replaces the outer one until it ends; unlike TablesUsedHere, names are not passed
// outward.
CollectingWrites::CollectingWrites(QStringList *into) : m_previous(t_writes)
{
    t_writes = into;
}

CollectingWrites::~CollectingWrites()
{
    t_writes = m_previous;
}

void watchTableUses(sqlite3 *connection)
{
    sqlite3_set_authorizer(connection, authorize, connection);
}

} // namespace detail

QVector<TableUse> tablesUsed(Database &db, const QString &sql)
{
    if (!db.handle())
        throw DbError(QStringLiteral("数据库未打开"), sql);
    QVector<TableUse> uses;
    t_collect = &uses;
    // Statements that are only compiled must not enter the caller's list of written tables.
    QStringList *writes = std::exchange(t_writes, nullptr);
    const QByteArray utf8 = sql.toUtf8();
    const char *at = utf8.constData();
    const char *end = at + utf8.size();
    QString failed;
    while (at < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        // Compiles one statement per pass and goes on at its tail: for "SELECT 1; SELECT 2" the
        // second pass starts just after the semicolon.
        if (sqlite3_prepare_v2(db.handle(), at, int(end - at), &st, &tail) != SQLITE_OK) {
            failed = QString::fromUtf8(sqlite3_errmsg(db.handle()));
            // Leaves the loop instead of throwing here, so that both thread-local pointers are put
            // back first.
            break;
        }
        sqlite3_finalize(st);
        if (!tail || tail == at)
            break;
        at = tail;
    }
    t_collect = nullptr;
    t_writes = writes;
    if (!failed.isNull())
        throw DbError(QStringLiteral("语句有误：") + failed, sql);
    return uses;
}

void observeTableUses(TableUseObserver o)
{
    {
        // Waits for a callback under way, so the old observer is no longer running once this
        // returns; the flag changes under the same lock.
        std::lock_guard<std::mutex> lock(observerMutex());
        observer() = std::move(o);
        g_observing = bool(observer());
    }
}

} // namespace ad::db
