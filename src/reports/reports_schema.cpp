#include "reports/reports_schema.h"

namespace ad::reports {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {
        // the reclassification maker's pairs, candidate balances and the
        // accounts under each pair
        db::declareTable("zcflk1", {"jkmbh:t", "jkmmc:t", "dkmbh:t", "dkmmc:t"}),
        db::declareTable("zcflk2", {"kmbh:t", "kmmc:t", "jf:r0", "df:r0", "yn:t", "bh:i", "bh1:i", "bh2:i"}),
        db::declareTable("zcflk3", {"jkmbh:t", "dkmbh:t", "bh:i"}),
        // The statement formula wizard's rows: terms, subtotals, totals and the check row.
        db::declareTable("zbbxdk1", {"bh1:i", "bh:i", "bh3:i", "lx:i", "xm:t", "kmbh:t", "adddel:t", "kmmc:t",
                                     "kmfx:t", "s1j:r", "s1d:r", "s2j:r", "s2d:r", "s1:r", "s2:r", "bh2:i"}),
        // The ledger columns the wizard's account list shows.
        db::declareTable("zbbxdk2", {"BH:i", "zdnamee:t", "zdnamec:t"}),
        // Scratch tables shared by name with the simple statements.
        db::declareTable("zbbxdk3", {"kmbh:t", "kmmc:t", "lx:t"}),
        db::declareTable("zbbxdk4", {"bh:i", "s1:r", "s2:r", "kmbh:t"}),
        db::declareTable("zbbxdk5", {"kmbh:t"}),
        // The statement checks' last results.
        db::declareTable("bbk1", {"kmbh:t", "kmmc:t", "ncjfye:r", "ncdfye:r", "jfljfse:r", "dfljfse:r", "qmjfye:r",
                                  "qmdfye:r"}),
        db::declareTable("LBBcheck", {"xm:t", "s1:r", "s2:r"}),
    };
}

void seedProjectTables(db::Database &project)
{
    if (!project.tableExists("zbbxdk2") || project.scalar("SELECT COUNT(*) FROM zbbxdk2").toLongLong() > 0)
        return;
    project.exec("INSERT INTO zbbxdk2 (BH, zdnamee, zdnamec) VALUES "
                 "(1, 'NCJFYE', '年初借方余额'), (2, 'NCDFYE', '年初贷方余额'), "
                 "(3, 'JFLJFSE', '借方累计'), (4, 'DFLJFSE', '贷方累计'), "
                 "(5, 'QMJFYE', '期末借方余额'), (6, 'QMDFYE', '期末贷方余额')");
}

} // namespace ad::reports
