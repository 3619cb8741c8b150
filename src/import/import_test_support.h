#pragma once
// Test support: a system database with the tables the import code reads.

#include "import/import_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "platform/sys/encoding.h"

#include <QFile>

namespace ad::import::test_support {

inline void createImportTables(db::Database &db)
{
    db::ensureTables(db, systemTables());
    // Written by the text-import definition dialog.
    db.exec("CREATE TABLE IF NOT EXISTS zwbinputk2 (mbmc TEXT, bh INTEGER, drgg TEXT);"
            "CREATE TABLE IF NOT EXISTS zwbinputk1 (mbmc TEXT, drgg TEXT, bh INTEGER, wbname TEXT);");
}

// Client text files are GB18030.
inline bool writeGb18030(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(sys::toGb18030(text)) >= 0;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ad::import::test_support
