#include "platform/sources/odbc_source.h"

#include "platform/sources/bounded_reads.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

namespace ad::sources {

namespace {

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString *firstState = nullptr)
{
    QStringList parts;
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len) == SQL_SUCCESS; ++i) {
        if (i == 1 && firstState)
            *firstState = QString::fromLatin1(reinterpret_cast<char *>(state));
        parts << QString::fromUtf8(reinterpret_cast<char *>(text));
    }
    return parts.join("; ");
}

// A sentence for the states a user meets when connecting; the driver
// manager's own line follows it.
QString connectSentence(const QString &state)
{
    if (state == "IM002")
        return QStringLiteral("找不到该数据源，也没有指定驱动程序");
    if (state == "IM003" || state == "01000")
        return QStringLiteral("无法加载数据源的驱动程序");
    if (state == "28000")
        return QStringLiteral("用户名或口令不正确");
    if (state.startsWith("08"))
        return QStringLiteral("无法与数据源建立连接");
    return QStringLiteral("驱动程序拒绝了连接");
}

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

SQLHENV newEnvironment()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return SQL_NULL_HENV;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

class Stmt {
public:
    explicit Stmt(SQLHDBC dbc)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h)))
            throw SourceError(QStringLiteral("ODBC 语句分配失败：%1").arg(diagnostics(SQL_HANDLE_DBC, dbc)));
    }
    ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    void check(SQLRETURN rc, const QString &what)
    {
        if (!ok(rc) && rc != SQL_NO_DATA)
            throw SourceError(QStringLiteral("%1：%2").arg(what, diagnostics(SQL_HANDLE_STMT, h)));
    }
    // Text of one column of the current row; nullopt for NULL. A value
    // longer than `limit` bytes throws ValueTooLarge when the limit is passed.
    struct ValueTooLarge {};
    std::optional<QByteArray> text(int col, qint64 limit = kMaxRecordBytes)
    {
        QByteArray out;
        char buf[4096];
        SQLLEN ind = 0;
        for (;;) {
            const SQLRETURN rc = SQLGetData(h, SQLUSMALLINT(col), SQL_C_CHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, QStringLiteral("读取 ODBC 数据失败"));
            if (ind == SQL_NULL_DATA)
                return std::nullopt;
            if (rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf))) {
                out.append(buf, int(sizeof buf) - 1);
                if (out.size() > limit)
                    throw ValueTooLarge{};
                continue;
            }
            out.append(buf, int(qstrlen(buf)));
            break;
        }
        if (out.size() > limit)
            throw ValueTooLarge{};
        return out;
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
};

ValueType valueTypeOf(SQLSMALLINT t, SQLSMALLINT scale)
{
    switch (t) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return ValueType::Integer;
    case SQL_BIT:
        return ValueType::Boolean;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return scale == 0 ? ValueType::Integer : ValueType::Number;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ValueType::Number;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ValueType::Date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ValueType::DateTime;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ValueType::Time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ValueType::Unsupported;
    default:
        return ValueType::Text;
    }
}

QString typeName(SQLSMALLINT t)
{
    switch (t) {
    case SQL_CHAR: return "CHAR";
    case SQL_VARCHAR: return "VARCHAR";
    case SQL_LONGVARCHAR: return "LONGVARCHAR";
    case SQL_WCHAR: return "WCHAR";
    case SQL_WVARCHAR: return "WVARCHAR";
    case SQL_SMALLINT: return "SMALLINT";
    case SQL_INTEGER: return "INTEGER";
    case SQL_BIGINT: return "BIGINT";
    case SQL_TINYINT: return "TINYINT";
    case SQL_BIT: return "BIT";
    case SQL_NUMERIC: return "NUMERIC";
    case SQL_DECIMAL: return "DECIMAL";
    case SQL_REAL: return "REAL";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE: return "DOUBLE";
    case SQL_TYPE_DATE: case SQL_DATE: return "DATE";
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_TYPE_TIME: case SQL_TIME: return "TIME";
    default: return QString::number(t);
    }
}

