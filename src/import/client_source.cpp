#include "import/client_source.h"
#include "import/template_store.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace ad::import {

int ClientCursor::fieldIndex(const QString &name) const
{
    const auto &fs = fields();
    for (int i = 0; i < fs.size(); ++i)
        if (fs[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

QString quoted(const QString &name)
{
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

int kindOfDeclared(const QString &declared, int *size)
{
    QString t = declared.toUpper();
    *size = 0;
    int open = t.indexOf('(');
    if (open >= 0)
        *size = t.mid(open + 1, t.indexOf(')') - open - 1).section(',', 0, 0).trimmed().toInt();
    if (t.contains("INT"))
        return KindInteger;
    if (t.contains("CHAR") || t.contains("TEXT") || t.contains("CLOB") || t.isEmpty()) {
        if (*size == 0)
            *size = 255;
        return KindText;
    }
    if (t.contains("BLOB"))
        return KindUnusable;
    if (t.contains("DATE") || t.contains("TIME"))
        return KindDate;
    return KindNumber;  // REAL, FLOA, DOUB, NUMERIC, DECIMAL, MONEY
}

class SqliteCursor : public ClientCursor {
public:
    SqliteCursor(sqlite3 *db, QString table, QVector<ClientField> fields)
        : m_db(db), m_table(std::move(table)), m_fields(std::move(fields))
    {
        QStringList cols;
        for (const auto &f : m_fields)
            cols << quoted(f.name);
        QByteArray sql = ("SELECT " + cols.join(", ") + " FROM " + quoted(m_table)).toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~SqliteCursor() override { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }

    const QVector<ClientField> &fields() const override { return m_fields; }
    bool next() override { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    QVariant value(int c) const override
    {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, c)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, c));
        case SQLITE_NULL: return QVariant();
        default: {
            auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
            return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c)));
        }
        }
    }
    qint64 recordCount() override
    {
        sqlite3_stmt *s = nullptr;
        QByteArray sql = ("SELECT count(*) FROM " + quoted(m_table)).toUtf8();
        qint64 n = -1;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }

private:
    sqlite3 *m_db;
    QString m_table;
    QVector<ClientField> m_fields;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteSource : public ClientSource {
public:
    explicit SqliteSource(sqlite3 *db) : m_db(db) {}
    ~SqliteSource() override { sqlite3_close_v2(m_db); }

    QStringList tables() override
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT name FROM sqlite_master WHERE type IN ('table','view')"
                           " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                           -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

    std::unique_ptr<ClientCursor> open(const QString &table, QString *error) override
    {
        QString name;
        for (const auto &t : tables())
            if (t.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
                name = t;
        if (name.isEmpty()) {
            if (error)
                *error = QStringLiteral("客户数据中没有表“%1”").arg(table);
            return nullptr;
        }
        QVector<ClientField> fields;
        sqlite3_stmt *s = nullptr;
        QByteArray sql = ("PRAGMA table_info(" + quoted(name) + ")").toUtf8();
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            ClientField f;
            f.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
            auto *type = reinterpret_cast<const char *>(sqlite3_column_text(s, 2));
            f.kind = kindOfDeclared(QString::fromUtf8(type ? type : ""), &f.size);
            fields << f;
        }
        sqlite3_finalize(s);
        auto cursor = std::make_unique<SqliteCursor>(m_db, name, fields);
        if (!cursor->ok()) {
            if (error)
                *error = QStringLiteral("无法读取客户表“%1”：%2").arg(name, QString::fromUtf8(sqlite3_errmsg(m_db)));
            return nullptr;
        }
        return cursor;
    }

private:
    sqlite3 *m_db;
};

} // namespace

std::unique_ptr<ClientSource> openSqliteSource(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("找不到客户数据文件：%1").arg(path);
        return nullptr;
    }
    sqlite3 *db = nullptr;
    QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("无法打开客户数据：%1").arg(path);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<SqliteSource>(db);
}

std::unique_ptr<ClientSource> openClientSource(const DataSourceSettings &settings, QString *error)
{
    const QString type = settings.type.trimmed().toUpper();
    if (type.startsWith("SQLITE") || settings.path.endsWith(".db", Qt::CaseInsensitive)) {
        if (settings.path.trimmed().isEmpty()) {
            if (error)
                *error = QStringLiteral("请指定SQLITE(*.DB)数据路径");
            return nullptr;
        }
        return openSqliteSource(settings.path, error);
    }
    if (error)
        *error = QStringLiteral("暂不支持的数据源类型：%1").arg(settings.type);
    return nullptr;
}

} // namespace ad::import
