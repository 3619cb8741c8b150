#include "install/content.h"

namespace ad::install {

// The tables the shipped content and the project registration use. The
// subsystems declare their own tables too; declaring a table twice with the
// same columns is harmless (ensureTable only adds what is missing).

static db::TableDecl paperBooks(bool withSet)
{
    QStringList c;
    if (withSet)
        c << "mbmc TEXT";
    c << "sjjdname TEXT" << "bookname TEXT" << "bookbh INTEGER DEFAULT 0" << "onlyone INTEGER DEFAULT 0"
      << "jdbh INTEGER DEFAULT 0";
    return {"zsjk1", c, {}};
}

static db::TableDecl paperSheets(bool withSet)
{
    QStringList c;
    if (withSet)
        c << "mbmc TEXT";
    c << "sjjdname TEXT" << "bookname TEXT" << "sheetname TEXT" << "sheetbh INTEGER DEFAULT 0" << "sheetlx TEXT"
      << "bookbh INTEGER DEFAULT 0" << "jdbh INTEGER DEFAULT 0" << "sy1 TEXT" << "sy2 TEXT";
    return {"zsjk2", c, {}};
}

static QStringList fieldRowColumns()
{
    return {"klx INTEGER",     "klxname TEXT",   "KBH INTEGER",       "knamec TEXT",    "knamee TEXT",
            "zdbh INTEGER",    "tzpz INTEGER",   "zdnamec TEXT",      "zdnamee TEXT",   "zdlxc TEXT",
            "zdlxint INTEGER", "showyn TEXT",    "showynwide INTEGER", "orderyn TEXT",  "orderynlen TEXT",
            "addline1 TEXT",   "addline2 TEXT",  "addline3 TEXT",     "textcolor1 TEXT", "textcolor2 TEXT",
            "textcolor3 TEXT"};
}

QVector<db::TableDecl> contentSystemTables()
{
    return {
        {"SJXMK",
         {"XMBH INTEGER", "XMMC TEXT", "XMND TEXT", "ND TEXT", "HY INTEGER DEFAULT 0", "HYNAME TEXT", "MBMC TEXT",
          "DGMB TEXT"},
         {}},
        {"hy", {"hy INTEGER", "HYNAME TEXT"}, {}},
        // Standard charts by industry; HY is the industry's code in hy.
        {"KMSYS", {"HY INTEGER", "KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"},
         {"CREATE INDEX IF NOT EXISTS KMSYS_HY_KMBH ON KMSYS (HY, KMBH)"}},
        {"MBXMK", {"MBMC TEXT", "BH INTEGER DEFAULT 0"}, {}},
        paperBooks(true),
        paperSheets(true),
        {"zsjk1temp", {"sjjdname TEXT", "bookname TEXT", "sheetname TEXT"}, {}},
        {"zsjk2temp", {"sjjdname TEXT", "bookname TEXT", "sheetname TEXT"}, {}},
    };
}

QVector<db::TableDecl> contentProjectTables()
{
    return {
        paperBooks(false),
        paperSheets(false),
        {"zsjjdk1", {"sjjdname TEXT", "jdbh INTEGER DEFAULT 0"}, {}},
        {"zfind1v2", {"bh INTEGER", "knamec TEXT", "knamee TEXT", "klx INTEGER", "klxname TEXT"}, {}},
        {"zfind2v2", fieldRowColumns(), {}},
        {"zfind6", fieldRowColumns(), {}},
    };
}

} // namespace ad::install
