#pragma once

#include "platform/db/schema.h"

namespace ad::books {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

// The entry check's groups (system database) and its work and result tables.
db::TableDecl entryGroupTable();
QVector<db::TableDecl> entryCheckTables();
// The two-table compare's pairs, conditions and settings.
QVector<db::TableDecl> compareTables();

} // namespace ad::books