QVariant convert(const QByteArray &raw, ValueType type)
{
    const QString s = QString::fromUtf8(raw);
    switch (type) {
    case ValueType::Integer: {
        bool good = false;
        const qint64 v = s.trimmed().toLongLong(&good);
        if (good)
            return v;
        const double d = s.trimmed().toDouble(&good);
        return good ? QVariant(d) : QVariant(s);
    }
    case ValueType::Number: {
        bool good = false;
        const double d = s.trimmed().toDouble(&good);
        return good ? QVariant(d) : QVariant(s);
    }
    case ValueType::Boolean:
        return s.trimmed() != "0" && !s.trimmed().isEmpty();
    case ValueType::Date: {
        const QDate d = QDate::fromString(s.left(10), "yyyy-MM-dd");
        return d.isValid() ? QVariant(d) : QVariant(s);
    }
    case ValueType::DateTime: {
        QDateTime dt = QDateTime::fromString(s.left(19), "yyyy-MM-dd hh:mm:ss");
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), "yyyy-MM-dd"), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant(s);
    }
    case ValueType::Time: {
        const QTime t = QTime::fromString(s.left(8), "hh:mm:ss");
        return t.isValid() ? QVariant(t) : QVariant(s);
    }
    default:
        return s;
    }
}

class OdbcCursor : public RowCursor {
public:
    OdbcCursor(SQLHDBC dbc, const QString &sql, const QString &table) : m_stmt(dbc), m_table(table)
    {
        const QByteArray q = sql.toUtf8();
        m_stmt.check(SQLExecDirect(m_stmt.h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(q.constData())), SQL_NTS),
                     QStringLiteral("读取 ODBC 表失败"));
        SQLSMALLINT n = 0;
        SQLNumResultCols(m_stmt.h, &n);
        for (SQLSMALLINT i = 1; i <= n; ++i) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(m_stmt.h, i, name, sizeof name, &nameLen, &type, &size, &scale, &nullable);
            Column c;
            c.name = QString::fromUtf8(reinterpret_cast<char *>(name));
            c.type = valueTypeOf(type, scale);
            c.nativeType = typeName(type);
            c.size = int(qMin<SQLULEN>(size, 1 << 30));
            c.decimals = scale;
            m_columns << c;
        }
        m_values.resize(n);
    }
    bool next() override
    {
        const SQLRETURN rc = SQLFetch(m_stmt.h);
        if (rc == SQL_NO_DATA)
            return false;
        m_stmt.check(rc, QStringLiteral("读取 ODBC 记录失败"));
        ++m_row;
        // The values of one row share one budget.
        qint64 budget = kMaxRecordBytes;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].type == ValueType::Unsupported) {
                m_values[i] = QVariant();
                continue;
            }
            std::optional<QByteArray> raw;
            try {
                raw = m_stmt.text(i + 1, budget);
            } catch (const Stmt::ValueTooLarge &) {
                throw SourceError(QStringLiteral("ODBC 表 %1 第%2行超过 %3，不予读取（字段 %4）")
                                      .arg(m_table)
                                      .arg(m_row)
                                      .arg(recordLimitText(), m_columns[i].name));
            }
            budget -= raw ? raw->size() : 0;
            m_values[i] = raw ? convert(*raw, m_columns[i].type) : QVariant();
        }
        return true;
    }
    QVariant value(int column) const override { return m_values.value(column); }
    int columnCount() const override { return m_columns.size(); }
    const QVector<Column> &columns() const { return m_columns; }

private:
    Stmt m_stmt;
    QString m_table;
    qint64 m_row = 0;
    QVector<Column> m_columns;
    QVariantList m_values;
};

} // namespace

