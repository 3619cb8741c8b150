#pragma once
// Readers that keep a statement open on a connection between calls (a grid
// reading as it scrolls). While any statement of a connection reads, every
// read of that connection sees the books as they were when it began, and a
// write that drops or rewrites the table being read fails: the connection
// lets its readers go before it writes, and they read again from where they
// stopped when next asked.

#include <functional>

struct sqlite3;

namespace ad::db {

class Database;

// `release` ends the owner's read; one entry per owner and connection.
void addOpenReader(Database &db, const void *owner, std::function<void()> release);
void removeOpenReader(Database &db, const void *owner);
// Runs every release of the connection (done before each write).
void releaseOpenReaders(sqlite3 *connection);

// Rows the connection has written outside its temp schema since it opened:
// with `PRAGMA data_version` (other connections' commits) it tells a reader
// whether the data changed since it last read.
unsigned long long connectionWrites(sqlite3 *connection);

} // namespace ad::db
