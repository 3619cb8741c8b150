#pragma once
// Test support: the system tables the import code reads, as small as the
// tests need them. The real declarations belong to the system schema.

#include "platform/db/database.h"

namespace ad::import::test_support {

inline void createImportTables(db::Database &db)
{
    db.exec("CREATE TABLE IF NOT EXISTS SJLY (MBBH INTEGER, MBMC TEXT, TYPE TEXT, PATH TEXT, CONSTR TEXT, YH TEXT, KL TEXT,"
            " ZHLX TEXT, PART TEXT, CLYN TEXT);"
            "CREATE TABLE IF NOT EXISTS sjexe (bh INTEGER, exep TEXT, mbmc TEXT, mbrun TEXT);"
            "CREATE TABLE IF NOT EXISTS zwbinputk2 (mbmc TEXT, bh INTEGER, drgg TEXT);"
            "CREATE TABLE IF NOT EXISTS zwbinputk1 (mbmc TEXT, drgg TEXT, bh INTEGER, wbname TEXT);"
            "CREATE TABLE IF NOT EXISTS SJMB (MBMC TEXT, XKZC TEXT, XZZC TEXT);"
            "CREATE TABLE IF NOT EXISTS SJDY (MBMC TEXT, XKZC TEXT, XZZC TEXT, KKMC TEXT);"
            "CREATE TABLE IF NOT EXISTS SJTJ (MBMC TEXT, XKZC TEXT, ZDZC TEXT, ANDOR TEXT, TJ1 TEXT, TJ2 TEXT, TJ TEXT,"
            " KKMC1 TEXT, KKMC2 TEXT);"
            "CREATE TABLE IF NOT EXISTS SJZK (MBMC TEXT, XKZC TEXT, KKMC TEXT, ID1 INTEGER);"
            "CREATE TABLE IF NOT EXISTS SJZDN1 (XZZC TEXT, XKZC TEXT, KKMC TEXT);"
            "CREATE TABLE IF NOT EXISTS SJZDNTEMP (XZZC TEXT, XKZC TEXT, KKMC TEXT, KZMC TEXT);"
            "CREATE TABLE IF NOT EXISTS SJZDN2 (XZZC TEXT, XKZC TEXT);");
}

} // namespace ad::import::test_support
