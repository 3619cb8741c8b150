#include "import/import_schema.h"
#include "import/template_tables.h"

namespace ad::import {

QVector<db::TableDecl> systemTables()
{
    QVector<db::TableDecl> all;
    all << conversionTemplateTables();
    return all;
}

QVector<db::TableDecl> projectTables()
{
    QVector<db::TableDecl> all;
    all << conversionProjectTables();
    return all;
}

} // namespace ad::import
