// adtool convert: the conversion of a project's client data without a window.
#include "command.h"
#include "import/conversion_run.h"

// The arguments fill a ProjectConversion, its run does the work, and the report is split between
// two streams: table rows go to out, messages to err. The exit code is 1 for a database error or a
// failed report and 0 otherwise.
AD_COMMAND("convert", "--project 项目 [--template 模板] [--source 数据路径] [--confirm-source]",
           "按会计流模板把客户数据转换为项目的标准库，每张目标表输出一行：表名、转换结果、行数",
           [](adtool::Context &c) {
               ad::import::ProjectConversion run;
               run.installPath = c.requireHome();
               QStringList args = c.args;
               while (!args.isEmpty()) {
                   const QString a = args.takeFirst();
                   // Handled ahead of the check for a value because this flag has none, so it may
                   // also be the last argument.
                   if (a == "--confirm-source") {
                       run.sourceConfirmed = true;
                       continue;
                   }
                   // Guarantees that takeFirst below finds an element. An unknown word at the very
                   // end is thus reported as lacking its value, and as unknown when something
                   // follows it.
                   if (args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("%1 缺少取值").arg(a)};
                   if (a == "--project")
                       run.projectKey = args.takeFirst();
                   else if (a == "--template")
                       run.templateName = args.takeFirst();
                   else if (a == "--source")
                       run.sourcePath = args.takeFirst();
                   else
                       throw adtool::UsageError{QStringLiteral("未知参数：%1").arg(a)};
               }
               if (run.projectKey.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // Goes to err so that out holds nothing but table rows, and is flushed at once so
               // the text does not wait in the buffer while the conversion runs.
               run.sourceNamed = [&c](const QString &text) {
                   c.err << text << "\n";
                   c.err.flush();
               };
               ad::import::ConversionReport report;
               try {
                   report = run.run();
               } catch (const ad::db::DbError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               // Printed before the result is judged, so a failed conversion still shows the state
               // of its tables.
               for (const auto &t : report.tables)
                   c.out << t.physical << "\t" << t.status << "\t" << t.rows << "\n";
               for (const auto &m : report.messages())
                   c.err << m << "\n";
               return report.failed() ? 1 : 0;
           });
