#include "platform/sources/folder_tables.h"

#include "platform/sources/data_source.h"
#include "platform/sys/client_file.h"

namespace ad::sources {

namespace {

// Every entry with the extension, whatever it is, in name order; the
// problem of each that is not a regular file (empty for the regular ones).
struct Entry {
    QFileInfo info;
    QString problem;
};

// Files read with a table, named as the table is: its code page and memos.
QStringList companionSuffixes(const QString &suffix)
{
    if (suffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("cpg"), QStringLiteral("dbt"), QStringLiteral("fpt")};
    return {};
}

QVector<Entry> entriesWithSuffix(const QDir &dir, const QString &suffix)
{
    QVector<Entry> entries;
    const auto filters = QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;
    const QFileInfoList all = dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase);
    const QStringList companions = companionSuffixes(suffix);
    for (const QFileInfo &fi : all) {
        if (fi.suffix().compare(suffix, Qt::CaseInsensitive) != 0)
            continue;
        Entry e{fi, sys::clientFileProblem(fi.filePath())};
        // A table whose companion stands there unreadable cannot be read
        // either: it is left out, naming the companion.
        for (const QFileInfo &c : all)
            if (e.problem.isEmpty() && companions.contains(c.suffix(), Qt::CaseInsensitive)
                && c.completeBaseName().compare(fi.completeBaseName(), Qt::CaseInsensitive) == 0)
                e.problem = sys::clientFileProblem(c.filePath());
        entries << e;
    }
    return entries;
}

} // namespace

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
    for (const Entry &e : entriesWithSuffix(dir, suffix))
        if (e.problem.isEmpty())
            names << e.info.completeBaseName();
    return names;
}

QStringList leftOutWithSuffix(const QDir &dir, const QString &suffix)
{
    QStringList why;
    for (const Entry &e : entriesWithSuffix(dir, suffix))
        if (!e.problem.isEmpty())
            why << e.problem;
    return why;
}

QString unreadableWithSuffix(const QDir &dir, const QString &suffix, const QString &table)
{
    for (const Entry &e : entriesWithSuffix(dir, suffix))
        if (!e.problem.isEmpty() && e.info.completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
            return e.problem;
    return {};
}

QString tableFile(const QDir &dir, const QString &suffix, const QString &table)
{
    for (const Entry &e : entriesWithSuffix(dir, suffix))
        if (e.info.completeBaseName().compare(table, Qt::CaseInsensitive) == 0) {
            if (!e.problem.isEmpty())
                throw SourceError(e.problem);
            return e.info.filePath();
        }
    throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
}

} // namespace ad::sources
