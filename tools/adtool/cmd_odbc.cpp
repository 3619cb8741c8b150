// adtool odbc: the drivers and data sources of the ODBC set-up (设置驱动).
#include "command.h"

#include "import/data_interface_form.h"
#include "import/odbc_setup.h"
#include "platform/db/database.h"
#include "platform/sources/odbc_source.h"

AD_COMMAND("odbc",
           "drivers | driver 名称 驱动库 | dsn 名称 --driver 驱动 --file 数据库文件 | list | use 名称 --template 模板",
           "登记 ODBC 驱动和数据源（写入本程序配置目录的 odbcinst.ini / odbc.ini，与“设置驱动”相同）；"
           "use 把会计流模板的数据源设为该 ODBC 数据源（与“数据接口”选定数据源类型相同）",
           [](adtool::Context &c) {
               using namespace ad::import;
               QStringList args = c.args;
               // Checked first because takeFirst needs a non-empty list.
               if (args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少子命令")};
               const QString sub = args.takeFirst();
               try {
                   // Each branch tests the number of arguments along with the name. A known
                   // subcommand with the wrong count, such as "drivers x", therefore matches
                   // nothing and ends in the last else, which reports it as unknown.
                   if (sub == "drivers" && args.isEmpty()) {
                       for (const auto &d : odbc_setup::drivers())
                           c.out << d.name << "\t" << d.library << "\t"
                                 << (d.ours ? QStringLiteral("本程序") : QStringLiteral("系统")) << "\n";
                   } else if (sub == "driver" && args.size() == 2) {
                       odbc_setup::registerDriver(args[0], args[1]);
                       c.out << QStringLiteral("驱动已登记：") << args[0] << "\n";
                   } else if (sub == "dsn" && !args.isEmpty()) {
                       // The name is whatever follows the subcommand directly, so it has to stand
                       // before the options: "dsn 名称 --driver 驱动 --file 文件".
                       const QString name = args.takeFirst();
                       const QString driver = adtool::takeOption(args, "--driver");
                       const QString file = adtool::takeOption(args, "--file");
                       // The options have been taken out by now, so anything still in the list is
                       // surplus and is refused before the registration is written.
                       if (driver.isEmpty() || file.isEmpty() || !args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("dsn 需要 --driver 与 --file")};
                       odbc_setup::registerDataSource(name, driver, file);
                       c.out << QStringLiteral("数据源已登记：") << name << "\n";
                   } else if (sub == "use" && !args.isEmpty()) {
                       const QString name = args.takeFirst();
                       const QString tpl = adtool::takeOption(args, "--template");
                       if (tpl.isEmpty() || !args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("use 需要 --template")};
                       // The comparison ignores case, so "Books" finds a source registered as
                       // "books". The spelling typed by the user is the one stored in the template
                       // below.
                       if (!ad::sources::odbcDataSources().contains(name, Qt::CaseInsensitive))
                           throw OdbcSetupError(QStringLiteral("没有名为 %1 的 ODBC 数据源").arg(name));
                       // Only this branch needs the home folder, because the templates are kept in
                       // the system database. The other subcommands never ask for it.
                       auto system = ad::db::Database::open(c.requireHome() + "DATA/mhsys.db");
                       // The template must already have a row in SJLY. Checking it before the
                       // DataLink is built keeps a mistyped name from reaching load and save.
                       if (system->scalar("SELECT COUNT(*) FROM SJLY WHERE MBMC = ?1", {tpl}).toInt() == 0)
                           throw OdbcSetupError(QStringLiteral("没有会计流模板“%1”").arg(tpl));
                       // The stored values are loaded, two of them replaced and the whole set
                       // saved again. Building a fresh DataLinkValues instead would lose the
                       // remaining settings of the template.
                       DataLink link(*system, tpl);
                       DataLinkValues v = link.load();
                       v.type = name;
                       // The path is looked up from the data source itself, so type and path in
                       // the template refer to the same registration.
                       v.path = odbc_setup::databaseFileOf(name);
                       link.save(v);
                       c.out << QStringLiteral("模板“%1”的数据源：%2").arg(tpl, name) << "\n";
                   } else if (sub == "list" && args.isEmpty()) {
                       // Tab-separated and without a heading, one source per line: name, driver,
                       // database.
                       for (const auto &s : odbc_setup::dataSources())
                           c.out << s.name << "\t" << s.driver << "\t" << s.database << "\n";
                   } else {
                       throw adtool::UsageError{QStringLiteral("未知的子命令或参数：") + sub};
                   }
               } catch (const OdbcSetupError &e) {
                   // Only set-up errors become a message and exit code 1 here. The usage errors
                   // thrown inside the try block pass through to the caller.
                   c.err << e.message() << "\n";
                   return 1;
               }
               return 0;
           });
