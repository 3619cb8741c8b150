/*
 * Turns the data source stored for a template into an open client connection, and separately fills
 * the work tables that sort a template's fields by origin. Text, Access and folder sources are
 * first written into a named alias and opened through it; ADO opens its connection string
 * directly, and other kinds are taken as ODBC data source names. The reader ends up in one of two
 * connections, and ljlx in the application state tells later code which one to ask for. That value
 * is cleared at the start of a connect and set only once the source is open.
 */
#include "import/data_source_connector.h"

#include "import/password_store.h"
#include "import/template_library.h"
#include "import/text_import.h"
#include "app/data_module.h"
#include "platform/db/schema.h"
#include "platform/sources/odbc_source.h"
#include "platform/sources/sqlite_source.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::import {

using sources::Kind;
using sources::SourceError;

QStringList kinds::fixed() { return {Ado, Folder, Access, Text}; }

QString kinds::shown(const QString &kind)
{
    // For display only: SJLY.TYPE and the comparisons in this code use the stored spelling, so
    // this result must not be saved or compared with a kind.
    return kind == Folder ? QStringLiteral("DBASE(*.DBF)PARADOX(*.DB)") : kind;
}

ClientConnections &ClientConnections::shared()
{
    // Built on the first call and kept until the program ends, so connectors made with the default
    // argument all work on the same two connections.
    static ClientConnections c;
    return c;
}

// Gives null for an empty ljlx, which is the state after a failed connect, so callers have to test
// the result. The connection stays owned by this object.
ClientConnection *ClientConnections::current(const QString &ljlx)
{
    if (ljlx == "BDE")
        return &mhlj;
    if (ljlx == "ADO")
        return &ado;
    return nullptr;
}

DataSourceConnector::DataSourceConnector(db::Database &system, app::AppState &state, ClientConnections &connections,
                                         db::AliasEngine &aliases)
    : m_system(system), m_state(state), m_connections(connections), m_aliases(aliases)
{
    // The default import is a modal dialog, and its completeness decides whether the connect goes
    // on. The lambda holds this, which is why the connector must not be copied.
    m_textImport = [this](const QString &path, const QString &mbmc) {
        Tzwbzhf2 dialog(m_system, m_state, path, mbmc);
        dialog.exec();
        return dialog.complete();
    };
}

QString DataSourceConnector::textTemplateDatabase(const QString &datapath, const QString &mbmc)
{
    // Plain concatenation, so datapath has to end with a separator: "/x/DATA/" and "T1" give
    // "/x/DATA/T1文本导入模板库.db".
    return datapath + mbmc + QStringLiteral("文本导入模板库.db");
}

QString DataSourceConnector::textRunDatabase(const QString &workpath, const QString &mbmc)
{
    return workpath + mbmc + QStringLiteral("文本导入数据库.db");
}

namespace {
// Replaces the first line containing `key` by key + value; adds nothing.
void replaceFirst(QStringList &params, const QString &key, const QString &value)
{
    for (QString &line : params)
        if (line.contains(key, Qt::CaseInsensitive)) {
            // The whole line is rebuilt, so anything before the key or after the equals sign goes:
            // with key "PATH=" and value "/b", "path=/a" becomes "PATH=/b". An empty value leaves
            // the bare key.
            line = key + value;
            return;
        }
}
} // namespace

// Creates the alias when it is missing, then runs the same update as for an existing one, which
// changes nothing on a new alias. SYSTEM DATABASE is written at creation only if constr has text;
// later it is updated, even to empty, only where the line already exists. Other lines, such as
// OPEN MODE, keep their values.
void DataSourceConnector::updateAccessAlias(const QString &file, const QString &constr, const QString &user)
{
    if (!m_aliases.exists(kinds::Access)) {
        QStringList params{"DATABASE NAME=" + file, "OPEN MODE=READ ONLY"};
        if (!constr.isEmpty())
            params << "SYSTEM DATABASE=" + constr;
        params << "USER NAME=" + user;
        m_aliases.addAlias(kinds::Access, "MSACCESS", params);
        m_aliases.save();
    }
    // The result is dereferenced unchecked because the block above has just made sure that the
    // alias exists.
    QStringList params = m_aliases.find(kinds::Access)->params;
    replaceFirst(params, "DATABASE NAME=", file);
    replaceFirst(params, "USER NAME=", user);
    replaceFirst(params, "SYSTEM DATABASE=", constr);
    m_aliases.modifyAlias(kinds::Access, params);
    m_aliases.save();
}

