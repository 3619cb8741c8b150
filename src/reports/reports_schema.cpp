#include "reports/reports_schema.h"

namespace ad::reports {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    return {
        // the reclassification maker's pairs, candidate balances and the
        // accounts under each pair
        declareTable("zcflk1", {"jkmbh:t", "jkmmc:t", "dkmbh:t", "dkmmc:t"}),
        declareTable("zcflk2", {"kmbh:t", "kmmc:t", "jf:r0", "df:r0", "yn:t", "bh:i", "bh1:i", "bh2:i"}),
        declareTable("zcflk3", {"jkmbh:t", "dkmbh:t", "bh:i"}),
    };
}

} // namespace ad::reports
