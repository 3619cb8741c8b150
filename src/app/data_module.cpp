/*
 * Keeps the program's named database connections and runs Jet SQL on them. A name is looked up in
 * a fixed table, its alias leads through the alias engine to a file, and the file is opened on
 * first use. Disconnecting or rebinding closes a connection but keeps its Database object, which
 * the next use reopens, so those who hold the pointer follow it to the new file. ScratchQuery runs
 * its text over the same connections and holds whole results in memory. An unknown name, an
 * unbound alias or a missing file throws db::DbError.
 */
#include "app/data_module.h"
#include "app/alias_ring.h"
#include "platform/sys/settings.h"

#include <QFileInfo>

namespace ad::app {

// ---- ScratchQuery ----

const QVector<QVariantList> &ScratchQuery::open(const QVariantList &params)
{
    // Columns and rows are appended below, so the former result has to go first. m_open is set
    // only after the last row, so a query that throws midway stays closed.
    close();
    auto db = m_dm.database(databaseName);
    db::Statement st = db::jet::prepare(*db, sql, m_dm.jetContext());
    st.bindAll(params);
    for (int i = 0; i < st.columnCount(); ++i)
        m_columns << st.columnName(i);
    while (st.next())
        m_rows.push_back(st.row());
    m_open = true;
    // This is a reference to the member: the next open, execSQL or close changes what the caller
    // sees.
    return m_rows;
}

int ScratchQuery::execSQL(const QVariantList &params)
{
    close();
    return m_dm.execJet(databaseName, sql, params);
}

void ScratchQuery::close()
{
    m_open = false;
    m_columns.clear();
    m_rows.clear();
}

QVariant ScratchQuery::field(int row, const QString &column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // When two columns share a name, the first one wins.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return m_rows[row].value(i);
    return {};
}

// ---- Tmh_dm ----

QString databaseFile(const QString &path)
{
    QString p = path;
    p.replace('\\', '/');
    QString found = db::resolvePathIgnoringCase(p);
    if (QFileInfo::exists(found))
        return found;
    const QFileInfo fi(p);
    if (fi.suffix().compare("mdb", Qt::CaseInsensitive) == 0) {
        // Reached only when the path as given does not exist, so an existing .mdb file is
        // preferred. Cutting three characters keeps the dot: DATA/x.MDB becomes DATA/x. and then
        // DATA/x.db.
        const QString asDb = db::resolvePathIgnoringCase(p.left(p.size() - 3) + "db");
        if (QFileInfo::exists(asDb))
            return asDb;
    }
    // Nothing was found, but the path is still returned; connect checks that it exists and names
    // it in its error.
    return found;
}

// The ring receives *this before the body below has named the connections, so its constructor
// cannot look one up by name.
Tmh_dm::Tmh_dm(AppState &state) : m_state(state), m_ring(std::make_unique<AliasRing>(*this))
{
    // An index is one less than the Database number: 0 to 9 are the ring, 10 is Database11. The
    // flag after the alias marks project files, which get the project upgrade and the attached
    // system database.
    for (int n = 0; n < RingSize; ++n)
        m_connections[size_t(n)] = Connection{AliasRing::aliasName(n), AliasRing::aliasName(n), true, {}, 0, {}};
    m_connections[10] = Connection{"mh", "mhsys", false, {}, 0, {}};
    // An empty alias means unbound; resolve throws until setAlias supplies one.
    m_connections[11] = Connection{"mhKH", {}, true, {}, 0, {}};
    m_connections[12] = Connection{"mhlj", {}, false, {}, 0, {}};
}

// Defined here because the unique_ptr needs the complete AliasRing type to delete it.
Tmh_dm::~Tmh_dm() = default;

Tmh_dm &dataModule()
{
    static Tmh_dm dm;
    return dm;
}

db::AliasEngine &Tmh_dm::aliases() const
{
    if (m_aliases)
        return *m_aliases;
    return db::AliasEngine::instance();
}

bool Tmh_dm::isKnownName(const QString &databaseName) const
{
    for (const Connection &c : m_connections)
        if (c.name.compare(databaseName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Tmh_dm::Connection &Tmh_dm::find(const QString &databaseName)
{
    for (Connection &c : m_connections)
        if (c.name.compare(databaseName, Qt::CaseInsensitive) == 0)
            return c;
    throw db::DbError(QStringLiteral("未知的数据库名称：%1").arg(databaseName));
}

const Tmh_dm::Connection &Tmh_dm::find(const QString &databaseName) const
{
    return const_cast<Tmh_dm *>(this)->find(databaseName);
}

QString Tmh_dm::systemDatabasePath() const
{
    // The alias comes first, then the data path of the state, then DATA/ under the install path.
    // The file name is simply appended, so datapath has to end in a slash.
    if (auto a = aliases().find("mhsys")) {
        const QString p = a->param("DATABASE NAME");
        if (!p.isEmpty())
            return databaseFile(p);
    }
    QString data = m_state.datapath;
    if (data.isEmpty() && !sys::Settings::installPath().isEmpty())
        data = sys::Settings::installPath() + "DATA/";
    return databaseFile(data + "mhsys.db");
}

QString Tmh_dm::resolve(const Connection &c) const
{
    // The system database has fallbacks for a missing alias, so it must not reach the checks
    // below, which throw.
    if (c.name == "mh")
        return systemDatabasePath();
    if (c.alias.isEmpty())
        throw db::DbError(QStringLiteral("数据库 %1 尚未指定别名").arg(c.name));
    auto a = aliases().find(c.alias);
    if (!a)
        throw db::DbError(QStringLiteral("别名 %1 不存在").arg(c.alias));
    const QString p = a->param("DATABASE NAME");
    if (p.isEmpty())
        throw db::DbError(QStringLiteral("别名 %1 没有指定数据库文件").arg(c.alias));
    return databaseFile(p);
}

QString Tmh_dm::filePath(const QString &databaseName) const
{
    return resolve(find(databaseName));
}

void Tmh_dm::connect(Connection &c)
{
    const QString path = resolve(c);
    if (!QFileInfo::exists(path)) {
        // Closing the old connection before the throw keeps the name from going on serving its
        // former file.
        if (c.db)
            c.db->close();
        throw db::DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    }
    const auto &upgrade = c.name == "mh" ? systemSchemaUpgrade : c.project ? projectSchemaUpgrade : nullptr;
    // Upgrades are remembered per connection and path, so a file reached under two names is
    // upgraded once for each. The path is noted only after the upgrade returns; one that throws is
    // tried again at the next connect.
    if (upgrade && !c.upgraded.contains(path)) {
        upgrade(path);
        c.upgraded << path;
    }
    if (c.db)
        c.db->reopen(path);
    else
        c.db = db::Database::open(path);
    ++c.connects;
    if (c.project) {
        // Statements name system tables as mhsys.x; reach the file by its
        // absolute path, never through the current folder.
        const QString sys = systemDatabasePath();
        // A project connection that is itself on the system file gets no attachment. Canonical
        // paths make two spellings of one file compare equal. Without a system file the project
        // still opens, but without mhsys.
        if (QFileInfo::exists(sys) &&
            QFileInfo(sys).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
            c.db->attach(sys, "mhsys");
    }
}

db::DatabasePtr Tmh_dm::database(const QString &databaseName)
{
    Connection &c = find(databaseName);
    // Covers the first use as well as the use after disconnect, closeAll or setAlias.
    if (!c.db || !c.db->isOpen())
        connect(c);
    return c.db;
}

db::DatabasePtr Tmh_dm::connection(int number)
{
    if (number < 1 || number > int(m_connections.size()))
        throw db::DbError(QStringLiteral("没有 Database%1").arg(number));
    return database(m_connections[size_t(number - 1)].name);
}

void Tmh_dm::reconnect(const QString &databaseName)
{
    Connection &c = find(databaseName);
    // If resolving the path then fails, the connection stays closed.
    if (c.db)
        c.db->close();
    connect(c);
}

void Tmh_dm::disconnect(const QString &databaseName)
{
    Connection &c = find(databaseName);
    if (c.db)
        c.db->close();
}

void Tmh_dm::closeAll()
{
    for (Connection &c : m_connections)
        if (c.db)
            c.db->close();
}

bool Tmh_dm::isConnected(const QString &databaseName) const
{
    const Connection &c = find(databaseName);
    return c.db && c.db->isOpen();
}

int Tmh_dm::connectCount(const QString &databaseName) const
{
    return find(databaseName).connects;
}

void Tmh_dm::setAlias(const QString &databaseName, const QString &alias)
{
    Connection &c = find(databaseName);
    // Ring names keep their alias for good; a slot changes its file through the path stored under
    // that alias.
    if (c.name == "mh" || c.name.startsWith("mhxm"))
        throw db::DbError(QStringLiteral("数据库 %1 的别名不能更改").arg(c.name));
    c.alias = alias;
    // database() connects only when the connection is closed, so without this the name would go on
    // reaching the file of the old alias.
    if (c.db)
        c.db->close();
}

QString Tmh_dm::alias(const QString &databaseName) const
{
    return find(databaseName).alias;
}

db::jet::Context Tmh_dm::jetContext() const
{
    // Built anew for each call, so a changed data path or system alias counts from the next
    // statement.
    db::jet::Context ctx;
    ctx.systemDatabase = systemDatabasePath();
    ctx.dataFolder = QFileInfo(ctx.systemDatabase).absolutePath();
    return ctx;
}

int Tmh_dm::execJet(const QString &databaseName, const QString &sql, const QVariantList &params)
{
    return db::jet::exec(*database(databaseName), sql, params, jetContext());
}

QVector<QVariantList> Tmh_dm::rowsJet(const QString &databaseName, const QString &sql, const QVariantList &params)
{
    return db::jet::rows(*database(databaseName), sql, params, jetContext());
}

void Tmh_dm::zselectdatabase(const QString &path)
{
    m_ring->zselectdatabase(path);
}

void Tmh_dm::zdatabasecloseopen(const QString &alias)
{
    m_ring->zdatabasecloseopen(alias);
}

} // namespace ad::app
