#pragma once

#include <QByteArray>
#include <QString>
#include <QDir>

namespace ad::sources {

// Test and support set-up that needs no change to the machine: an ODBC
// configuration in a temporary folder (ODBCSYSINI/ODBCINI point at it while
// the object lives) with Debian's SQLite ODBC driver registered and no data
// source; each set-up starts from these files, whatever ran before it.
class TemporaryOdbcSetup {
public:
    TemporaryOdbcSetup();
    ~TemporaryOdbcSetup();
    TemporaryOdbcSetup(const TemporaryOdbcSetup &) = delete;
    TemporaryOdbcSetup &operator=(const TemporaryOdbcSetup &) = delete;

    // False (with a reason) when the SQLite ODBC driver is not installed.
    bool available() const { return !m_driver.isEmpty(); }
    QString reason() const { return m_reason; }
    // Adds a data source reading the SQLite file `database`.
    void addSqliteDsn(const QString &name, const QString &database);
    QString driverPath() const { return m_driver; }
    QString folder() const { return m_dir.path(); }

private:
    QDir m_dir;
    QString m_driver;
    QString m_reason;
    QByteArray m_oldSysIni, m_oldIni;
    bool m_hadSysIni = false, m_hadIni = false;
};

// The small real Access file that Debian's mrtg-contrib package ships,
// fetched with `apt-get download` into `cacheFolder` on first use. Returns
// its path, or empty with `why` set when the package cannot be had.
QString fetchAccessFixture(const QString &cacheFolder, QString *why);

} // namespace ad::sources
