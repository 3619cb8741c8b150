#include "command.h"
#include "platform/db/sql_script.h"
#include "platform/db/alias_engine.h"

#include <QFileInfo>

AD_COMMAND("sql", "数据库文件 语句…",
           "用 Jet SQL 对数据库执行语句，查询结果以制表符分隔输出（首行为列名）",
           [](adtool::Context &c) {
               if (c.args.size() < 2)
                   throw adtool::UsageError{QStringLiteral("需要数据库文件和至少一条语句")};
               const QString path = QFileInfo(c.args[0]).absoluteFilePath();
               auto db = ad::db::Database::open(ad::db::resolvePathIgnoringCase(path),
                                                ad::db::Database::Mode::Create);
               ad::db::jet::Context ctx;
               ctx.dataFolder = QFileInfo(path).absolutePath();
               // the system database beside the file, else the installation's
               if (!QFileInfo::exists(ctx.dataFolder + "/mhsys.db") && !c.home.isEmpty())
                   ctx.systemDatabase = c.home + "DATA/mhsys.db";
               ad::db::jet::runScript(*db, c.args.mid(1), c.out, ctx);
               return 0;
           });
