#pragma once

#include "platform/db/schema.h"

namespace ad::ledger {

// Project tables of the entered trial balance, the cash and bank journals
// and their running-balance scratch, with the adjustment tables the
// entered trial balance reads.
QVector<db::TableDecl> closingTables();

} // namespace ad::ledger
