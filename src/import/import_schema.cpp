#include "import/import_schema.h"
#include "import/template_tables.h"

namespace ad::import {

QVector<db::TableDecl> systemTables()
{
    using db::declareTable;
    QVector<db::TableDecl> all{
        // conversion templates and their data sources
        declareTable("MBXMK", {"MBMC:t", "BH:i", "MBHYNAME:t", "MBHY:t", "SM:t"}),
        declareTable("SJLY", {"MBBH:i", "MBMC:t", "TYPE:t", "PATH:t", "CONSTR:t", "YH:t", "KL:t", "ZHLX:t", "PART:t",
                              "CLYN:t"}),
        // target structure: table rows (XZBH empty) and field rows
        declareTable("SJMB", {"MBBH:i", "MBMC:t", "XKBH:i", "XKMC:t", "XKZC:t", "ZHYN:t", "XZBH:i", "XZMC:t",
                              "XZZC:t", "XZLX:i", "XZLZ:t", "XZLE:t", "XZCD:i", "XZSY:t", "XZYN:t", "XZBS:t"},
                     {"CREATE INDEX IF NOT EXISTS SJMB_MBMC ON SJMB (MBMC, XKZC)"}),
        // client tables, value items, conditions, date layouts, chained tables
        declareTable("SJZK", {"MBMC:t", "XKZC:t", "KKMC:t", "ID0:i", "ID1:i", "MAXREC:i"}),
        declareTable("SJDY", {"MBMC:t", "XKZC:t", "XZZC:t", "ID2:i", "ANDOR:t", "KKMC:t", "KZMC:t", "ID1:i", "ID3:i",
                              "ID4:i", "TJ:i", "NOWREC:i"},
                     {"CREATE INDEX IF NOT EXISTS SJDY_MBMC ON SJDY (MBMC, XKZC, XZZC)"}),
        declareTable("SJTJ", {"MBMC:t", "XKZC:t", "XZZC:t", "ZDZC:t", "TJID:i", "ANDOR:t", "TJ1:t", "KKMC1:t",
                              "KZMC1:t", "TJ:t", "TJ2:t", "KKMC2:t", "KZMC2:t", "ID1:i"}),
        declareTable("SJCS", {"MBMC:t", "XKZC:t", "RQ:t", "RQF:t"}),
        declareTable("SJCL", {"MBMC:t", "KKMC:t", "CLMC:t"}),
        // external programs of a template
        declareTable("sjexe", {"bh:i", "exep:t", "mbmc:t", "mbrun:t"}),
        // clean-up SQL steps and their composition
        declareTable("SJUPSQL", {"XH:i", "BH:i", "MBMC:t", "WFKC:t", "WFZDC:t", "SQLSEN:t", "TRYRES:t", "runyn:t"}),
        declareTable("SJUP", {"XH:i", "BH:i", "BH1:i", "MBMC:t", "WFKC:t", "WFKZDC:t", "WFKE:t", "WFKZDE:t",
                              "ADDMIN:t", "DFKC:t", "DFKZDC:t", "DFKE:t", "DFKZDE:t"}),
        declareTable("SJUPTJ", {"BH:i", "TJANDOR:t", "TJ1:t", "TJ:t", "TJ2:t", "TJBH:i", "MBMC:t", "XKMC:t", "XZMC:t",
                                "XZBH:i"}),
        // txt templates of the Access-2000 text import, their specifications and files
        declareTable("zwb2000inputk3", {"mbmc:t"}),
        declareTable("zwb2000inputk2", {"mbmc:t", "bh:i", "drgg:t"}),
        declareTable("zwb2000inputk1", {"mbmc:t", "drgg:t", "bh:i", "wbname:t"}),
    };
    all << conversionTemplateTables();
    return all;
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    return {
        // the target list of the current conversion run
        declareTable("SJK", {"BH:i", "TE:t", "TC:t", "YN:t", "JG:t"}),
    };
}

} // namespace ad::import