void DataSourceConnector::updateFolderAlias(const QString &path)
{
    if (!m_aliases.exists(kinds::Folder)) {
        m_aliases.addAlias(kinds::Folder, "PARADOX", {"PATH=" + path, "DEFAULT DRIVER=PARADOX", "ENABLE BCD=TRUE"});
        m_aliases.save();
    }
    // Only PATH follows the template; the driver and BCD lines stay as they were created or since
    // edited.
    QStringList params = m_aliases.find(kinds::Folder)->params;
    replaceFirst(params, "PATH=", path);
    m_aliases.modifyAlias(kinds::Folder, params);
    m_aliases.save();
}

std::unique_ptr<sources::DataSource> DataSourceConnector::openAlias(const QString &alias, const QString &user,
                                                                    const QString &password)
{
    // A configured alias comes before an ODBC data source of the same name. An alias with any
    // other driver falls through to the ODBC lookup, the only route that uses the user and
    // password.
    const auto found = m_aliases.find(alias);
    if (found && found->driver.compare("MSACCESS", Qt::CaseInsensitive) == 0)
        return sources::openSource(Kind::Access, db::resolvePathIgnoringCase(found->param("DATABASE NAME")));
    if (found && found->driver.compare("PARADOX", Qt::CaseInsensitive) == 0)
        return sources::openSource(Kind::Folder, found->param("PATH"));
    // Any other name is an ODBC data source of the machine.
    if (alias.trimmed().isEmpty())
        throw SourceError(QStringLiteral("没有指定 ODBC 数据源"));
    // An unknown name stops here, so the message can name the data source before any attempt to
    // open it.
    if (!sources::odbcDataSources().contains(alias, Qt::CaseInsensitive))
        throw SourceError(QStringLiteral("没有名为“%1”的 ODBC 数据源").arg(alias));
    return sources::openSource(Kind::Odbc, alias, {user, password});
}

// The result has two kinds of "nothing": an empty string means connect without a password, while
// no value means none was obtained and the connect must fail. The order is the row's own password,
// the kept one, then asking the user.
std::optional<QString> DataSourceConnector::passwordFor(const QString &kl, const QString &yh, const QString &mbmc)
{
    // Rows from older template data may still carry a password; use it as given.
    if (!kl.isEmpty())
        return kl;
    // A kept password also serves a connection string that names its user itself.
    if (auto kept = PasswordStore::instance().lookup(mbmc))
        return kept;
    // With no user and nothing kept there is nobody to ask a password for, so the user is not
    // disturbed.
    if (yh.isEmpty())
        return QString();
    return PasswordStore::instance().obtain(mbmc, yh);
}

