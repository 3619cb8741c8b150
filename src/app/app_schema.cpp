#include "app/app_schema.h"

namespace ad::app {

QVector<db::TableDecl> systemTables()
{
    using db::declareTable;
    return {
        // personnel list of the password dialog
        declareTable("zpassword", {"name:t", "mm:t", "bh:i"}),
    };
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::app
