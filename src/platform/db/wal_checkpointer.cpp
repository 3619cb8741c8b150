#include "platform/db/wal_checkpointer.h"

#include "platform/db/database.h"
#include "platform/db/database_files.h"
#include "platform/sys/vector_state.h"

#include <QFileInfo>
#include <sqlite3.h>

#include <chrono>
#include <vector>

namespace ad::db {

bool truncateWal(Database &db)
{
    if (!db.handle() || !sqlite3_get_autocommit(db.handle()))
        return false;
    const QString file = db.walFile();
    if (file.isEmpty())
        return false;
    sqlite3_busy_timeout(db.handle(), 0);
    const int rc = sqlite3_wal_checkpoint_v2(db.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db.handle(), Database::BusyMilliseconds);
    return rc == SQLITE_OK && QFileInfo(file + "-wal").size() == 0;
}

std::unique_ptr<WalCheckpointer> WalCheckpointer::start(Database &db)
{
    if (!sqlite3_get_autocommit(db.handle()))
        return {};
    const QString file = db.walFile();
    if (file.isEmpty())
        return {};
    std::unique_ptr<WalCheckpointer> c(new WalCheckpointer(db));
    try {
        c->m_own = Database::open(file, Database::Mode::ReadWrite);
        // A read opens the log on this connection, which flushLog() syncs.
        c->m_own->scalar("SELECT count(*) FROM sqlite_master");
        c->m_synchronous = db.scalar("PRAGMA main.synchronous").toInt();
        c->m_autocheckpoint = db.scalar("PRAGMA main.wal_autocheckpoint").toInt();
        // NORMAL in WAL mode: a commit no longer syncs the log; the
        // checkpoints sync it before they copy from it.
        db.exec("PRAGMA main.synchronous = NORMAL");
        db.exec("PRAGMA main.wal_autocheckpoint = 0");
    } catch (const DbError &) {
        sqlite3_exec(db.handle(),
                     QStringLiteral("PRAGMA main.synchronous = %1").arg(c->m_synchronous).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
        c->m_finished = true;
        return {};
    }
    db.keepLogBeside(true);
    c->m_thread = std::thread([p = c.get()] {
        p->loop();
        {
            std::lock_guard<std::mutex> lock(p->m_mutex);
            p->m_done = true;
        }
        p->m_doneWake.notify_all();
    });
    return c;
}

WalCheckpointer::~WalCheckpointer()
{
    finish();
}

void WalCheckpointer::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_one();
}

int WalCheckpointer::copies() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copies;
}

void WalCheckpointer::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // While a step writes, its log is flushed as it grows: the sync that
        // makes the last commit durable then finds little left to write.
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_pending || m_stop; })) {
            lock.unlock();
            {
                // The program ending closes the connection: it is left alone.
                const HelperWork work;
                if (!work)
                    return;
                flushLog();
            }
            lock.lock();
            continue;
        }
        if (!m_pending)
            return;
        m_pending = false;
        lock.unlock();
        // PASSIVE: copies up to the oldest reader's view and never waits;
        // the writer goes on appending meanwhile.
        int logged = 0, copied = 0, rc = SQLITE_OK;
        {
            const HelperWork work;
            if (!work)
                return;
            sys::clearUpperVectorState();  // a new thread starts with its parent's registers
            rc = sqlite3_wal_checkpoint_v2(m_own->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        }
        lock.lock();
        if (rc == SQLITE_OK && copied > 0)
            ++m_copies;
    }
}

void WalCheckpointer::flushLog()
{
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(m_own->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
        log->pMethods)
        log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
}

void WalCheckpointer::syncFileUntilDone()
{
    // The last copy writes the whole run into the database file and then
    // syncs it, which alone took seconds for a large run: synced from here
    // meanwhile, the writes go to the disk while they are made. The file is
    // this connection's own handle (idle while it waits), never a descriptor
    // opened and closed here: closing one drops SQLite's locks on the file.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(m_db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        file = nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_doneWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
        if (!file)
            continue;
        lock.unlock();
        file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        lock.lock();
    }
}

void WalCheckpointer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // One more copy for the commits since the last request: only a copy
        // that reaches the log's end syncs the database file, and else the
        // next commit on this connection would pay for it.
        m_pending = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        syncFileUntilDone();
        m_thread.join();
    }
    m_own.reset();

    m_db.keepLogBeside(false);
    sqlite3 *h = m_db.handle();
    for (const QString &pragma : {QStringLiteral("PRAGMA main.synchronous = %1").arg(m_synchronous),
                                  QStringLiteral("PRAGMA main.wal_autocheckpoint = %1").arg(m_autocheckpoint)})
        sqlite3_exec(h, pragma.toUtf8().constData(), nullptr, nullptr, nullptr);
    // The last commits may lie past what the checkpoints reached (a reader
    // elsewhere can hold them back): sync the log itself.
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods)
        log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
}

} // namespace ad::db
