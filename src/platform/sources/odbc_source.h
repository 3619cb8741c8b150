#pragma once

#include "platform/sources/data_source.h"

namespace ad::sources {

// Names of the machine's ODBC data sources (user and system) in the driver
// manager's order. Empty when no ODBC environment can be had.
QStringList odbcDataSources();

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
