/*
 * Reads and reports the per-table counters by which a reader finds out that a table has changed.
 * trackTableGenerations must have marked a database as tracking, or the counters read as 0. The
 * raising itself is left to Database; here its pending writes are only consulted.
 */
#include "platform/db/table_generation.h"
#include "platform/db/table_use.h"

#include <sqlite3.h>

namespace ad::db {

void trackTableGenerations(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS main.%1 (name TEXT PRIMARY KEY COLLATE NOCASE, "
                           "generation INTEGER NOT NULL DEFAULT 0)")
                .arg(QLatin1String(tableGenerationTable)));
    // Set after the CREATE, so a failure there leaves the connection unmarked.
    db.noteTracksGenerations(true);
}

bool tracksTableGenerations(const Database &db)
{
    return db.tracksGenerations();
}

QVector<qint64> tableGenerations(Database &db, const QStringList &tables)
{
    // Results stand in the order of `tables`; a name without a row keeps its 0.
    QVector<qint64> out(tables.size(), 0);
    if (tables.isEmpty() || !db.tracksGenerations())
        return out;
    QStringList marks;
    QVariantList names;
    for (int i = 0; i < tables.size(); ++i) {
        marks << QStringLiteral("?%1").arg(i + 1);
        names << tables[i];
    }
    Statement st = db.prepare(QStringLiteral("SELECT name, generation FROM main.%1 WHERE name IN (%2)")
                                  .arg(QLatin1String(tableGenerationTable), marks.join(", ")));
    st.bindAll(names);
    while (st.next()) {
        const QString name = st.text(0);
        // Rows come back in no fixed order and perhaps in other letter case, so each is matched by
        // name. The loop does not stop at a match: a table listed twice gets its value in both
        // places.
        for (int i = 0; i < tables.size(); ++i)
            if (tables[i].compare(name, Qt::CaseInsensitive) == 0)
                out[i] = st.integer(1);
    }
    return out;
}

QVector<qint64> tableGenerationsSeen(Database &db, const QStringList &tables)
{
    QVector<qint64> out = tableGenerations(db, tables);
    // Autocommit on means that no transaction is open, so the stored values are already current.
    if (!db.handle() || sqlite3_get_autocommit(db.handle()))
        return out;
    // With 7 stored and a write pending, the answer is 8, however often the transaction wrote the
    // table.
    for (int i = 0; i < tables.size(); ++i)
        if (db.pendingWrites().contains(tables[i], Qt::CaseInsensitive))
            ++out[i];
    return out;
}

QStringList tablesRead(Database &db, const QString &sql)
{
    QStringList out;
    try {
        for (const TableUse &use : tablesUsed(db, sql))
            if (!use.write && use.schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 &&
                !out.contains(use.table, Qt::CaseInsensitive))
                out << use.table;
    } catch (const DbError &) {
        // An empty list can therefore mean a statement that does not compile as well as one that
        // reads nothing from main.
        return {};
    }
    return out;
}

} // namespace ad::db
