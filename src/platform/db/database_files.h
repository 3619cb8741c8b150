#pragma once

#include <QString>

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

} // namespace ad::db
