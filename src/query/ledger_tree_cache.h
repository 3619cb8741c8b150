#pragma once

#include "app/tree_file.h"
#include "platform/db/database.h"
#include "platform/db/query_model.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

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

// The caches asked for (`account`: zfind1, `unit`: zfind2) built as the
// query window shows: the books they come from read beside the interface on
// a connection of their own, the scratch tables and the files written on
// `context`'s thread once they are read, a message where nothing was built;
// `done` when both are. Going, it stops the reads and builds nothing more.
class LedgerTreesBeside {
public:
    LedgerTreesBeside(const db::DatabasePtr &db, const QString &workpath, bool account, bool unit, QObject *context,
                      std::function<void()> done);
    ~LedgerTreesBeside();
    LedgerTreesBeside(const LedgerTreesBeside &) = delete;
    LedgerTreesBeside &operator=(const LedgerTreesBeside &) = delete;

private:
    std::vector<std::unique_ptr<db::ReadBeside>> m_reads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The same, telling the user through ui::Dialogs why nothing was built.
// True when the file was written.
bool ztreefile(db::Database &db, const QString &workpath);
bool ztreefile1(db::Database &db, const QString &workpath);

} // namespace ad::query
