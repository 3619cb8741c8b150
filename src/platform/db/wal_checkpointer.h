#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ad::db {

class Database;

// Copies the whole write-ahead log into the database file and empties it, so
// that a large run or read leaves no large log behind (after a conversion, a
// ledger run, a large grid). Waits for no other connection: one reading or
// writing leaves the log for the next time. Not inside a transaction. True
// when the log is empty now.
bool truncateWal(Database &db);

// For a run of large transactions on one connection: commits no longer sync
// the write-ahead log nor copy it into the database file; a connection of its
// own does both in a thread, between and during the next transactions, and
// flushes the log while it grows. Commits stay atomic, and finish() makes
// every one of them durable.
class WalCheckpointer {
public:
    // Null when `db` is not a file in WAL mode, a transaction is open or the
    // second connection cannot be had; the run then commits as usual.
    static std::unique_ptr<WalCheckpointer> start(Database &db);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Copies what is committed by now, soon; requests pile into one.
    void request();
    // Waits for the copy under way, puts the connection's settings back and
    // syncs the log, so that the run's commits survive a power loss.
    // Called by the destructor too; a failure there is only left unsynced.
    void finish();

    // Checkpoints so far that copied pages into the database file.
    int copies() const;

private:
    explicit WalCheckpointer(Database &db) : m_db(db) {}
    void loop();
    void flushLog();
    void syncFileUntilDone();

    Database &m_db;
    std::shared_ptr<Database> m_own;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    bool m_finished = false;
    bool m_done = false;
    std::condition_variable m_doneWake;
    int m_copies = 0;
    int m_synchronous = 2;
    int m_autocheckpoint = 1000;
};

} // namespace ad::db
