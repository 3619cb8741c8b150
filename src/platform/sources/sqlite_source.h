#pragma once

#include "platform/db/database.h"
#include "platform/sources/data_source.h"

#include <QTemporaryDir>

namespace ad::sources {

// A table an intermediate database may hold beside the client's rows: for
// each run of rows (by rowid) of a table, the client file and the line of
// its first row, the lines running on one per row. Not itself a client table.
struct RowOrigins {
    static const QString table;  // TBL, FIRSTROW, LASTROW, FILE, FIRSTLINE
    // Creates the table in `db` and writes the runs (of lines) of `table`.
    static void write(db::Database &db, const QString &table, const QVector<OriginRun> &runs);
};

// An SQLite file read as a client source: the databases our own text import
// writes stand where the original had Access files, and are opened through
// the Access kind.
class SqliteSource : public DataSource {
public:
    explicit SqliteSource(const QString &file);
    Kind kind() const override { return Kind::Access; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;

    // True when the file starts with SQLite's header.
    static bool isSqliteFile(const QString &file);
    // A URI that opens the file read (a copy where the original had a -wal
    // file) read-only, for another connection to attach.
    const QString &readOnlyUri() const { return m_uri; }

private:
    QString quoted(const QString &table);
    QVector<OriginRun> originsOf(const QString &table);
    std::unique_ptr<QTemporaryDir> m_copy;  // declared first: outlives m_db
    db::DatabasePtr m_db;
    QString m_uri;
};

} // namespace ad::sources
