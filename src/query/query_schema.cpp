#include "query/query_schema.h"

#include "query/method_library.h"

namespace ad::query {

namespace {

// Field dictionary columns, shared by zfind2v2 and its shipped templates zfind6.
const QStringList kFieldColumns = {"klx:i",        "knamec:t",     "knamee:t",   "zdbh:i",     "zdnamec:t",
                                   "zdnamee:t",    "zdlxc:t",      "zdlxint:i",  "showyn:t",   "orderyn:t",
                                   "orderynlen:t", "showynwide:i", "addline1:t", "tzpz:i",     "KBH:i",
                                   "addline2:t",   "addline3:t",   "textcolor1:t", "textcolor2:t", "textcolor3:t"};
const QStringList kConditionColumns = {"knamec:t", "klx:i",   "bh:i",      "andor:t",   "kh1:t",  "kh2:t",
                                       "zdnamec:t", "zdtj:t", "zdtjvalue:t", "zdnamee:t", "zdlx:i", "knamee:t"};

} // namespace

QVector<db::TableDecl> systemTables()
{
    return methodLibraryTables();
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    return {
        // the query dictionary: tables, fields, saved conditions
        declareTable("zfind1v2", {"bh:i", "knamec:t", "knamee:t", "klx:i", "klxname:t"},
                     {"CREATE INDEX IF NOT EXISTS zfind1v2_klx ON zfind1v2 (klx, knamec)"}),
        declareTable("zfind2v2", kFieldColumns,
                     {"CREATE INDEX IF NOT EXISTS zfind2v2_knamee ON zfind2v2 (knamee, zdnamee, klx)"}),
        declareTable("zfind3v2", kConditionColumns),
        declareTable("zfind3v2ls1", kConditionColumns),
        // work tables of the WHERE builder and of same-voucher mode
        declareTable("zfind3v2ls2", kConditionColumns),
        declareTable("zfind7v2", kConditionColumns),
        declareTable("zfind3ls", {"bh:i"}),
        declareTable("zfind9", {"pzbh:t", "pzlx:t", "pzrq:t", "yn:i"}),
        declareTable("zfind91", {"pzbh:t", "pzlx:t", "pzrq:t", "yn:i"}),
        declareTable("zfind6", kFieldColumns),
        // the project's own conditions while an audit-method run replaces them
        declareTable("zfind3v2sjffk", kConditionColumns),
    };
}

} // namespace ad::query
