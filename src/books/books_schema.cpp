/*
 * Builds the table declarations as plain data: each function returns fresh values and touches no
 * database itself. The entry check and compare groups have their own functions, and the project
 * list is put together from them, so a table added to either group reaches that list too.
 */
#include "books/books_schema.h"

namespace ad::books {

db::TableDecl entryGroupTable()
{
    return db::declareTable("zsjpzkmerr", {"bfkmbh1:t", "bfkmbh:t", "bfkmmc:t", "dfkmmc:t", "dfkmbh:t"});
}

// The index on pzk1 is not unique, so rows repeating the same pzrq, pzbh and pzlx are accepted; IF
// NOT EXISTS lets its statement run again where the index already stands.
QVector<db::TableDecl> entryCheckTables()
{
    return {
        db::declareTable("pzk1", {"pzrq:t", "pzbh:t", "pzlx:t"},
                         {"CREATE INDEX IF NOT EXISTS pzk1_key ON pzk1 (pzrq, pzbh, pzlx)"}),
        // The ledger uses pzk2 as scratch with fewer of these columns.
        db::declareTable("pzk2", {"lx1:t", "pzk:i", "pzrq:t", "pzbh:t", "pzlx:t", "zy:t", "kmbh:t", "kmmc:t", "jfje:r",
                                  "dfje:r"}),
    };
}

QVector<db::TableDecl> compareTables()
{
    // Each list serves two tables, so a column changed here changes both and keeps their layouts
    // alike.
    const QStringList pairs{"bh:i", "zda:t", "zdb:t", "zdae:t", "zdbe:t"};
    const QStringList conditions{"bh:i", "andor:t", "kh1:t", "zdnamec:t", "zdtj:t", "zdtjvalue:t", "kh2:t"};
    return {
        db::declareTable("ztowsjk1", pairs),
        db::declareTable("ztowsjk2", pairs),
        db::declareTable("ztowsjk3", conditions),
        db::declareTable("ztowsjk4", conditions),
        db::declareTable("ztowsjk5", {"aklx:t", "aknamee:t", "bklx:t", "bknamee:t", "aklxknamee:t", "bklxknamee:t"}),
    };
}

QVector<db::TableDecl> systemTables()
{
    return {entryGroupTable()};
}

QVector<db::TableDecl> projectTables()
{
    // The type is spelled out because a bare braced list cannot be an operand of +. The result
    // keeps this order: 9 tables here, then 2 and 5 from the groups, 16 in all.
    return QVector<db::TableDecl>{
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
    } + entryCheckTables() + compareTables();
}

} // namespace ad::books
