// adtool source: lists and dumps client data sources through the same
// readers the import uses.
#include "command.h"
#include "platform/sources/data_source.h"

namespace {

using namespace ad::sources;

// Tabs, line breaks and backslashes inside a value are escaped so that one
// record stays one line.
QString escaped(QString s)
{
    // Backslashes must be doubled first. If they came last, the backslash just written for a tab
    // would be doubled too, and a reader could not tell a tab from a backslash followed by the
    // letter t.
    s.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return s;
}

// Strips --user= from wherever it stands, then reads the type and the path as the first two
// arguments left. The list is changed for the caller as well.
std::unique_ptr<DataSource> openFromArgs(adtool::Context &c, QStringList &args)
{
    Login login;
    for (int i = 0; i < args.size();) {
        // takeAt moves the next argument into position i, so i advances only when nothing was
        // taken. The 7 is the length of "--user=".
        if (args[i].startsWith("--user=")) {
            login.user = args.takeAt(i).mid(7);
        } else {
            ++i;
        }
    }
    // The password never appears on the command line (it would show in ps).
    login.password = qEnvironmentVariable("AD_SOURCE_PASSWORD");
    if (args.size() < 2)
        throw adtool::UsageError{QStringLiteral("缺少类型或路径")};
    const auto kind = kindFromName(args[0]);
    if (!kind)
        throw adtool::UsageError{QStringLiteral("未知的数据源类型：%1（access、dbase、paradox、folder、text、odbc）").arg(args[0])};
    return openSource(*kind, args[1], login);
}

} // namespace

// Lists tables, describes columns or dumps a table as text with tabs between the fields. The
// action and --non-empty are removed first, because the remaining arguments are read by position.
AD_COMMAND("source",
           "list 类型 路径 [--non-empty] | columns 类型 路径 表 | dump 类型 路径 表  [--user=用户]（口令取自环境变量 AD_SOURCE_PASSWORD）",
           "列出客户数据源的表、字段，或以制表符分隔输出一张表（类型：access dbase paradox folder text odbc）",
           [](adtool::Context &c) {
               QStringList args = c.args;
               if (args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少操作：list、columns 或 dump")};
               const QString op = args.takeFirst();
               const bool nonEmpty = args.removeAll("--non-empty") > 0;
               if (op == "list") {
                   auto src = openFromArgs(c, args);
                   for (const QString &t : nonEmpty ? src->nonEmptyTables() : src->tables())
                       c.out << t << "\n";
                   const QStringList left = src->leftOut();
                   for (const QString &why : left)
                       c.err << QStringLiteral("未列出：") << why << "\n";
                   // Tables that were left out are named on the error stream and turn the exit
                   // code to 1, even though the list itself has been printed. A script can thus
                   // notice an incomplete list.
                   return left.isEmpty() ? 0 : 1;
               }
               if (op != "columns" && op != "dump")
                   throw adtool::UsageError{QStringLiteral("未知操作：%1").arg(op)};
               if (args.size() < 3)
                   throw adtool::UsageError{QStringLiteral("缺少表名")};
               // After the action come type, path and table, so the table is at index 2. It is
               // taken before openFromArgs strips --user=, so that option has to follow the table,
               // as the usage text shows.
               const QString table = args.takeAt(2);
               auto src = openFromArgs(c, args);
               if (op == "columns") {
                   for (const Column &col : src->columns(table))
                       c.out << col.name << "\t" << col.nativeType << "\t" << col.size << "\t" << col.decimals << "\n";
                   return 0;
               }
               QStringList header;
               // The column names are escaped like the values, so the header also stays one line
               // with one field per column.
               for (const Column &col : src->columns(table))
                   header << escaped(col.name);
               c.out << header.join('\t') << "\n";
               auto cursor = src->open(table);
               QStringList cells;
               // Each record is written as soon as it is read, so the loop holds just one row of
               // text at a time, however long the table is.
               while (cursor->next()) {
                   cells.clear();
                   for (int i = 0; i < cursor->columnCount(); ++i)
                       cells << escaped(displayText(cursor->value(i)));
                   c.out << cells.join('\t') << "\n";
               }
               return 0;
           });
