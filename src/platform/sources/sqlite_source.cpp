#include "platform/sources/sqlite_source.h"

#include "platform/sys/client_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace ad::sources {

namespace {

ValueType typeOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains("INT"))
        return ValueType::Integer;
    if (t.contains("REAL") || t.contains("DOUB") || t.contains("FLOA") || t.contains("NUM") || t.contains("DEC")
        || t.contains("CURR"))
        return ValueType::Number;
    if (t == "DATE")
        return ValueType::Date;
    if (t.contains("DATETIME") || t.contains("TIMESTAMP"))
        return ValueType::DateTime;
    return ValueType::Text;
}

class SqliteCursor : public RowCursor {
public:
    SqliteCursor(db::Database &db, const QString &sql) : m_stmt(db.prepare(sql)) {}
    bool next() override { return m_stmt.next(); }
    // A BLOB is read as the text SQLite itself would make of it: bytes that
    // are no UTF-8 come out as U+FFFD, for the conversion to refuse or count
    // as it does in a TEXT value.
    QVariant value(int column) const override
    {
        const QVariant v = m_stmt.value(column);
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(*static_cast<const QByteArray *>(v.constData()));
        return v.isNull() ? QVariant() : v;
    }
    int columnCount() const override { return m_stmt.columnCount(); }

private:
    db::Statement m_stmt;
};

// Rows read with their rowid, last, to tell the file and line they came from.
class OriginCursor : public SqliteCursor {
public:
    OriginCursor(db::Database &db, const QString &sql, QVector<OriginRun> runs)
        : SqliteCursor(db, sql), m_runs(std::move(runs))
    {
    }
    bool next() override
    {
        if (!SqliteCursor::next())
            return false;
        const qint64 row = SqliteCursor::value(SqliteCursor::columnCount() - 1).toLongLong();
        m_origin = findOrigin(m_runs, row, &m_at);
        m_line = m_origin ? m_origin->first + (row - m_origin->firstRow) : -1;
        return true;
    }
    int columnCount() const override { return SqliteCursor::columnCount() - 1; }
    qint64 sourceLine() const override { return m_line; }
    QString sourceFile() const override { return m_origin ? m_origin->file : QString(); }

private:
    QVector<OriginRun> m_runs;
    const OriginRun *m_origin = nullptr;
    int m_at = -1;
    qint64 m_line = -1;
};

} // namespace

const QString RowOrigins::table = QStringLiteral("AD_ROW_ORIGIN");

void RowOrigins::write(db::Database &db, const QString &table, const QVector<OriginRun> &runs)
{
    db.exec("CREATE TABLE IF NOT EXISTS " + RowOrigins::table
            + " (TBL TEXT NOT NULL, FIRSTROW INTEGER NOT NULL, LASTROW INTEGER NOT NULL, FILE TEXT NOT NULL,"
              " FIRSTLINE INTEGER NOT NULL)");
    auto insert = db.prepare("INSERT INTO " + RowOrigins::table
                             + " (TBL, FIRSTROW, LASTROW, FILE, FIRSTLINE) VALUES (?, ?, ?, ?, ?)");
    for (const OriginRun &r : runs) {
        insert.reset();
        insert.bind(1, table);
        insert.bind(2, r.firstRow);
        insert.bind(3, r.lastRow);
        insert.bind(4, r.file);
        insert.bind(5, r.first);
        insert.run();
    }
}

