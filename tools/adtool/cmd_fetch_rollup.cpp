/*
 * Rolls the adjusting and reclassifying entries of a project up into totals and prints the results
 * as tab-separated tables. The tables needed are checked first, then the roll-up runs if the
 * entries changed, and three queries are printed through one shared routine, whether or not it
 * ran.
 */
#include "command.h"
#include "ledger/derived_tables.h"
#include "app/books_generation.h"

#include "platform/db/database.h"
#include "reports/rollup.h"

namespace {

using adtool::UsageError;
using namespace ad;

// Prints a title, the column names taken from the statement itself, and the rows, so a query can
// change its columns without any change here.
void printTable(adtool::Context &c, db::Database &db, const QString &title, const QString &sql)
{
    c.out << title << "\n";
    auto st = db.prepare(sql);
    QStringList head;
    for (int i = 0; i < st.columnCount(); ++i)
        head << st.columnName(i);
    c.out << head.join(u'\t') << "\n";
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << adtool::tsvCell(st.value(i));
        c.out << cells.join(u'\t') << "\n";
    }
}

// Rolls the adjusting and reclassifying entries up (when they changed) and
// prints the totals and the adjusted columns of the entered trial balance.
int rollup(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const bool all = args.removeAll("--all") > 0;
    if (key.isEmpty())
        throw UsageError{QStringLiteral("需要 --project")};
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    auto project = db::Database::open(adtool::projectDatabasePath(c, key));
    // Each table is tested by name so that the usage error can say which one is missing, before
    // the roll-up writes anything.
    for (const char *table : {"FLZLR", "ztzflk3", "ztzflk2", "ztzflk2cfl", "kmcd"})
        if (!project->tableExists(table))
            throw UsageError{QStringLiteral("项目%1还没有录入试算平衡表或调整分录表（缺少%2）").arg(key, table)};
    // The roll-up writes into the entered trial balance and prints it.
    ledger::readTable(*project, QStringLiteral("FLZLR"));

    // False means that nothing had changed and the stored totals still hold; it is not a failure,
    // and the tables follow either way.
    const bool ran = reports::zssphbinsertcol(*project);
    c.out << (ran ? QStringLiteral("已汇总调整分录和重分类分录") : QStringLiteral("调整分录没有变动，汇总结果仍是最新的"))
          << "\n";
    const QString totals = " ORDER BY kmbh, rowid";
    printTable(c, *project, QStringLiteral("调整分录汇总（ztzfl1）"),
               "SELECT kmbh, kmmc, kmfx, jf, df, bh FROM ztzfl1" + totals);
    printTable(c, *project, QStringLiteral("重分类分录汇总（ztzfl1cfl）"),
               "SELECT kmbh, kmmc, kmfx, jf, df, bh FROM ztzfl1cfl" + totals);
    // Without --all only accounts with a non-zero adjustment are listed: a row with TJF 500 and
    // zeros elsewhere is shown, one with four zeros is not. NULL <> 0 is not true in SQL, so NULL
    // columns do not bring a row in.
    printTable(c, *project,
               all ? QStringLiteral("录入试算平衡表的审定列（FLZLR）")
                   : QStringLiteral("录入试算平衡表中有调整的科目（FLZLR）"),
               ad::app::ledgerSql(*project, "SELECT kmbh, kmmc, kmfx, qmjfye, qmdfye, TJF, TDF, CJF, CDF, sds, sdslj FROM {FLZLR}") +
                   QString(all ? "" : " WHERE TJF <> 0 OR TDF <> 0 OR CJF <> 0 OR CDF <> 0") + " ORDER BY kmbh");
    return 0;
}

} // namespace

AD_SUBCOMMAND("fetch", "rollup", "--project 项目 [--all]", rollup);
