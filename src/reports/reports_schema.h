#pragma once

#include "platform/db/schema.h"

namespace ad::reports {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

} // namespace ad::reports
