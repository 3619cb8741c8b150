#pragma once
// Which tables of a project changed since a reader read them. Every table of
// main carries a generation in main.table_generation, raised in the same
// transaction as each write to the table, whichever code or process writes
// it: a statement run outside a transaction runs in one of its own with the
// raise. A reader notes the generations of the tables it read and compares
// them later; a write to any other table (a setting, a layout, a work table,
// the temp schema) leaves it alone.
//
// A database without the table (not a project) keeps no generations.

#include "platform/db/database.h"

#include <QStringList>
#include <QVector>

namespace ad::db {

inline constexpr const char *tableGenerationTable = "table_generation";

// Makes the table when missing and keeps the generations from now on.
void trackTableGenerations(Database &db);
bool tracksTableGenerations(const Database &db);

// The generations of `tables` (0 for a table never written since).
QVector<qint64> tableGenerations(Database &db, const QStringList &tables);
// The generations of `tables` as a read on this connection now sees them:
// a table it wrote in its open transaction counts as written, as it will be
// once the transaction commits (and is not, should it roll back).
QVector<qint64> tableGenerationsSeen(Database &db, const QStringList &tables);
// The tables of main `sql` reads, as SQLite resolves them (views as the
// tables they read); empty when it does not compile.
QStringList tablesRead(Database &db, const QString &sql);

} // namespace ad::db
