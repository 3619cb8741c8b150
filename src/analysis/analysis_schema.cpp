#include "analysis/analysis_schema.h"

namespace ad::analysis {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::analysis
