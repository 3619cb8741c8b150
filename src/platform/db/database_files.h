#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace ad::db {

// Whether any connection of this process has the file open, as its main
// database or an attached one.
bool isOpenInProcess(const QString &path);

// Copies a database file into target (made or replaced) through SQLite's
// backup, never by reading its bytes: a file this process has open must
// not be opened beside SQLite, whose locks closing it would drop. Throws
// DbError naming the file that failed.
void copyDatabaseFile(const QString &source, const QString &target);

// Closes every connection of this process at once, whatever runs on it:
// its statements stopped and finalized, an open transaction rolled back,
// the file checkpointed and its -wal and -shm removed by the last close.
// For an end that cannot wait for their holders (the display gone, a job
// under way): nothing is left written half. The holders must not be used
// after; the process ends next.
void closeEveryConnectionForEnd();

// The work of a helper thread on connections it did not open alone (one a
// window opened, or its own opened through Database): while one lives, the
// end interrupts every connection and waits for it before closing them, so
// that no thread is left inside or beside a closed one. None begins once the
// program is ending (false): the thread then leaves its connection alone.
class HelperWork {
public:
    HelperWork();
    ~HelperWork();
    HelperWork(const HelperWork &) = delete;
    HelperWork &operator=(const HelperWork &) = delete;
    explicit operator bool() const { return m_began; }

private:
    bool m_began = false;
};

// A connection a worker thread opens and uses alone, without SQLite's own
// mutex: counted among the process's connections so that the end stops it
// and waits for the thread to close it before the last close folds the
// -wal back. Null when the file cannot be opened or the program is ending.
sqlite3 *openThreadConnection(const QByteArray &file, int flags);
void closeThreadConnection(sqlite3 *handle);

} // namespace ad::db
