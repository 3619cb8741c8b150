#pragma once

#include "platform/sources/data_source.h"

namespace ad::sources {

// Names of the machine's ODBC data sources (user and system) in the driver
// manager's order. Empty when no ODBC environment can be had.
QStringList odbcDataSources();

// A value of a data source's section in odbc.ini (user, then system), empty
// when missing; and writing one (into the file that holds the source, the
// user's when neither does).
QString odbcDsnValue(const QString &dsn, const QString &key);
bool setOdbcDsnValue(const QString &dsn, const QString &key, const QString &value);

// An ODBC data source through unixODBC. `location` is a data-source name or
// a connection string (anything with '=' in it). Text is read as UTF-8.
class OdbcSource : public DataSource {
public:
    OdbcSource(const QString &location, const Login &login);
    ~OdbcSource() override;
    Kind kind() const override { return Kind::Odbc; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;

private:
    QString quoted(const QString &table);
    void *m_env = nullptr;
    void *m_dbc = nullptr;
    QString m_quote;
};

} // namespace ad::sources
