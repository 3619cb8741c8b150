#pragma once

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QIODevice>
#include <QString>
#include <QVector>

#include <functional>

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

// Paradox 7 data tables written byte by byte, for tests and benchmarks: a
// 2 KB header with the fields, then the records in a chain of blocks.
struct ParadoxField {
    uchar type;  // the header's type code (0x01 text, 0x06 number, …)
    uchar size;
    QString name;
};
// Field values as the format stores them.
QByteArray paradoxInteger(qint64 v, int bytes);
QByteArray paradoxDouble(double d);
QByteArray paradoxDate(const QDate &d);
QByteArray paradoxText(const QString &s, int size);  // GB18030, NUL-padded

// Writes a table of `records` records, record(i) giving each, `perBlock`
// to a block of `blockKb` KB (1 to 32).
void writeParadoxTable(QIODevice &out, const QVector<ParadoxField> &fields, qint64 records,
                       const std::function<QByteArray(qint64)> &record, int perBlock = 2, int blockKb = 1,
                       int codePage = 936);
QByteArray paradoxTable(const QVector<ParadoxField> &fields, const QVector<QByteArray> &records, int perBlock = 2,
                        int codePage = 936);

} // namespace ad::sources
