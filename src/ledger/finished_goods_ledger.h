#pragma once

#include "platform/db/schema.h"

#include <memory>

namespace ad::ledger {

// The finished-goods ledger CCPK3, built from the movements CCPK1 and the
// opening quantities ccpk2 that the conversion brings.
QVector<db::TableDecl> finishedGoodsTables();

// The step's reads of CCPK1 begun now, beside the steps before it (none of
// which writes CCPK1); null where the project cannot be read so.
class LedgerExecutor;
class ReadAhead;
std::shared_ptr<ReadAhead> readFinishedGoodsAhead(LedgerExecutor &ex);

} // namespace ad::ledger
