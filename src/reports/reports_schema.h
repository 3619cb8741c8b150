#pragma once

#include "platform/db/schema.h"

namespace ad::reports {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();
// Delivered rows of a project database: the wizard's ledger columns, when
// the table holds none.
void seedProjectTables(db::Database &project);

} // namespace ad::reports
