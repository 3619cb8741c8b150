// adtool hub: the data run of a template's step hub without its window.
#include "command.h"

#include "flow/flow_runner.h"
#include "import/template_library.h"
#include "platform/db/database.h"

// All checks on the project and its template are done before the runner is built, so a project
// with nothing to convert ends with a message and 1 rather than a started run.
AD_COMMAND("hub", "--project 项目 [--programs] [--sql] [--approve-sql]",
           "无窗口执行“数据转换”窗口的执行：外部程序（--programs）、数据转换与数据流前的整理SQL（--sql）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const bool programs = args.removeAll("--programs") > 0;
               // removeAll compares whole strings, so taking out --sql leaves --approve-sql in
               // place for the next line.
               const bool sql = args.removeAll("--sql") > 0;
               const bool approve = args.removeAll("--approve-sql") > 0;
               import::AccountingFlowInputs in;
               in.projectKey = adtool::takeOption(args, "--project");
               if (in.projectKey.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // By now each known option has been removed, so whatever is left is unknown; the
               // first one is named.
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("未知参数：%1").arg(args.first())};
               in.installPath = c.requireHome();
               adtool::projectDatabasePath(c, in.projectKey);
               {
                   // The system database is opened in its own block, so this handle is released
                   // before the flow starts.
                   auto system = db::Database::open(in.installPath + "DATA/mhsys.db");
                   in.templateName = import::projectTemplate(*system, in.projectKey);
                   // The missing-template check is made only when the project names a template. An
                   // empty name goes straight on to the test for tables to convert.
                   if (!in.templateName.isEmpty())
                       if (const QString problem = import::missingTemplateProblem(*system, in.templateName);
                           !problem.isEmpty()) {
                           c.err << problem << "\n";
                           return 1;
                       }
                   if (!import::hasTablesToConvert(*system, in.templateName)) {
                       c.err << QStringLiteral("请选择可转换库") << "\n";
                       return 1;
                   }
               }
               in.message = [&c](const QString &text) { c.err << "提示：" << text << "\n"; };
               // The answer is fixed by --approve-sql because no one can be asked during the run;
               // a refusal says which flag would allow it.
               in.approveSql = [&c, approve](const QString &mbmc, const QStringList &) {
                   if (!approve)
                       c.err << QStringLiteral("模板“%1”的SQL语句尚未确认；确认来源可靠后加 --approve-sql 执行\n").arg(mbmc);
                   return approve;
               };
               import::FlowRunner flow = import::templateDataRun(in, programs, sql);
               // Each stage is reported as it ends and flushed below. The runner is captured by
               // reference, which holds because run() is called in this same scope.
               flow.stageFinished = [&c, &flow](int i, const import::StageResult &r) {
                   c.out << flow.stageNames().value(i) << "\t" << import::outcomeText(r.outcome) << "\t"
                         << r.milliseconds << " ms\t" << r.message << "\n";
                   c.out.flush();
               };
               const import::FlowReport report = flow.run();
               return report.succeeded() ? 0 : 1;
           });
