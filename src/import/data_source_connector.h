#pragma once

#include "app/app_state.h"
#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/sources/data_source.h"

#include <QString>
#include <functional>
#include <memory>

namespace ad::app {
class Tmh_dm;
}

namespace ad::import {

// Data-source kinds as stored in SJLY.TYPE; any other text names an ODBC
// data source.
namespace kinds {
inline const QString Ado = QStringLiteral("ADO连接");
inline const QString Folder = QStringLiteral("DBASE(*.DBF)PRODOX(*.DB)");
inline const QString Access = QStringLiteral("ACCESS97(*.MDB)");
inline const QString Text = QStringLiteral("澄衡文本文件导入(*.txt)");
QStringList fixed();  // the four above, in the order the form lists them
// A kind as the user reads it: the stored name keeps the old misspelling
// of Paradox.
QString shown(const QString &kind);
} // namespace kinds

// One client-data connection: what it points at and the open reader.
struct ClientConnection {
    QString databaseName;      // "mhlj" for the alias connection
    QString aliasName;         // alias it was opened through
    QStringList params;        // "USER NAME=…" (never the password)
    QString connectionString;  // the ODBC connection string of the "ADO" connection
    std::unique_ptr<sources::DataSource> source;

    bool isOpen() const { return source != nullptr; }
    void close() { source.reset(); }
};

// The two client connections of the data module: through an alias
// (database name "mhlj") and through a connection string.
struct ClientConnections {
    ClientConnection mhlj{QStringLiteral("mhlj"), {}, {}, {}, nullptr};
    ClientConnection ado;
    static ClientConnections &shared();
    // The connection the last successful connect opened (by ljlx).
    ClientConnection *current(const QString &ljlx);
    void closeAll()
    {
        mhlj.close();
        ado.close();
    }
};

// Points the client-data connection at the source a template names and
// opens it (ZlFUN).
class DataSourceConnector {
public:
    // Runs the text import of a template's text folder into the run copy;
    // the default shows the import dialog. False when a file was left out
    // (said to the user), which would convert as an empty table.
    using TextImport = std::function<bool(const QString &path, const QString &mbmc)>;

    DataSourceConnector(db::Database &system, app::AppState &state = app::state(),
                        ClientConnections &connections = ClientConnections::shared(),
                        db::AliasEngine &aliases = db::AliasEngine::instance());
    DataSourceConnector(const DataSourceConnector &) = delete;
    DataSourceConnector &operator=(const DataSourceConnector &) = delete;
    void setTextImport(TextImport run) { m_textImport = std::move(run); }
    // When set, the data module's "mhlj" follows the alias connection
    // whenever it reaches an SQLite file (the text-import run copy).
    void setDataModule(app::Tmh_dm *dm) { m_dataModule = dm; }

    // 0 = open, -1 = not (a message has been shown). Sets state.ljlx.
    int opendatasource(const QString &constr, const QString &type, const QString &path, const QString &yh,
                       const QString &kl, const QString &mbmc);

    // File names of a template's text-import databases.
    static QString textTemplateDatabase(const QString &datapath, const QString &mbmc);
    static QString textRunDatabase(const QString &workpath, const QString &mbmc);

private:
    void updateAccessAlias(const QString &file, const QString &constr, const QString &user);
    void updateFolderAlias(const QString &path);
    std::unique_ptr<sources::DataSource> openAlias(const QString &alias, const QString &user, const QString &password);
    std::optional<QString> passwordFor(const QString &kl, const QString &yh, const QString &mbmc);

    db::Database &m_system;
    app::AppState &m_state;
    ClientConnections &m_connections;
    db::AliasEngine &m_aliases;
    TextImport m_textImport;
    app::Tmh_dm *m_dataModule = nullptr;
};

// Refills the work tables SJZDN1, SJZDNTEMP and SJZDN2 of the system
// database for template `mbmc`, after removing its incomplete conditions.
// Database errors reach the caller; nothing is changed when one occurs.
void prepfieldsources(db::Database &system, const QString &mbmc);

} // namespace ad::import
