#pragma once
// Test support: a system database with the tables the import code reads.

#include "import/import_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"

namespace ad::import::test_support {

inline void createImportTables(db::Database &db)
{
    db::ensureTables(db, systemTables());
    // Written by the text-import definition dialog.
    db.exec("CREATE TABLE IF NOT EXISTS zwbinputk2 (mbmc TEXT, bh INTEGER, drgg TEXT);"
            "CREATE TABLE IF NOT EXISTS zwbinputk1 (mbmc TEXT, drgg TEXT, bh INTEGER, wbname TEXT);");
}

} // namespace ad::import::test_support
