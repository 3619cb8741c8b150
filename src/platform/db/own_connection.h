#pragma once

#include "platform/db/database.h"

#include <functional>

namespace ad::db {

// Runs `work` on a connection of its own to `db`'s file, on a thread of its
// own, while this thread's event loop goes on without user input: windows
// keep painting, and what the user types or clicks waits for the end, as
// it waits for a run on this thread. Returns when the work ends; rethrows
// what it threw. Runs `work` on `db` here when the file cannot be opened
// beside it (in memory, off WAL, or inside a transaction of `db`, whose
// writes another connection would not see), or with no event loop to run.
void runOnOwnConnection(Database &db, const std::function<void(Database &)> &work);

} // namespace ad::db
