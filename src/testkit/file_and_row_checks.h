#pragma once

#include "platform/db/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ad::testkit {

// The rows of a query as texts "a:b:c", to compare a table with what a test expects.
QStringList rowTexts(db::Database &db, const QString &sql, const QVariantList &params = {});
// SHA-1 of a file's bytes; empty when it cannot be read.
QByteArray fileDigest(const QString &path);
// Every file and folder under a folder, hidden ones, FIFOs, devices and
// links too, by its path inside it ("a", "a/b.txt"): what a refused
// command must leave as it was.
QStringList folderTree(const QString &folder);

} // namespace ad::testkit