int DataSourceConnector::opendatasource(const QString &constr, const QString &type, const QString &path,
                                        const QString &yh, const QString &kl, const QString &mbmc)
{
    // Cleared before the first check, so that every early return leaves no claim of an open
    // connection from a previous connect.
    m_state.ljlx.clear();
    const auto fail = [](const QString &message) {
        ui::Dialogs::information(message);
        return -1;
    };
    // No kind at all: the template is gone or has no data source; either
    // is said by name rather than as a data source with no name.
    if (type.trimmed().isEmpty() && constr.trimmed().isEmpty()) {
        if (const QString problem = missingTemplateProblem(m_system, mbmc); !problem.isEmpty())
            return fail(QStringLiteral("请设置好数据源！") + '\n' + problem);
        return fail(QStringLiteral("请设置好数据源！模板“%1”还没有设置接口类型，请在“数据接口”中设置").arg(mbmc));
    }

    // The checks run from cheap to costly, and the import starts only when the path, the template
    // database and the project folder are there. All of them come before a connection is closed,
    // so a failure here leaves the earlier reader open although ljlx is empty.
    if (type == kinds::Text) {
        if (path.isEmpty())
            return fail(QStringLiteral("请指定澄衡文本文件导入数据路径"));
        const QString templateDb = textTemplateDatabase(m_state.datapath, mbmc);
        if (!QFileInfo::exists(templateDb))
            return fail(QStringLiteral("请用文本模式定义编辑功能，建立") + '\t' + templateDb);
        if (m_state.workpath.isEmpty())
            return fail(QStringLiteral("请建立并选择相应的项目！"));
        // The import dialog makes the fresh run copy itself, so earlier
        // imported data is always replaced.
        if (!m_textImport(path, mbmc))
            return fail(QStringLiteral("文本文件没有全部导入，数据源未连接"));
        // From here on a text source is an Access source on the run copy; the text folder itself
        // is not opened as a database.
        updateAccessAlias(textRunDatabase(m_state.workpath, mbmc), constr, yh);
    } else if (type == kinds::Access) {
        if (path.isEmpty())
            return fail(QStringLiteral("请指定ACCESS97(*.MDB)数据路径"));
        updateAccessAlias(path, constr, yh);
    } else if (type == kinds::Folder) {
        if (path.isEmpty())
            return fail(QStringLiteral("请指定%1数据路径").arg(kinds::shown(kinds::Folder)));
        updateFolderAlias(path);
    }

    if (type != kinds::Ado) {
        ClientConnection &c = m_connections.mhlj;
        // The old reader is dropped before the new one is opened, so a failure after this point
        // leaves the connection closed.
        c.close();
        c.aliasName = type == kinds::Text ? kinds::Access : type;
        if (type != kinds::Text)
            c.params = QStringList{"USER NAME=" + yh};
        try {
            // Only a named ODBC source needs a login; the file kinds never lead to a password
            // prompt.
            const bool odbc = type != kinds::Text && type != kinds::Access && type != kinds::Folder;
            QString password;
            if (odbc) {
                const auto pw = passwordFor(kl, yh, mbmc);
                if (!pw)
                    return fail(QStringLiteral("请设置好数据源！"));
                password = *pw;
            }
            c.source = openAlias(c.aliasName, yh, password);
        } catch (const SourceError &e) {
            return fail(QStringLiteral("请设置好数据源！") + '\n' + e.message());
        }
        m_state.ljlx = QStringLiteral("BDE");
        // SQL on "mhlj" reaches the same file when it is one of ours.
        if (m_dataModule && c.source->kind() == Kind::Access
            && sources::SqliteSource::isSqliteFile(m_aliases.find(c.aliasName)->param("DATABASE NAME")))
            m_dataModule->setAlias(c.databaseName, c.aliasName);
        return 0;
    }

    ClientConnection &c = m_connections.ado;
    c.close();
    // The ADO route bypasses the aliases and ignores path; the string goes to the ODBC opener in
    // the place where a data source name would stand.
    c.connectionString = constr;
    try {
        const auto pw = passwordFor(kl, yh, mbmc);
        if (!pw)
            return fail(QStringLiteral("请设置好ADO数据源！"));
        c.source = sources::openSource(Kind::Odbc, constr, {yh, *pw});
    } catch (const SourceError &e) {
        return fail(QStringLiteral("请设置好ADO数据源！") + '\n' + e.message());
    }
    m_state.ljlx = QStringLiteral("ADO");
    return 0;
}

