#include "books/books_schema.h"

namespace ad::books {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {};
}

} // namespace ad::books
