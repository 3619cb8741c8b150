#include "fetch/fetch_schema.h"

namespace ad::fetch {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::fetch
