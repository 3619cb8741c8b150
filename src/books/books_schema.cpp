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
        // Work and result tables of the ledger review.
        db::declareTable("zflzsck1", {"yf:t", "jf:r", "df:r", "ljf:r", "ldf:r"}),
        db::declareTable("zflzsck2", {"kmbh:t", "yf:t", "jf:r", "df:r"}),
        db::declareTable("zflzsck3", {"kmbh:t", "yf:t", "jf:r", "df:r"}),
        db::declareTable("zflzsck4", {"kmbh:t", "yf:t"}),
        db::declareTable("zflzsck5", {"YN:t", "lx:t", "KMBH:t", "KMMC:t", "YF:t", "JF:r", "DF:r"}),
        db::declareTable("zflzsck6", {"pzrq:t", "pzbh:t", "pzlx:t", "jf:r", "df:r"}),
        db::declareTable("zflzsck7", {"kmbh:t", "kmmc:t", "pzrq:t", "pzlx:t", "pzbh:t", "jf:r", "df:r", "zy:t"}),
        // Accounts that have a multi-column ledger.
        db::declareTable("DLZTABLE", {"KMBH:t", "KMMC:t"}),
    };
}

} // namespace ad::books
