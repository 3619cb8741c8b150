#pragma once

#include "platform/db/database.h"

#include <QStringList>
#include <QVector>

namespace ad::import {

// What 批量导入 put into the chosen database.
struct TextTableResult {
    QString file;
    QString table;
    qint64 rows = 0;
};

// Imports text files into a database that holds the named import
// specification, each file into the table named by its file name up to the
// first dot (replaced when present). `header`: the first line holds field
// names. A file that cannot be imported ends the run with a DbError naming
// it; the files before it stay imported.
QVector<TextTableResult> textFilesToDatabase(db::Database &target, const QString &specName, bool header,
                                             const QStringList &files);

// 执行 of the text pre-processing: copies of the files without their first
// `lines` lines (and, with `standard`, with CRLF line ends) written into
// `targetFolder`, which must not be the files' own folder; the client files
// are only read. Returns the copies written; nothing when lines is 0 and
// standard is off.
QStringList stripLeadingLines(const QStringList &files, int lines, bool standard, const QString &targetFolder);

} // namespace ad::import
