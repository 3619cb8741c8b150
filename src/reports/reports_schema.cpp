#include "reports/reports_schema.h"

namespace ad::reports {

namespace {

using db::declareTable;

// Fields of a simple-statement item row, in the order the system table of
// the templates repeats them.
QStringList simpleItemFields()
{
    return {"bname:i", "BLX:i", "bh:i", "bt:t", "gs1:t", "gs2:t", "adddel:t", "lx:i", "QSH:i",
            "cc1:t", "cc2:t", "cc3:t", "cc4:t", "cc5:t", "cc6:t", "cc7:t", "mbmc:t"};
}

// Fields of a simple-statement column row, likewise.
QStringList simpleColumnFields()
{
    return {"bname:i", "blx:i", "bh:i", "bt:t", "wide:i", "qslbh:t", "hzzdname:t",
            "lqsgs:t", "lqsgs1:t", "lqsgs2:t", "lqsgs3:t", "mbmc:t"};
}

} // namespace

QVector<db::TableDecl> systemTables()
{
    return {
        // simple-statement templates: the list, their items and their columns
        declareTable("zjsbbmbname", {"mbmc:t", "lx:i", "bh:i"}),
        declareTable("zjsbbSYS", simpleItemFields(),
                     {"CREATE INDEX IF NOT EXISTS zjsbbSYS_mbmc ON zjsbbSYS (mbmc)"}),
        declareTable("zjsbbSYSbt", simpleColumnFields(),
                     {"CREATE INDEX IF NOT EXISTS zjsbbSYSbt_mbmc ON zjsbbSYSbt (mbmc)"}),
    };
}

QVector<db::TableDecl> projectTables()
{
    return {
        // the simple statements: items, columns, the template's kind and
        // the values per month (balance sheet, income statement)
        declareTable("zjsbb1", simpleItemFields(),
                     {"CREATE INDEX IF NOT EXISTS zjsbb1_bname ON zjsbb1 (bname, BLX, bh)"}),
        declareTable("zjsbbbt1", simpleColumnFields()),
        declareTable("zjsbblx", {"mbmc:t", "lx:i"}),
        declareTable("zjsbb2", {"yf:t", "bh:i", "kmbh:t", "NCS:r0", "QMS:r0"},
                     {"CREATE INDEX IF NOT EXISTS zjsbb2_yf ON zjsbb2 (yf, bh)"}),
        declareTable("zjsbb3", {"yf:t", "bh:i", "kmbh:t", "BYS:r0", "LJS:r0"},
                     {"CREATE INDEX IF NOT EXISTS zjsbb3_yf ON zjsbb3 (yf, bh)"}),
        // scratch tables of the statement formula wizard and the simple
        // statements: level-1 accounts with a flag, and account codes
        declareTable("zbbxdk3", {"kmbh:t", "kmmc:t", "lx:t"}),
        declareTable("zbbxdk4", {"bh:i", "s1:r", "s2:r", "kmbh:t"}),
        // the reclassification maker's pairs, candidate balances and the
        // accounts under each pair
        db::declareTable("zcflk1", {"jkmbh:t", "jkmmc:t", "dkmbh:t", "dkmmc:t"}),
        db::declareTable("zcflk2", {"kmbh:t", "kmmc:t", "jf:r0", "df:r0", "yn:t", "bh:i", "bh1:i", "bh2:i"}),
        db::declareTable("zcflk3", {"jkmbh:t", "dkmbh:t", "bh:i"}),
        // the statement formula wizard's rows: terms, subtotals, totals and the check row.
        declareTable("zbbxdk1", {"bh1:i", "bh:i", "bh3:i", "lx:i", "xm:t", "kmbh:t", "adddel:t", "kmmc:t",
                                     "kmfx:t", "s1j:r", "s1d:r", "s2j:r", "s2d:r", "s1:r", "s2:r", "bh2:i"}),
        // the ledger columns the wizard's account list shows, and the first
        // characters of the chart's codes
        declareTable("zbbxdk2", {"BH:i", "zdnamee:t", "zdnamec:t"}),
        declareTable("zbbxdk5", {"kmbh:t"}),
        // the statement checks' last results
        declareTable("bbk1", {"kmbh:t", "kmmc:t", "ncjfye:r", "ncdfye:r", "jfljfse:r", "dfljfse:r", "qmjfye:r",
                                  "qmdfye:r"}),
        declareTable("LBBcheck", {"xm:t", "s1:r", "s2:r"}),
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