// Sorts the fields of one template by where their values come from. SJZDN1 keeps fields taken from
// tables that no condition covers, SJZDNTEMP lists the tables named in conditions for each field,
// and SJZDN2 holds fields whose conditions never reach the main table.
void prepfieldsources(db::Database &system, const QString &mbmc)
{
    db::Transaction tx(system);
    // Work tables of this routine only: made here when an older system
    // database lacks them.
    db::ensureTables(system, {db::declareTable("SJZDN1", {"XZZC:t", "XKZC:t", "KKMC:t"}),
                              db::declareTable("SJZDNTEMP", {"XZZC:t", "XKZC:t", "KKMC:t", "KZMC:t"}),
                              db::declareTable("SJZDN2", {"XZZC:t", "XKZC:t"})});
    QStringList targets;
    for (const QVariantList &r : system.rows("SELECT DISTINCT XKZC FROM SJMB WHERE MBMC=?", {mbmc}))
        targets << r.value(0).toString();

    // A condition needs a connective, a left field and an operator, and a
    // right operand unless it tests for empty.
    system.execute("DELETE FROM SJTJ WHERE MBMC=? AND (ANDOR IS NULL OR TJ1 IS NULL OR TJ IS NULL)", {mbmc});
    system.execute("DELETE FROM SJTJ WHERE MBMC=? AND TJ2 IS NULL AND TJ<>'为空' AND TJ<>'不为空'", {mbmc});

    // Emptied completely, not per template: the work tables describe one template at a time.
    system.exec("DELETE FROM SJZDN1; DELETE FROM SJZDNTEMP; DELETE FROM SJZDN2;");
    system.execute("INSERT INTO SJZDN1 (XZZC,XKZC,KKMC) SELECT DISTINCT XZZC,XKZC,KKMC FROM SJDY WHERE MBMC=?", {mbmc});
    // Each side of a condition that names a table gives a row, with KZMC starting as a copy of
    // KKMC; the loop below may change it. The comparison with '' also drops NULL.
    system.execute("INSERT INTO SJZDNTEMP (XZZC,XKZC,KKMC,KZMC) SELECT DISTINCT ZDZC,XKZC,KKMC1,KKMC1 FROM SJTJ "
                   "WHERE MBMC=? AND KKMC1<>''", {mbmc});
    system.execute("INSERT INTO SJZDNTEMP (XZZC,XKZC,KKMC,KZMC) SELECT DISTINCT ZDZC,XKZC,KKMC2,KKMC2 FROM SJTJ "
                   "WHERE MBMC=? AND KKMC2<>''", {mbmc});
    // The three tests are independent on purpose: each value only has to
    // occur somewhere in SJZDNTEMP.
    system.exec("DELETE FROM SJZDN1 WHERE XKZC IN (SELECT XKZC FROM SJZDNTEMP) "
                "AND XZZC IN (SELECT XZZC FROM SJZDNTEMP) AND KKMC IN (SELECT KKMC FROM SJZDNTEMP)");
    system.exec(QStringLiteral("DELETE FROM SJZDN1 WHERE KKMC='自定义'"));

    for (const QString &x : targets) {
        // The entry with ID1=0 is the target's main table. If there is none, m is empty, and the
        // target's condition fields all end up in SJZDN2.
        const QString m = system.scalar("SELECT KKMC FROM SJZK WHERE MBMC=? AND XKZC=? AND ID1=0", {mbmc, x}).toString();
        system.execute("DELETE FROM SJZDN1 WHERE XKZC=? AND KKMC=?", {x, m});
        // When a field has a condition on the main table, its rows for other tables are credited
        // to it as well. With main table PZ, a field with rows PZ and KM gets KZMC=PZ on both and
        // is not picked up by the insert below.
        system.execute("UPDATE SJZDNTEMP SET KZMC=? WHERE XKZC=? AND KKMC<>? AND EXISTS (SELECT 1 FROM SJZDNTEMP AS TB2 "
                       "WHERE TB2.XZZC=SJZDNTEMP.XZZC AND TB2.XKZC=SJZDNTEMP.XKZC AND TB2.KKMC=?)",
                       {m, x, m, m});
        system.execute("INSERT INTO SJZDN2 (XZZC,XKZC) SELECT DISTINCT XZZC,XKZC FROM SJZDNTEMP WHERE XKZC=? AND KZMC<>?",
                       {x, m});
    }
    // Reached only when every step succeeded; an exception before it undoes the deletions in SJTJ
    // along with the work tables.
    tx.commit();
}

} // namespace ad::import
