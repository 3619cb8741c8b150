/*
 * Resolves a list of query tables in one audit project and hands them to query::saveQueryTables to
 * be copied into another. Options are taken out of a copy of the argument list, so anything left
 * over is refused. Each 类别-表名 item is then turned into a category number and a table name with the
 * help of the source project's dictionary. Mistakes in the arguments throw UsageError before the
 * copy starts, while a database error during the copy returns 1.
 */
#include "command.h"

#include "platform/db/database.h"
#include "query/condition_list.h"
#include "query/query_save.h"

AD_COMMAND("query-save",
           "--project 项目 --to 项目2 --tables 类别-表名,… [--by-conditions] [--replace]",
           "把查询表连同查询字典另存入另一审计项目（同“另存入其它审计项目”）：--by-conditions 只存按其查询条件"
           "选出的记录，--replace 先清空目标项目中的同名表；全部在一个事务中，出错时目标项目不变",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString to = adtool::takeOption(args, "--to");
               const QString list = adtool::takeOption(args, "--tables");
               query::QuerySaveOptions options;
               options.byConditions = args.removeAll("--by-conditions") > 0;
               options.replace = args.removeAll("--replace") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty() || to.isEmpty() || list.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --project、--to 和 --tables")};
               if (to == key)
                   throw adtool::UsageError{QStringLiteral("不能另存入当前项目本身")};
               const QString destination = adtool::projectDatabasePath(c, to);
               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               QVector<QPair<int, QString>> tables;
               for (const QString &item : list.split(',', Qt::SkipEmptyParts)) {
                   const int dash = item.indexOf('-');
                   // Only the first dash divides, so "甲-乙-1" gives category 甲 and table 乙-1. An
                   // item without a dash skips the lookup.
                   const int klx = dash < 0 ? 0 : query::zfindklx(*project, item.left(dash));
                   // A klx of 0 is ambiguous: it may be a real category or a name that was not
                   // found. The count in zfind1v2 settles which, and only the second is refused.
                   if (dash < 0 || klx == 0 && project->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 0 AND "
                                                               "klxname = ?1",
                                                               {item.left(dash)})
                                                       .toLongLong() == 0)
                       throw adtool::UsageError{QStringLiteral("表应写成“类别-表名”：") + item};
                   tables.append({klx, item.mid(dash + 1)});
               }
               // The source project is opened before this block, so the message that the target is
               // unchanged is printed for errors of the save itself and not for a failed open.
               try {
                   const int copied = query::saveQueryTables(*project, destination, tables, options);
                   c.out << QStringLiteral("已另存 %1 张表").arg(copied) << "\n";
               } catch (const db::DbError &e) {
                   c.err << e.message() << "\n" << QStringLiteral("目标项目未作改动") << "\n";
                   return 1;
               }
               return 0;
           });
