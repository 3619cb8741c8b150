#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace ad::import {

// A batch import that cannot start; the message is for the user.
class BatchImportError : public std::runtime_error {
public:
    explicit BatchImportError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Copies every text (*.TXT, laid out by the folder's schema.ini) or dBASE
// (*.DBF) file of a folder into the project database, one table per file
// (DRTXT<NAME> / DR<NAME>), and registers each as a converted table (kind 0)
// in the query dictionary. Each file arrives whole or not at all; a file
// that cannot be read is reported and the others still arrive.
class BatchImporter {
public:
    enum class Kind { Text, Dbase };
    struct FileResult {
        QString file;
        QString table;    // empty when skipped
        qint64 rows = 0;
        int bh = 0;       // dictionary number
        QString skipped;  // why the file was not imported
        // Amounts that could not be read as numbers (left empty), by field:
        // "字段“JE”有2个值无法读取为数值，未转入：第3行“(500.00)”…".
        QStringList unreadable;
    };

    BatchImporter(db::Database &project, Kind kind, const QString &folder);

    // The files that a run imports, in list order.
    QStringList files() const;
    // Throws BatchImportError before changing anything (no schema.ini).
    QVector<FileResult> run(const std::function<void(int percent)> &progress = {});
    int skippedCount() const { return m_skipped; }

    // "DRTXTAB" for ab.txt, "DRKMK" for kmk.dbf.
    static QString tableName(Kind kind, const QString &file);

private:
    qint64 importFile(const QString &file, const QString &name, int bh, QStringList &unreadable);

    db::Database &m_project;
    Kind m_kind;
    QString m_folder;
    int m_skipped = 0;
};

} // namespace ad::import
