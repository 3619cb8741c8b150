#pragma once

#include "app/tree_file.h"
#include "platform/db/database.h"

#include <QString>

namespace ad::query {

// The account-ledger cache of the query window: workpath + "zfind1", the
// accounts that have a detail ledger (kind-4 targets of zfind1v2) with all
// their ancestor codes by the levels of kmcd, node texts code + "-" + name.
QString accountLedgerTreeFile(const QString &workpath);

struct LedgerTreeBuild {
    bool ok = false;
    QString message;       // why no file was written, for the user
    app::TextTree tree;
};

// The unit-ledger cache: workpath + "zfind2", the accounts of the
// current-account sums (WLKSUM) with their ancestors, and under each account
// its units from WLK (node text the unit name).
QString unitLedgerTreeFile(const QString &workpath);

// Rebuilds a cache through the scratch tables KMYELS1 and KMYELS2. Without
// levels or without codes it stops with a message and leaves no file.
// Database errors propagate as db::DbError (the scratch tables are then
// left as they were).
LedgerTreeBuild buildAccountLedgerTree(db::Database &db, const QString &workpath);
LedgerTreeBuild buildUnitLedgerTree(db::Database &db, const QString &workpath);

// The same, telling the user through ui::Dialogs why nothing was built.
// True when the file was written.
bool ztreefile(db::Database &db, const QString &workpath);
bool ztreefile1(db::Database &db, const QString &workpath);

} // namespace ad::query
