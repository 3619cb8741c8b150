#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace ad::sources {

// The folder of a folder-based source; throws SourceError when it is missing.
QDir existingFolder(const QString &folder);

// Tables kept one file each with the given extension ("dbf", "db"): their
// base names in name order, regular files only. What else stands under such
// a name (a link, a FIFO, a folder, a socket) is no table: leftOutWithSuffix
// says why for each, naming it.
QStringList tablesWithSuffix(const QDir &dir, const QString &suffix);
QStringList leftOutWithSuffix(const QDir &dir, const QString &suffix);
// Why the entry standing for `table` cannot be read as a table; empty when
// it is a regular file or nothing stands there.
QString unreadableWithSuffix(const QDir &dir, const QString &suffix, const QString &table);
// The file of a table given in any letter case; SourceError naming why when
// there is none or it is no regular file.
QString tableFile(const QDir &dir, const QString &suffix, const QString &table);

} // namespace ad::sources
