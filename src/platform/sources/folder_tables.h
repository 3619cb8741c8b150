#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace ad::sources {

// The folder of a folder-based source; throws SourceError when it is missing.
QDir existingFolder(const QString &folder);

// Tables kept one file each with the given extension ("dbf", "db"): their
// base names in name order, and the file of one given in any letter case
// (SourceError when there is none).
QStringList tablesWithSuffix(const QDir &dir, const QString &suffix);
QString tableFile(const QDir &dir, const QString &suffix, const QString &table);

} // namespace ad::sources
