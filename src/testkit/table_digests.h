#pragma once
// What a run that must leave a project's tables as they were is checked
// with: a digest of each table's rows, taken before and after.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ad::testkit {

// Table name → SHA-256 of its rows in rowid order, every value with its
// type; the tables named in `except` are left out, and so are the
// generations that count the writes of each table.
QMap<QString, QByteArray> tableDigests(const QString &databasePath, const QStringList &except = {});

// The tables whose digest differs, or that stand on one side only.
QStringList differingTables(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after);

// Copies the files of a folder (not its subfolders) into `to`, made anew.
void copyFolderFiles(const QString &from, const QString &to);

} // namespace ad::testkit
