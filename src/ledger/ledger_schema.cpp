#include "ledger/ledger_schema.h"

namespace ad::ledger {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::ledger
