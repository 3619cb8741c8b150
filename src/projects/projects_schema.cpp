#include "projects/projects_schema.h"

namespace ad::projects {

QVector<db::TableDecl> systemTables()
{
    using db::declareTable;
    return {
        // the project register: one row per client and audit period
        declareTable("SJXMK", {"XMBH:i", "XMMC:t", "XMND:t", "ND:t", "HY:i", "HYNAME:t", "MBMC:t", "DGMB:t"},
                     {"CREATE INDEX IF NOT EXISTS SJXMK_XMMC_ND ON SJXMK (XMMC, ND)"}),
        // industries (accounting systems)
        declareTable("hy", {"hy:i", "HYNAME:t"}),
        // anchors of the audit tips (a1) and audit laws (a2) reference pages
        declareTable("xtemp", {"a1:t", "a2:t"}),
        // standard charts of accounts by industry (HY = the industry's hy)
        declareTable("KMSYS", {"HY:i", "KMBH:t", "KMMC:t", "KMFX:t", "KMLX:t"},
                     {"CREATE INDEX IF NOT EXISTS KMSYS_HY_KMBH ON KMSYS (HY, KMBH)"}),
    };
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    return {
        // basic facts of the project, one row per item
        declareTable("zsjxmjb1", {"xm:t", "bh:i", "sm:t"}),
        // entries of the verification tables, keyed by phase, book and sheet ("@" for a book)
        declareTable("zhtml12", {"sjjd:t", "sjx:t", "sjxx:t"}),
        declareTable("zhtml13", {"sjjd:t", "sjx:t", "sjxx:t"}),
    };
}

} // namespace ad::projects
