/*
 * Maps project files to a fixed set of database aliases. A path that already has a slot just
 * becomes current, with no reconnect; a new one takes the next slot, has its alias written and
 * saved, and is then connected. The application state and m_paths change together and are set
 * before binding, so a failure has to undo them.
 */
#include "app/alias_ring.h"
#include "app/data_module.h"

namespace ad::app {

AliasRing::AliasRing(Tmh_dm &dm) : m_dm(dm) {}

void AliasRing::zselectdatabase(const QString &path)
{
    AppState &st = m_dm.appState();
    for (int k = 0; k < int(m_paths.size()); ++k)
        if (!m_paths[size_t(k)].isEmpty() && m_paths[size_t(k)] == path) {
            st.xmaliasno = k;
            st.xmalias = aliasName(k);
            return;
        }
    if (path.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("项目数据库的路径为空"));
    // After slot 9 this gives 10 and wraps to 0, whose former path is then replaced.
    int n = st.xmaliaslast + 1;
    if (n >= int(m_paths.size()) || n < 0)
        n = 0;
    // Not put back when binding fails, so the next new path tries the following slot.
    st.xmaliaslast = n;
    const int previousNo = st.xmaliasno;
    const QString previousAlias = st.xmalias;
    m_paths[size_t(n)] = path;
    st.xmaliasno = n;
    st.xmalias = aliasName(n);
    try {
        bind(n, path);
    } catch (...) {
        // A slot that could not be bound must not keep the path: every later
        // open of that file would find it and reuse the broken connection.
        m_paths[size_t(n)].clear();
        st.xmaliasno = previousNo;
        st.xmalias = previousAlias;
        throw;
    }
}

void AliasRing::bind(int slot, const QString &path)
{
    db::AliasEngine &aliases = m_dm.aliases();
    const QString name = aliasName(slot);
    const QString line = QStringLiteral("DATABASE NAME=") + path;
    if (auto alias = aliases.find(name)) {
        QStringList params = alias->params;
        for (QString &p : params)
            if (p.contains(QLatin1String("DATABASE NAME="))) {
                p = line;
                break;
            }
        aliases.modifyAlias(name, params);
    } else {
        aliases.addAlias(name, QStringLiteral("MSACCESS"), {line, QStringLiteral("OPEN MODE=READ/WRITE")});
    }
    // Saved before reconnecting, which goes by the alias name.
    aliases.save();
    m_dm.reconnect(name);
}

void AliasRing::zdatabasecloseopen(const QString &alias)
{
    // "mhxm3" yields "3"; a shorter name yields an empty text and ends in the error below.
    const QString digit = alias.mid(4, 1);
    bool ok = false;
    const int n = digit.toInt(&ok);
    if (!ok)
        throw db::DbError(QStringLiteral("“%1”不是有效的整数值").arg(digit));
    if (n >= 0 && n < int(m_paths.size()))
        m_dm.reconnect(aliasName(n));
}

} // namespace ad::app
