/*
 * Turns short column specs into SQLite column definitions and brings a database up to what they
 * declare. declareTable builds a TableDecl; ensureTable creates that table or adds the columns it
 * lacks, then runs the index statements. ensureTables does this for a list inside an outer
 * Transaction, so it relies on Transaction being able to nest.
 */
#include "platform/db/schema.h"

namespace ad::db {

// Cuts the name off the front of a definition so that it can be matched against db.columns(). A
// quoted or bracketed name may hold spaces: in "KM BH" TEXT the closing quote is at index 6, so
// five characters from index 1 give KM BH.
static QString columnName(const QString &definition)
{
    QString d = definition.trimmed();
    if (d.startsWith('"') || d.startsWith('[')) {
        QChar close = d.startsWith('"') ? '"' : ']';
        int end = d.indexOf(close, 1);
        return d.mid(1, end - 1);
    }
    return d.section(' ', 0, 0);
}

TableDecl declareTable(const QString &name, const QStringList &items, const QStringList &indexes)
{
    TableDecl t{name, {}, indexes};
    for (const QString &item : items) {
        const QString column = item.section(':', 0, 0);
        // Takes everything after the first colon, so a full type may hold colons itself. An item
        // without a colon has an empty kind and ends in the last branch as a column with no type.
        const QString kind = item.section(':', 1);
        if (kind == "t")
            t.columns << textColumn(column);
        else if (kind == "i")
            t.columns << integerColumn(column);
        else if (kind == "i0")
            t.columns << integerColumn(column) + " DEFAULT 0";
        else if (kind == "r")
            t.columns << realColumn(column);
        else if (kind == "r0")
            t.columns << realColumn(column) + " DEFAULT 0";
        else
            t.columns << column + ' ' + kind;  // a full SQLite type
    }
    return t;
}

QString createTableSql(const TableDecl &table, const QString &schema)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (%3)")
        .arg(quoteIdentifier(schema), quoteIdentifier(table.name), table.columns.join(", "));
}

void ensureTable(Database &db, const TableDecl &table, const QString &schema)
{
    // Columns and indexes go in together or not at all.
    Transaction tx(db);
    if (!db.tableExists(table.name, schema)) {
        db.exec(createTableSql(table, schema));
    } else {
        // Only names are compared: a column that exists with another type or default stays as it
        // is.
        const QStringList existing = db.columns(table.name, schema);
        for (const QString &def : table.columns) {
            QString name = columnName(def);
            bool found = false;
            // SQLite ignores letter case in column names, so an exact comparison would try to add
            // kmbh beside KMBH and fail on a duplicate column.
            for (const QString &e : existing)
                if (e.compare(name, Qt::CaseInsensitive) == 0) {
                    found = true;
                    break;
                }
            if (!found)
                db.exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3")
                            .arg(quoteIdentifier(schema), quoteIdentifier(table.name), def));
        }
    }
    // Runs last because an index may name a column added just above, and on every call, which is
    // why the statements need IF NOT EXISTS.
    for (const QString &idx : table.indexes)
        db.exec(idx);
    tx.commit();
}

void ensureTables(Database &db, const QVector<TableDecl> &tables, const QString &schema)
{
    Transaction tx(db);
    for (const TableDecl &t : tables)
        ensureTable(db, t, schema);
    tx.commit();
}

} // namespace ad::db
