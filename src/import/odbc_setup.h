#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace ad::import {

class OdbcSetupError : public std::runtime_error {
public:
    explicit OdbcSetupError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// ODBC drivers and data sources that the auditor registers for this
// program: odbcinst.ini and odbc.ini in the program's config folder. The
// machine's own drivers and system sources stay visible beside them; no
// file outside the config folder is written.
namespace odbc_setup {

struct Driver {
    QString name;
    QString library;
    bool ours = false;  // registered in the program's config folder
};

struct DataSource {
    QString name;
    QString driver;
    QString database;
};

QString driversFile();      // <config>/odbcinst.ini
QString dataSourcesFile();  // <config>/odbc.ini

// Points unixODBC's user sources at the config folder's odbc.ini, unless
// the environment already names a file. Call once at start.
void useProgramConfig();

// The machine's drivers and ours.
QVector<Driver> drivers();
// Registers (or changes) a driver; the library must exist.
void registerDriver(const QString &name, const QString &library);
// Registers (or changes) a source on a database file through a known driver.
void registerDataSource(const QString &name, const QString &driver, const QString &databaseFile);
QVector<DataSource> dataSources();
// The database file a registered source names; empty when none.
QString databaseFileOf(const QString &name);

} // namespace odbc_setup

} // namespace ad::import
