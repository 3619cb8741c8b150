#pragma once

#include "app/app_state.h"
#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/db/jet_translator.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace ad::app {

class Tmh_dm;
class AliasRing;

// A scratch query of the data module. Each user sets the database name and
// the SQL text (Jet SQL, run through the translator), opens it and closes it.
class ScratchQuery {
public:
    explicit ScratchQuery(Tmh_dm &dm, QString databaseName = {}) : databaseName(std::move(databaseName)), m_dm(dm) {}

    QString databaseName;
    QString sql;

    // Runs the SQL and keeps its rows and column names.
    const QVector<QVariantList> &open(const QVariantList &params = {});
    // Runs a statement that returns no rows; the changed-row count.
    int execSQL(const QVariantList &params = {});
    void close();
    void clear() { sql.clear(); }

    bool isOpen() const { return m_open; }
    const QStringList &columns() const { return m_columns; }
    const QVector<QVariantList> &rows() const { return m_rows; }
    // Value of a column of a row by name (case ignored), invalid when absent.
    QVariant field(int row, const QString &column) const;

private:
    Tmh_dm &m_dm;
    bool m_open = false;
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

// The data module: the program's persistent connections under their database
// names, looked up without regard to letter case:
//   "mhxm0".."mhxm9"  Database1..Database10, the ring of project databases
//   "mh"              Database11, the system database (alias "mhsys")
//   "mhKH"            Database12, the open project under a fixed name, bound
//                     to an alias by the accounting-flow command
//   "mhlj"            Database13, the client's data when it is an SQLite file
// A name reaches the file of its alias's "DATABASE NAME=" line. Connections
// open on first use; a reconnect keeps the same Database object, so holders
// of a connection follow a ring slot to its new file. Project connections
// have the system database attached as "mhsys" by its absolute path.
class Tmh_dm {
public:
    explicit Tmh_dm(AppState &state = app::state());
    ~Tmh_dm();
    Tmh_dm(const Tmh_dm &) = delete;
    Tmh_dm &operator=(const Tmh_dm &) = delete;

    static constexpr int RingSize = 10;

    db::DatabasePtr database(const QString &databaseName);
    // Database1 .. Database13.
    db::DatabasePtr connection(int number);
    void reconnect(const QString &databaseName);
    void disconnect(const QString &databaseName);
    // Closes every connection (the program's end: before the statics go).
    void closeAll();
    bool isConnected(const QString &databaseName) const;
    // How often a connection was opened (tests and support).
    int connectCount(const QString &databaseName) const;
    bool isKnownName(const QString &databaseName) const;

    // The alias a database name reaches ("mhKH" and "mhlj" are rebound).
    void setAlias(const QString &databaseName, const QString &alias);
    QString alias(const QString &databaseName) const;
    // The file a database name reaches now.
    QString filePath(const QString &databaseName) const;
    QString systemDatabasePath() const;

    // Jet statements on a named connection.
    int execJet(const QString &databaseName, const QString &sql, const QVariantList &params = {});
    QVector<QVariantList> rowsJet(const QString &databaseName, const QString &sql, const QVariantList &params = {});
    db::jet::Context jetContext() const;

    // Run before the first connection to a file opens, so that an
    // installation made by an older build gains the tables added since.
    std::function<void(const QString &path)> systemSchemaUpgrade;
    std::function<void(const QString &path)> projectSchemaUpgrade;

    db::AliasEngine &aliases() const;
    // Uses another alias table than the one in the config folder (tests).
    void setAliasEngine(db::AliasEngine *engine) { m_aliases = engine; }
    AppState &appState() const { return m_state; }
    AliasRing &ring() { return *m_ring; }

    // Shortcuts to the ring.
    void zselectdatabase(const QString &path);
    void zdatabasecloseopen(const QString &alias);

    ScratchQuery qry_temp{*this, "mh"};
    ScratchQuery qry_temp1{*this, "mh"};
    ScratchQuery Query1{*this};
    ScratchQuery Query2{*this};
    ScratchQuery Query3{*this};

private:
    struct Connection {
        QString name;
        QString alias;
        bool project = true;
        db::DatabasePtr db;
        int connects = 0;
        QStringList upgraded;
    };

    Connection &find(const QString &databaseName);
    const Connection &find(const QString &databaseName) const;
    QString resolve(const Connection &c) const;
    void connect(Connection &c);

    AppState &m_state;
    db::AliasEngine *m_aliases = nullptr;
    std::array<Connection, 13> m_connections;
    std::unique_ptr<AliasRing> m_ring;
};

// The program's one data module.
Tmh_dm &dataModule();

// The data file of a path as the Parts give it: letter case of the disk,
// DATA\x.MDB reached as DATA/x.db.
QString databaseFile(const QString &path);

} // namespace ad::app
