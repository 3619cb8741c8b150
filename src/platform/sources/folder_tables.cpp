#include "platform/sources/folder_tables.h"

#include "platform/sources/data_source.h"

namespace ad::sources {

QDir existingFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        throw SourceError(QStringLiteral("文件夹不存在：%1").arg(folder));
    return dir;
}

QStringList tablesWithSuffix(const QDir &dir, const QString &suffix)
{
    QStringList names;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (fi.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            names << fi.completeBaseName();
    return names;
}

QString tableFile(const QDir &dir, const QString &suffix, const QString &table)
{
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files))
        if (fi.suffix().compare(suffix, Qt::CaseInsensitive) == 0
            && fi.completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
            return fi.filePath();
    throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
}

} // namespace ad::sources
