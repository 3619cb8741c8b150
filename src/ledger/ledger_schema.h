#pragma once

#include "platform/db/schema.h"

namespace ad::ledger {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

} // namespace ad::ledger
