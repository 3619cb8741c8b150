#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::ledger {

// The tables the ledger run writes from the vouchers. A reader names them in
// its SQL only as {NAME} through app::ledgerSql, which refuses them while
// the ledger is older than the vouchers; the source check in
// derived_tables_test.cpp holds every other file to that.
struct DerivedTable {
    const char *name;
    const char *what;  // the step that writes it
};
const QVector<DerivedTable> &derivedTables();

bool isDerivedTable(const QString &name);  // case-insensitive, as SQLite names are
// A table name for SQL text given to app::ledgerSql: {NAME} for a derived
// table, the name itself for any other (a table chosen at run time).
QString tableForLedgerSql(const QString &name);

// A table chosen at run time (a formula's source, a query's table, a
// journal): its name for SQL, through the gate when it is a derived table.
QString readTable(db::Database &project, const QString &name);

} // namespace ad::ledger
