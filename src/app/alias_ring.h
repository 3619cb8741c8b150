#pragma once

#include <QString>
#include <array>

namespace ad::app {

class Tmh_dm;

// The ring of project-database aliases "mhxm0".."mhxm9". A file that has a
// slot keeps it (exact, case-sensitive path text); a new file takes the next
// slot after the one handed out last, wrapping after 9, and the slot's alias
// and connection are repointed. Writes xmaliasno, xmalias and xmaliaslast of
// the application state.
class AliasRing {
public:
    explicit AliasRing(Tmh_dm &dm);

    void zselectdatabase(const QString &path);
    // Reconnects the connection of the alias's slot (fifth character).
    void zdatabasecloseopen(const QString &alias);

    // xmaliaspath: the path bound to slot n, empty until bound.
    const QString &slotPath(int n) const { return m_paths.at(size_t(n)); }
    static QString aliasName(int n) { return QStringLiteral("mhxm%1").arg(n); }

private:
    void bind(int slot, const QString &path);

    Tmh_dm &m_dm;
    std::array<QString, 10> m_paths;
};

} // namespace ad::app
