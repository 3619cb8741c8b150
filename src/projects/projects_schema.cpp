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
        declareTable("zhtml12", {"sjjd:t", "sjx:t", "sjxx:t", "ID:t", "VAL:t"},
                     {"CREATE INDEX IF NOT EXISTS zhtml12_key ON zhtml12 (sjjd, sjx, sjxx)"}),
        declareTable("zhtml13", {"sjjd:t", "sjx:t", "sjxx:t", "ID:t", "VAL:t", "VAL1:r", "lx:i", "lx1:i"},
                     {"CREATE INDEX IF NOT EXISTS zhtml13_key ON zhtml13 (sjjd, sjx, sjxx)"}),
        // the verification page: its stored elements, the item lists, the
        // pieces of its static copy
        declareTable("zhtml10", {"id:t", "lx:i", "bh:i"}),
        declareTable("zhtml15", {"lx:i", "bt:t", "bh:i"}),
        declareTable("zhtml16", {"id:t", "lx:i", "body:t", "bh:i"}),
        // the summary: sums, the pieces of its pages, the multi-project
        // inputs, sums and layout, and a scratch table of counts
        declareTable("zhtml21", {"val:t", "val1:r"}),
        declareTable("zhtml51", {"bh:i", "bt:t"}),
        declareTable("zhtml31", {"bh:i", "lx:i", "id:t", "val:r"}),
        declareTable("zhtml32", {"id:t", "val:r"}),
        declareTable("zhtml33", {"lx:i", "id:t", "bh:i"}),
        declareTable("zhtmltemp", {"lx:i", "bh:i"}),
    };
}

} // namespace ad::projects