bool SqliteSource::isSqliteFile(const QString &file)
{
    // Our own live database is not opened to be looked at.
    if (sys::isOpenDatabase(file))
        return true;
    QFile f;
    QString why;
    return sys::openClientFile(f, file, &why) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

SqliteSource::SqliteSource(const QString &file)
{
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
        throw SourceError(QStringLiteral("数据库文件不存在：%1").arg(file));
    if (const QString problem = sys::clientFileProblem(file); !problem.isEmpty())
        throw SourceError(problem);
    try {
        // Committed rows may still wait in the client's -wal file; those
        // are read from a copy, since reading them in place writes beside it.
        // It is a client file too: a link or a FIFO in its place is refused.
        const QFileInfo wal(file + "-wal");
        if (sys::isOpenDatabase(file)) {
            // Our own database, open in this process: read in place through
            // SQLite, which is the only safe reader of a file it has locked.
            m_uri = QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded()) + "?mode=ro";
            m_db = db::Database::open(m_uri, db::Database::Mode::ReadOnly);
            return;
        }
        if (wal.exists() || wal.isSymLink())
            if (const QString problem = sys::clientFileProblem(wal.filePath()); !problem.isEmpty())
                throw SourceError(problem);
        if (wal.isFile() && wal.size() > 0) {
            m_copy = std::make_unique<QTemporaryDir>();
            const QString copy = m_copy->filePath(QFileInfo(file).fileName());
            QString why;
            if (!m_copy->isValid() || !sys::copyClientFile(file, copy, &why)
                || !sys::copyClientFile(wal.filePath(), copy + "-wal", &why))
                throw SourceError(QStringLiteral("无法复制数据库 %1 以便读取").arg(QFileInfo(file).fileName())
                                  + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
            m_db = db::Database::open(copy, db::Database::Mode::ReadWrite);  // our copy
            m_uri = QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded()) + "?mode=ro";
        } else {
            // Read-only and immutable: SQLite creates and locks nothing beside it.
            const QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
            m_uri = QString::fromUtf8(uri) + "?mode=ro&immutable=1";
            m_db = db::Database::open(m_uri, db::Database::Mode::ReadOnly);
        }
    } catch (const db::DbError &e) {
        throw SourceError(QStringLiteral("无法打开数据库 %1：%2").arg(QFileInfo(file).fileName(), e.message()));
    }
}

QStringList SqliteSource::tables()
{
    QStringList t = m_db->tables();
    t.removeIf([](const QString &name) { return name.compare(RowOrigins::table, Qt::CaseInsensitive) == 0; });
    t.sort(Qt::CaseInsensitive);
    return t;
}

QString SqliteSource::quoted(const QString &table)
{
    const QString name = findTable(table);
    if (name.isEmpty())
        throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
    return db::quoteIdentifier(name);
}

QVector<Column> SqliteSource::columns(const QString &table)
{
    const QString name = findTable(table);
    if (name.isEmpty())
        throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
    QVector<Column> cols;
    for (const QString &c : m_db->columns(name)) {
        Column col;
        col.name = c;
        col.nativeType = m_db->columnType(name, c);
        col.type = typeOf(col.nativeType);
        cols << col;
    }
    return cols;
}

QVector<OriginRun> SqliteSource::originsOf(const QString &table)
{
    QVector<OriginRun> runs;
    if (!m_db->tableExists(RowOrigins::table))
        return runs;
    // A column of the table named like the rowid would hide it.
    for (const QString &c : m_db->columns(table))
        for (const char *name : {"rowid", "_rowid_", "oid"})
            if (c.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return {};
    try {
        for (const auto &r : m_db->rows("SELECT FIRSTROW, LASTROW, FILE, FIRSTLINE FROM " + RowOrigins::table
                                        + " WHERE TBL = ? COLLATE NOCASE ORDER BY FIRSTROW",
                                        {table}))
            runs.push_back({r[0].toLongLong(), r[1].toLongLong(), r[2].toString(), r[3].toLongLong()});
    } catch (const db::DbError &) {
        return {};  // not ours: rows are named by number
    }
    return runs;
}

std::unique_ptr<RowCursor> SqliteSource::open(const QString &table)
{
    const QString name = quoted(table);
    if (QVector<OriginRun> runs = originsOf(findTable(table)); !runs.isEmpty())
        return std::make_unique<OriginCursor>(*m_db, "SELECT *, rowid FROM " + name, std::move(runs));
    return std::make_unique<SqliteCursor>(*m_db, "SELECT * FROM " + name);
}

qint64 SqliteSource::rowCount(const QString &table)
{
    return m_db->scalar("SELECT COUNT(*) FROM " + quoted(table)).toLongLong();
}

} // namespace ad::sources
