#pragma once

#include "platform/db/database.h"
#include "platform/db/schema.h"

namespace ad::ledger {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

// The index by which the detail ledger is read (account, date, row kind,
// then the fields the inquiry orders and locates by);
// the ledger run drops it while it refills MXZ and builds it again after.
QString mxzIndexSql();
// Rebuilds the detail ledger's index when a file made by an older build has
// it with other columns (a large ledger is then reindexed once).
void upgradeMxzIndex(db::Database &db);

} // namespace ad::ledger
