#pragma once

#include "platform/db/schema.h"

namespace ad::import {

// The conversion template's tables in the system database (data source,
// target structure, mapping, conditions, date layout, chained tables) and the
// conversion's target list in the project database.
QVector<db::TableDecl> conversionTemplateTables();
QVector<db::TableDecl> conversionProjectTables();

} // namespace ad::import
