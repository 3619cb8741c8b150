/*
 * Declares project tables as data: each entry holds a table name, its column definitions and any
 * extra SQL that belongs to the table. The list is built anew on each call and no database is
 * touched here; whoever receives the declarations has to apply them.
 */
#include "ledger/closing_tables.h"

namespace ad::ledger {

// Both journals, xjrjz and yhrjz, take their columns from this one list, so a change here alters
// both tables alike.
static QStringList journalColumns()
{
    // An insert that leaves out an amount stores 0, while an omitted text column becomes NULL.
    return {"zuseindex INTEGER", "PZRQ TEXT", "PZBH TEXT", "PZLX TEXT", "KMBH TEXT", "KMMC TEXT", "ZY TEXT",
            "JFJE REAL DEFAULT 0", "DFJE REAL DEFAULT 0", "dfkm TEXT", "ye REAL DEFAULT 0", "fx TEXT"};
}

QVector<db::TableDecl> closingTables()
{
    // An empty third member means the table has no extra SQL. Only FLZLR has some, an index on
    // kmbh, and IF NOT EXISTS lets that statement run again without an error.
    return {
        // Entered trial balance of the last month; TJF … sdslj belong to the
        // adjustments and are never written here.
        {"FLZLR",
         {"kmbh TEXT", "kmmc TEXT", "kmfx TEXT", "kmlx TEXT", "yf TEXT", "ncjfye REAL DEFAULT 0",
          "ncdfye REAL DEFAULT 0", "fselrj REAL DEFAULT 0", "fselrd REAL DEFAULT 0", "lrTJF REAL DEFAULT 0",
          "lrTDF REAL DEFAULT 0", "jffse REAL DEFAULT 0", "dffse REAL DEFAULT 0", "jfljfse REAL DEFAULT 0",
          "dfljfse REAL DEFAULT 0", "qcjfye REAL DEFAULT 0", "qcdfye REAL DEFAULT 0", "qmjfye REAL DEFAULT 0",
          "qmdfye REAL DEFAULT 0", "TJF REAL DEFAULT 0", "TDF REAL DEFAULT 0", "CJF REAL DEFAULT 0",
          "CDF REAL DEFAULT 0", "sds REAL DEFAULT 0", "sdslj REAL DEFAULT 0"},
         {"CREATE INDEX IF NOT EXISTS FLZLR_kmbh ON FLZLR (kmbh)"}},
        {"ztzfl1lrbb", {"kmbh TEXT", "kmmc TEXT", "jf REAL DEFAULT 0", "df REAL DEFAULT 0", "bh INTEGER"}, {}},
        {"ztzflk1lrbb", {"kmbh TEXT", "kmmc TEXT", "jf REAL DEFAULT 0", "df REAL DEFAULT 0", "bh INTEGER"}, {}},
        {"ztzflk2lrbb",
         {"sjjd TEXT", "kmbh TEXT", "kmmc TEXT", "jf REAL DEFAULT 0", "df REAL DEFAULT 0", "sm TEXT", "bh INTEGER",
          "bh1 INTEGER", "bh2 INTEGER", "bh3 INTEGER"},
         {}},
        {"ztzflk3", {"ztzflhz TEXT", "ztzflhzwork TEXT"}, {}},
        {"xjrjz", journalColumns(), {}},
        {"yhrjz", journalColumns(), {}},
        // Running-balance scratch of the multi-column ledger.
        {"zdlzsum",
         {"zauto INTEGER PRIMARY KEY AUTOINCREMENT", "zuseindex INTEGER", "pzrq TEXT", "pzbh TEXT", "pzlx TEXT",
          "jfje REAL DEFAULT 0", "dfje REAL DEFAULT 0", "ye REAL DEFAULT 0"},
         {}},
    };
}

} // namespace ad::ledger
