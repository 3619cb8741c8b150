#pragma once

#include "platform/db/schema.h"

#include <memory>

namespace ad::ledger {

// The current-account lines WLK as the ledger reads and extends them (the
// unit balance rows keep their net balance in a15). The conversion lays WLK
// out from the template's structure, so the project schema only completes it.
db::TableDecl currentAccountLines();
// Adds the columns above that a project's WLK lacks; nothing without a WLK.
void completeCurrentAccountLines(db::Database &project);
// The current-account ledger built from WLK: WLKSUM, its months wlkyf, the
// summary rows wlkshow and the scratch tables wlksum1-3.
QVector<db::TableDecl> currentAccountTables();

// The step's reads of WLK begun now, beside the steps before it (none of
// which writes WLK); null where the project cannot be read so.
class ReadAhead;
std::shared_ptr<ReadAhead> readCurrentAccountsAhead(db::Database &project);

} // namespace ad::ledger
