#pragma once
// Test support: a system database with the tables the import code reads.

#include "import/import_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"
#include "platform/sys/encoding.h"

#include <QFile>
#include <QStringList>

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

// Every mapping and structure row of a template, one a line and sorted:
// saving rewrites rows, so their order is no part of a comparison.
inline QStringList templateRows(db::Database &system, const QString &name)
{
    QStringList out;
    for (const char *t : {"SJZK", "SJDY", "SJTJ", "SJCS", "SJZDCL", "SJCL", "SJMB"})
        for (const auto &r : system.rows(QStringLiteral("SELECT * FROM %1 WHERE MBMC = ?1").arg(t), {name})) {
            QStringList cells{QString::fromLatin1(t)};
            for (const auto &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join('|');
        }
    out.sort();
    return out;
}

} // namespace ad::import::test_support
