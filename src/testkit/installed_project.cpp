/*
 * Gives a test its own project database by copying a template before opening it.
 */
#include "testkit/installed_project.h"

#include <QFile>

namespace ad::testkit {

InstalledProject::InstalledProject(const QString &projectKey) : key(projectKey)
{
    const QString path = install.dataPath() + key + ".db";
    // QFile::copy refuses to overwrite, so a file already at this path throws too.
    if (!QFile::copy(install.dataPath() + "SOURCE.db", path))
        throw db::DbError(QStringLiteral("无法建立项目数据库：%1").arg(path));
    db = db::Database::open(path);
    db->attach(install.dataPath() + "mhsys.db", "mhsys");
}

} // namespace ad::testkit
