#pragma once

#include "platform/db/schema.h"

namespace ad::ledger {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

// The index by which the detail ledger is read (account, date, row kind);
// the ledger run drops it while it refills MXZ and builds it again after.
QString mxzIndexSql();

} // namespace ad::ledger
