#include "reports/reports_schema.h"

namespace ad::reports {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::reports
