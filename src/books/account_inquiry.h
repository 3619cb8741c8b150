#pragma once

#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::books {

class TLSJCZ;

// Opens the account inquiry of the open project at an account code (from any
// grid's double-click). An inquiry already open for the project is brought to
// the front and moved to that account; an empty code opens it as the 查账
// button does. Returns the window, or nullptr when no project is open.
TLSJCZ *lcz(const QString &kmbh);

// The open inquiry of the project, or a new one at the account; an open one
// keeps its account (the caller sets what it needs).
TLSJCZ *openInquiry(const QString &kmbh);

// Where a new inquiry gets its project connection: the data module's
// connection of the open project unless replaced (tests hand their own).
void setInquiryConnection(std::function<db::DatabasePtr()> provider);

// One account of the inquiry's account tree.
struct AccountNode {
    QString code;
    QString name;
    QString parent;  // code of the nearest account above it, empty at the top
};

// The account tree from KMK, in code order; an account whose parent codes are
// missing hangs under the nearest one that exists.
QVector<AccountNode> accountTree(db::Database &db, const ledger::AccountLevels &levels);

// A project table registered in the query dictionary under a caption, as a
// table tab shows it: the table's own spelling and a title per column (empty
// where the dictionary has none). Throws db::DbError when no such table exists.
struct RegisteredTable {
    QString table;
    QStringList titles;
};
RegisteredTable registeredTable(db::Database &db, const QString &caption);

} // namespace ad::books
