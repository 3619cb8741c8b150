#include "query/query_schema.h"

namespace ad::query {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::query
