/*
 * Supplies the table declarations that fetching needs: none for the system database, and for a
 * project database a list pairing each table name with its columns. A column is written as its
 * name, a colon and a one-letter suffix. Tables of the same shape share one column list, so an
 * edit to that list reaches each table built from it.
 */
#include "fetch/fetch_schema.h"

namespace ad::fetch {

QVector<db::TableDecl> systemTables()
{
    return {};
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    // Shared by ztzflk1 and ztzflk1cfl; a column added here appears in both declarations.
    const QStringList entryLines = {"kmbh:t", "kmmc:t", "dbt:t", "jf:r", "df:r", "bh:i"};
    // Sixteen columns for ztzflk2 and ztzflk2cfl. The link columns are spelled zlinkB and ZLINKS
    // here but zlinkb and zlinks in ztzflklink, so code comparing the names as strings has to
    // ignore case.
    const QStringList entries = {"zlinkB:t", "ZLINKS:t", "sjjd:t", "bookname:t", "sheetname:t", "kmbh:t",
                                 "kmmc:t",   "jf:r",     "df:r",   "dbt:t",      "sm:t",        "YN:t",
                                 "bh:i",     "bh1:i",    "bh2:i",  "bh3:i"};
    // Differs from entryLines in one column: kmfx stands where the entry lines have dbt.
    const QStringList totals = {"kmbh:t", "kmmc:t", "kmfx:t", "jf:r", "df:r", "bh:i"};
    const QStringList locations = {"sjjdname:t", "bookname:t", "sheetname:t", "bookbh:i", "sheetbh:i",
                                   "notebh:i",   "zrow:i",     "zcol:i",      "zfwrow:i", "zfwcol:i"};
    return {
        // work tables of the formula dialogs, read by the text builders
        declareTable("zgzdgqsset1", {"adddel:t", "kname:t", "knamee:t", "zdnamec:t", "bh:i", "bh1:i"}),
        declareTable("zgzdgqsset2", {"andor:t", "kh1:t", "zdnamec:t", "zdtj:t", "zdtjval:t", "kh2:t", "bh:i"}),
        declareTable("zgzdgqsset3", {"zdnamec:t", "bh:i"}),
        // adjusting and reclassifying entries, their totals and sources
        declareTable("ztzflk1", entryLines),
        declareTable("ztzflk1cfl", entryLines),
        declareTable("ztzflk2", entries),
        declareTable("ztzflk2cfl", entries),
        declareTable("ztzfl1", totals),
        declareTable("ztzfl1cfl", totals),
        declareTable("ztzflklink", {"lx:t", "yn:t", "zlinkb:t", "zlinks:t", "bh:i"}),
        // where report notes and audit issues were made
        declareTable("zbbfzk1", locations),
        declareTable("zsjwtk1", locations),
        // first-level index: entries, first-level entries, exclusions, the lists
        declareTable("zsjsyk1", {"sjjdname:t", "bookname:t", "sjjdbh:i"}),
        declareTable("zsjsyk2", {"sjjdname:t", "bookname:t", "sjjdnamebookname:t"}),
        declareTable("zSJsyk3", {"sjjdnamebookname:t"}),
        declareTable("zsjsyhk1", {"sjjdname:t", "bookname:t", "bh:i"}),
        declareTable("zsjsyhk2", {"sjjdname:t", "bookname:t", "sjjdnamebookname:t"}),
        declareTable("zsjsyhk3", {"sjjdname:t", "bookname:t", "sjjdnamebookname:t"}),
    };
}

} // namespace ad::fetch
