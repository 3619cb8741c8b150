#include "papers/papers_schema.h"

namespace ad::papers {

namespace {

// Books and sheets of the paper index; number columns default to 0.
const QStringList kBookColumns = {"sjjdname:t", "bookname:t", "bookbh:i0", "onlyone:i0", "jdbh:i0"};
const QStringList kSheetColumns = {"sjjdname:t", "bookname:t", "sheetname:t", "sheetbh:i0", "sheetlx:t",
                                   "bookbh:i0",  "jdbh:i0",     "sy1:t",       "sy2:t"};

} // namespace

QVector<db::TableDecl> systemTables()
{
    using db::declareTable;
    return {
        // the paper index of the template sets (template-set column mbmc)
        declareTable("zsjk1", QStringList{"mbmc:t"} + kBookColumns),
        declareTable("zsjk2", QStringList{"mbmc:t"} + kSheetColumns),
        // the paper selection of the registration dialog
        declareTable("zsjk1temp", {"sjjdname:t", "bookname:t"}),
        declareTable("zsjk2temp", {"sjjdname:t", "bookname:t", "sheetname:t"}),
        // the batch-print list, one for the installation
        declareTable("xpldy", {"wjmc:t", "swjmc:t", "wjlx:t", "bh:t"}),
        // word list of the paper address lookup
        declareTable("xtemp", {"a1:t"}),
    };
}

QVector<db::TableDecl> projectTables()
{
    using db::declareTable;
    return {
        declareTable("zsjjdk1", {"sjjdname:t", "jdbh:i0"}),
        declareTable("zsjk1", kBookColumns),
        declareTable("zsjk2", kSheetColumns),
    };
}

} // namespace ad::papers
