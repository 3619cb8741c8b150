#pragma once

#include "command.h"
#include "platform/db/database.h"

namespace adtool {

// A project database opened for the account and ledger steps: the ledger
// tables present, the system database attached as "mhsys", and the
// template given or, by default, the one the project is registered with.
struct LedgerProject {
    ad::db::DatabasePtr db;
    QString templateName;
};

LedgerProject openLedgerProject(const Context &c, const QString &key, const QString &templateName);

} // namespace adtool
