#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::db {

// A table as a subsystem declares it: column definitions in SQLite form,
// each beginning with the column name ("KMBH TEXT", "JFJE REAL DEFAULT 0"),
// plus optional index statements run after creation.
struct TableDecl {
    QString name;
    QStringList columns;
    QStringList indexes;  // full "CREATE INDEX IF NOT EXISTS …" statements
};

// Column definitions in the manner of the original engine: text compares
// without regard to letter case, numbers default as the Parts say.
inline QString textColumn(const QString &name) { return name + " TEXT COLLATE NOCASE"; }
inline QString integerColumn(const QString &name) { return name + " INTEGER"; }
inline QString realColumn(const QString &name) { return name + " REAL"; }

// Declares a table from "NAME:type" items, type one of t (text), i
// (integer), r (real), i0 / r0 (defaulting to 0).
TableDecl declareTable(const QString &name, const QStringList &items, const QStringList &indexes = {});

// Creates the table when missing; adds declared columns that an older file
// lacks. Never drops or changes existing data.
void ensureTable(Database &db, const TableDecl &table, const QString &schema = "main");
void ensureTables(Database &db, const QVector<TableDecl> &tables, const QString &schema = "main");

// CREATE TABLE statement of a declaration (used for work tables that are
// dropped and recreated per run).
QString createTableSql(const TableDecl &table, const QString &schema = "main");

} // namespace ad::db
