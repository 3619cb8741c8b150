/*
 * Runs the statements given on the command line against one database file and writes the results
 * to the standard output. The path is resolved without regard to case, and the file must exist
 * unless --create is given.
 */
#include "command.h"
#include "platform/db/sql_script.h"
#include "platform/db/alias_engine.h"

#include <QFileInfo>

AD_COMMAND("sql", "[--create] 数据库文件 语句…",
           "用 Jet SQL 对数据库执行语句，查询结果以制表符分隔输出（首行为列名）；--create 在文件不存在时新建空数据库",
           [](adtool::Context &c) {
               QStringList args = c.args;
               // --create counts only as the very first argument; anywhere later it would be read
               // as the file or as a statement.
               const bool create = !args.isEmpty() && args.first() == "--create";
               if (create)
                   args.removeFirst();
               if (args.size() < 2)
                   throw adtool::UsageError{QStringLiteral("需要数据库文件和至少一条语句")};
               const QString path = QFileInfo(args[0]).absoluteFilePath();
               const QString file = ad::db::resolvePathIgnoringCase(path);
               // A mistyped path must not leave an empty database behind.
               if (!create && !QFileInfo::exists(file)) {
                   c.err << QStringLiteral("数据库文件“%1”不存在；要新建空数据库请加 --create").arg(path) << "\n";
                   return 1;
               }
               if (create)
                   adtool::refuseOutputFile(file, QStringLiteral("数据库文件"));
               // Mode::Create is used for existing files too, so the existence test above is what
               // stops a mistyped path.
               auto db = ad::db::Database::open(file, ad::db::Database::Mode::Create);
               ad::db::jet::Context ctx;
               ctx.dataFolder = QFileInfo(path).absolutePath();
               // the system database beside the file, else the installation's
               if (!QFileInfo::exists(ctx.dataFolder + "/mhsys.db") && !c.home.isEmpty())
                   ctx.systemDatabase = c.home + "DATA/mhsys.db";
               ad::db::jet::runScript(*db, args.mid(1), c.out, ctx);
               return 0;
           });
