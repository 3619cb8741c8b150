#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::ledger {

// The tables the ledger run writes from the vouchers. A reader names them in
// its SQL only as {NAME} through app::ledgerSql, or passes a name chosen at
// run time through readTable, and both refuse them while the ledger is older
// than the vouchers. The test runs every step and fails on a table a step
// writes that is not here.
struct DerivedTable {
    enum class Kind {
        Ledger,   // the ledger's figures
        Scratch,  // a work table of the run that other tools empty and refill for their own work
        Rows,     // a table of other rows too, of which the run writes `rows`
        Entries,  // the query dictionary's entries of the tables the run registers
    };
    const char *name;
    const char *what;  // the steps that write it, by caption
    Kind kind = Kind::Ledger;
    const char *rows = nullptr;  // Rows, Entries: the rows the run writes
};
const QVector<DerivedTable> &derivedTables();
// The entry of `name` (case-insensitive, as SQLite names are), or null.
const DerivedTable *derivedTable(const QString &name);

// A table SQL names only through the gate: any but the dictionary's, whose
// entries pass it by readRegisteredTable.
bool isDerivedTable(const QString &name);
// A table name for SQL text given to app::ledgerSql: {NAME} for a derived
// table, the name itself for any other (a table chosen at run time).
QString tableForLedgerSql(const QString &name);

// A table chosen at run time (a formula's source, a query's table, a
// journal): its name for SQL, through the gate when it is a derived table.
QString readTable(db::Database &project, const QString &name);

// The kinds of the query dictionary that the ledger run registers: 计算库
// (1), 分类明细帐 (4) and 分类往来明细帐 (6, the unit's lines of WLK with the
// run's 项目余额数 rows).
bool isLedgerKind(int klx);
// True for an entry the ledger registered or a derived table.
bool isDerivedEntry(int klx, const QString &name);
// The table of a query-dictionary entry (kind, physical name) for SQL:
// through the gate when the ledger registered the entry or the table is a
// derived one. Every reader that turns a registered name into SQL calls it.
QString readRegisteredTable(db::Database &project, int klx, const QString &name);

// SQL given as text (a user's statement): passes the gate when any of its
// statements reads a derived table or the run's rows of one, as SQLite
// resolves the names. A statement that does not compile is left to fail
// where it runs.
void gateSqlText(db::Database &project, const QString &sql);

} // namespace ad::ledger
