#pragma once

#include "platform/db/schema.h"

namespace ad::ledger {

// The finished-goods ledger CCPK3, built from the movements CCPK1 and the
// opening quantities ccpk2 that the conversion brings.
QVector<db::TableDecl> finishedGoodsTables();

} // namespace ad::ledger
