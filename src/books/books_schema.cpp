#include "books/books_schema.h"

namespace ad::books {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    return {
        // Work table of the trial balance's month pivot, refilled per month.
        db::declareTable("flzshow2", {"kmbh:t", "f1:r", "f2:r", "f3:r", "f4:r"}),
    };
}

} // namespace ad::books