QStringList odbcDataSources()
{
    QStringList names;
    SQLHENV env = newEnvironment();
    if (env == SQL_NULL_HENV)
        return names;
    SQLCHAR name[1024];
    SQLCHAR desc[1024];
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQLDataSources(env, direction, name, sizeof name, &nameLen, desc, sizeof desc, &descLen) == SQL_SUCCESS) {
        const QString n = QString::fromUtf8(reinterpret_cast<char *>(name));
        if (!n.isEmpty())
            names << n;
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QString odbcDsnValue(const QString &dsn, const QString &key)
{
    char buf[2048] = {};
    const QByteArray s = dsn.toUtf8(), k = key.toUtf8();
    SQLSetConfigMode(ODBC_BOTH_DSN);
    SQLGetPrivateProfileString(s.constData(), k.constData(), "", buf, sizeof buf, "odbc.ini");
    return QString::fromUtf8(buf);
}

bool setOdbcDsnValue(const QString &dsn, const QString &key, const QString &value)
{
    const QByteArray s = dsn.toUtf8(), k = key.toUtf8(), v = value.toUtf8();
    // A source listed among the system's sources is changed there.
    char probe[16] = {};
    SQLSetConfigMode(ODBC_USER_DSN);
    const bool inUser = SQLGetPrivateProfileString(s.constData(), nullptr, "", probe, sizeof probe, "odbc.ini") > 0;
    SQLSetConfigMode(inUser ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
    bool inSystem = !inUser && SQLGetPrivateProfileString(s.constData(), nullptr, "", probe, sizeof probe, "odbc.ini") > 0;
    SQLSetConfigMode(inUser || !inSystem ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
    const bool ok = SQLWritePrivateProfileString(s.constData(), k.constData(), v.constData(), "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

OdbcSource::OdbcSource(const QString &location, const Login &login)
{
    m_env = newEnvironment();
    if (!m_env)
        throw SourceError(QStringLiteral("无法建立 ODBC 环境"));
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        throw SourceError(QStringLiteral("无法建立 ODBC 连接"));
    }
    m_dbc = dbc;
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    SQLRETURN rc;
    if (location.contains('=')) {
        QString conn = location;
        const auto add = [&conn](const QString &key, const QString &value) {
            if (value.isEmpty())
                return;
            // Braces keep ';' and '=' in a value from changing the string's meaning.
            if (!conn.endsWith(';'))
                conn += ';';
            conn += key + "={" + QString(value).replace("}", "}}") + "}";
        };
        add("UID", login.user);
        add("PWD", login.password);
        const QByteArray c = conn.toUtf8();
        SQLCHAR out[2048];
        SQLSMALLINT outLen = 0;
        rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(c.constData())), SQL_NTS,
                              out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    } else {
        const QByteArray dsn = location.toUtf8(), user = login.user.toUtf8(), pwd = login.password.toUtf8();
        rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>(dsn.constData())), SQL_NTS,
                        reinterpret_cast<SQLCHAR *>(const_cast<char *>(user.constData())), SQL_NTS,
                        reinterpret_cast<SQLCHAR *>(const_cast<char *>(pwd.constData())), SQL_NTS);
    }
    if (!ok(rc)) {
        QString state;
        const QString why = diagnostics(SQL_HANDLE_DBC, dbc, &state);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_dbc = m_env = nullptr;
        // A connection string may hold a password: only a data source name is shown.
        const QString named = location.contains('=') ? QString() : QStringLiteral("“%1”").arg(location);
        throw SourceError(QStringLiteral("无法连接 ODBC 数据源%1：%2。").arg(named, connectSentence(state))
                          + (why.isEmpty() ? QString() : '\n' + why));
    }
    SQLCHAR q[8] = {};
    SQLSMALLINT qLen = 0;
    if (ok(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &qLen)))
        m_quote = QString::fromLatin1(reinterpret_cast<char *>(q)).trimmed();
}

OdbcSource::~OdbcSource()
{
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    if (m_env)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

QStringList OdbcSource::tables()
{
    Stmt st(m_dbc);
    SQLCHAR type[] = "TABLE";
    st.check(SQLTables(st.h, nullptr, 0, nullptr, 0, nullptr, 0, type, SQL_NTS), QStringLiteral("读取 ODBC 表清单失败"));
    QStringList names;
    try {
        while (ok(SQLFetch(st.h))) {
            if (auto n = st.text(3))
                names << QString::fromUtf8(*n);
        }
    } catch (const Stmt::ValueTooLarge &) {
        throw SourceError(QStringLiteral("ODBC 数据源的表清单中有超过 %1 的表名，无法读取").arg(recordLimitText()));
    }
    return names;
}

QString OdbcSource::quoted(const QString &table)
{
    // Only names the source itself lists reach the statement.
    const QString name = findTable(table);
    if (name.isEmpty())
        throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
    if (m_quote.isEmpty())
        return name;
    if (name.contains(m_quote))
        throw SourceError(QStringLiteral("表名 %1 含有引号，无法读取").arg(name));
    return m_quote + name + m_quote;
}

QVector<Column> OdbcSource::columns(const QString &table)
{
    OdbcCursor c(m_dbc, "SELECT * FROM " + quoted(table) + " WHERE 1=0", table);
    return c.columns();
}

std::unique_ptr<RowCursor> OdbcSource::open(const QString &table)
{
    return std::make_unique<OdbcCursor>(m_dbc, "SELECT * FROM " + quoted(table), table);
}

qint64 OdbcSource::rowCount(const QString &table)
{
    OdbcCursor c(m_dbc, "SELECT COUNT(*) FROM " + quoted(table), table);
    return c.next() ? c.value(0).toLongLong() : 0;
}

} // namespace ad::sources
