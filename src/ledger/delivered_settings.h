#pragma once

#include "platform/db/database.h"

#include <QStringList>

namespace ad::ledger {

// The ledger's and account processing's delivered content in the system
// database: the master step lists, and for each named conversion template
// the code lengths of the 2006 chart, every ledger step ticked and the
// account steps. Rows a user already has are left alone.
void installDeliveredSettings(db::Database &system, const QStringList &templateNames);

} // namespace ad::ledger
