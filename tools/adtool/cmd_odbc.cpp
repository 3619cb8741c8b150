// adtool odbc: the drivers and data sources of the ODBC set-up (设置驱动).
#include "command.h"

#include "import/odbc_setup.h"

AD_COMMAND("odbc", "drivers | driver 名称 驱动库 | dsn 名称 --driver 驱动 --file 数据库文件 | list",
           "登记 ODBC 驱动和数据源（写入本程序配置目录的 odbcinst.ini / odbc.ini，与“设置驱动”相同）",
           [](adtool::Context &c) {
               using namespace ad::import;
               QStringList args = c.args;
               if (args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少子命令")};
               const QString sub = args.takeFirst();
               try {
                   if (sub == "drivers" && args.isEmpty()) {
                       for (const auto &d : odbc_setup::drivers())
                           c.out << d.name << "\t" << d.library << "\t"
                                 << (d.ours ? QStringLiteral("本程序") : QStringLiteral("系统")) << "\n";
                   } else if (sub == "driver" && args.size() == 2) {
                       odbc_setup::registerDriver(args[0], args[1]);
                       c.out << QStringLiteral("驱动已登记：") << args[0] << "\n";
                   } else if (sub == "dsn" && !args.isEmpty()) {
                       const QString name = args.takeFirst();
                       const QString driver = adtool::takeOption(args, "--driver");
                       const QString file = adtool::takeOption(args, "--file");
                       if (driver.isEmpty() || file.isEmpty() || !args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("dsn 需要 --driver 与 --file")};
                       odbc_setup::registerDataSource(name, driver, file);
                       c.out << QStringLiteral("数据源已登记：") << name << "\n";
                   } else if (sub == "list" && args.isEmpty()) {
                       for (const auto &s : odbc_setup::dataSources())
                           c.out << s.name << "\t" << s.driver << "\t" << s.database << "\n";
                   } else {
                       throw adtool::UsageError{QStringLiteral("未知的子命令或参数：") + sub};
                   }
               } catch (const OdbcSetupError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               return 0;
           });
