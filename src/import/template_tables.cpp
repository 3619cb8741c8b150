#include "import/template_tables.h"

namespace ad::import {

QVector<db::TableDecl> conversionTemplateTables()
{
    const QStringList structure{"XKBH INTEGER", "XKMC TEXT", "XKZC TEXT", "XZBH INTEGER", "XZMC TEXT",
                                "XZZC TEXT",    "XZCD INTEGER", "XZLE TEXT", "XZLZ TEXT", "XZLX INTEGER",
                                "XZSY TEXT",    "XZBS TEXT"};
    return {
        {"MBXMK", {"BH INTEGER", "MBMC TEXT COLLATE NOCASE"}, {}},
        {"SJLY",
         {"MBBH INTEGER", "MBMC TEXT COLLATE NOCASE", "TYPE TEXT", "PATH TEXT", "CONSTR TEXT", "YH TEXT",
          "KL TEXT", "ZHLX TEXT", "PART TEXT", "CLYN TEXT"},
         {}},
        {"SJMB",
         QStringList{"MBBH INTEGER", "MBMC TEXT COLLATE NOCASE", "ZHYN TEXT", "XZYN TEXT"} + structure,
         {"CREATE INDEX IF NOT EXISTS SJMB_MBMC ON SJMB (MBMC)"}},
        {"SJSOUR", structure, {}},
        {"SJZK",
         {"MBMC TEXT COLLATE NOCASE", "XKZC TEXT COLLATE NOCASE", "KKMC TEXT", "ID0 INTEGER", "ID1 INTEGER",
          "MAXREC INTEGER"},
         {}},
        {"SJDY",
         {"MBMC TEXT COLLATE NOCASE", "XKZC TEXT COLLATE NOCASE", "XZZC TEXT COLLATE NOCASE", "ID2 INTEGER",
          "ANDOR TEXT", "KKMC TEXT", "KZMC TEXT", "ID1 INTEGER", "ID3 INTEGER", "ID4 INTEGER", "TJ TEXT",
          "NOWREC TEXT"},
         {"CREATE INDEX IF NOT EXISTS SJDY_MBMC ON SJDY (MBMC, XKZC)"}},
        {"SJTJ",
         {"MBMC TEXT COLLATE NOCASE", "XKZC TEXT COLLATE NOCASE", "XZZC TEXT COLLATE NOCASE",
          "ZDZC TEXT COLLATE NOCASE", "TJID INTEGER", "ID1 INTEGER", "ANDOR TEXT", "TJ1 TEXT", "TJ TEXT",
          "TJ2 TEXT", "KKMC1 TEXT", "KZMC1 TEXT", "KKMC2 TEXT", "KZMC2 TEXT"},
         {}},
        {"SJCS", {"MBMC TEXT COLLATE NOCASE", "XKZC TEXT COLLATE NOCASE", "RQ TEXT", "RQF TEXT"}, {}},
        {"SJZDCL",
         {"MBMC TEXT COLLATE NOCASE", "XKZC TEXT COLLATE NOCASE", "XZZC TEXT COLLATE NOCASE", "KKMC TEXT",
          "KZMC TEXT", "CLLX TEXT", "CLNR TEXT", "KZCD INTEGER", "KZLX TEXT"},
         {}},
        {"SJCL", {"MBMC TEXT COLLATE NOCASE", "KKMC TEXT COLLATE NOCASE", "CLMC TEXT"}, {}},
    };
}

QVector<db::TableDecl> conversionProjectTables()
{
    return {
        {"SJK", {"BH INTEGER", "TE TEXT", "TC TEXT", "YN TEXT", "JG TEXT"}, {}},
    };
}

} // namespace ad::import
