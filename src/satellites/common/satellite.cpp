#include "satellites/common/satellite.h"

#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::satellites {

QString systemDatabasePath()
{
    db::AliasEngine aliases(db::AliasEngine::defaultFile());
    if (const auto alias = aliases.find("mhsys")) {
        const QString path = db::resolvePathIgnoringCase(alias->param("DATABASE NAME"));
        if (QFileInfo(path).isFile())
            return path;
    }
    const QString install = sys::Settings::installPath();
    if (install.isEmpty())
        return {};
    const QString path = install + "DATA/mhsys.db";
    return QFileInfo(path).isFile() ? path : QString();
}

MarkedTemplate markedTemplate(const QString &systemDatabase)
{
    MarkedTemplate t;
    const QString file = systemDatabase.isEmpty() ? systemDatabasePath() : systemDatabase;
    if (file.isEmpty())
        return t;
    try {
        auto system = db::Database::open(file, db::Database::Mode::ReadOnly);
        t.name = system->scalar(QStringLiteral("SELECT mbmc FROM sjexe WHERE mbrun='当前模板' ORDER BY bh")).toString();
        if (!t.name.isEmpty()) {
            const auto rows = system->rows("SELECT PATH FROM SJLY WHERE MBMC=?", {t.name});
            t.hasSource = !rows.isEmpty();
            if (t.hasSource)
                t.path = rows.first().value(0).toString();
        }
    } catch (const db::DbError &) {
        return {};
    }
    return t;
}

QString automaticFolder(const QStringList &packageFolders)
{
    const QString data = markedTemplate().path;
    if (data.isEmpty())
        return {};
    const QString here = QDir::cleanPath(data);
    const QString parent = QFileInfo(here).absolutePath();
    for (const QString &candidate : {here, parent})
        for (const QString &folder : packageFolders) {
            const QString found = findIgnoringCase(candidate, folder);
            if (!found.isEmpty() && QFileInfo(candidate + "/" + found).isDir())
                return candidate;
        }
    return here;
}

QString findIgnoringCase(const QString &dir, const QString &name)
{
    if (QFileInfo::exists(dir + "/" + name))
        return name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString pathIgnoringCase(const QString &dir, const QString &name)
{
    const QString found = findIgnoringCase(dir, name);
    return dir + "/" + (found.isEmpty() ? name : found);
}

bool copyReplacing(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return false;
    const QFileInfo t(target);
    const QString existing = findIgnoringCase(t.absolutePath(), t.fileName());
    // A copy left read-only by the package is still replaced.
    const QString part = target + ".part";
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return false;
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!existing.isEmpty()) {
        const QString old = t.absolutePath() + "/" + existing;
        QFile::setPermissions(old, QFile::permissions(old) | QFile::WriteOwner);
        if (!QFile::remove(old)) {
            QFile::remove(part);
            return false;
        }
    }
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace ad::satellites
