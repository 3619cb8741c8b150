// adtool sqlstep build: the statement the field-replacement builder gives
// for a stored composition of a template's SQL step.
#include "command.h"

#include "import/replacement_builder.h"
#include "platform/db/database.h"

// Looks up the step in the installation's system database and prints the statement built for it;
// the statement is not run here.
AD_COMMAND("sqlstep", "build --template 模板 --step 编号",
           "显示会计流模板某条整理SQL按“数据置换”组合拼装出的语句",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               // The empty test comes first because takeFirst needs an element. It also removes
               // the action, leaving just the options.
               if (args.isEmpty() || args.takeFirst() != "build")
                   throw adtool::UsageError{QStringLiteral("未知操作：应为 build")};
               const QString name = adtool::takeOption(args, "--template");
               const QString step = adtool::takeOption(args, "--step");
               bool number = false;
               // A missing --step gives an empty text, which fails to convert like any other
               // non-number, so one test covers both.
               const int bh = step.toInt(&number);
               if (name.isEmpty() || !number)
                   throw adtool::UsageError{QStringLiteral("缺少 --template 或 --step 编号")};
               auto system = db::Database::open(c.requireHome() + "DATA/mhsys.db");
               try {
                   c.out << import::ReplacementBuilder(*system, name, bh).generate().trimmed() << "\n";
               } catch (const import::BuilderError &e) {
                   // A statement that can't be built is reported by its message with exit code 1.
                   c.err << e.message() << "\n";
                   return 1;
               }
               return 0;
           });
