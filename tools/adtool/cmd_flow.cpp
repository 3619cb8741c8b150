/*
 * Runs the whole accounting flow from the command line, with each question the flow may ask
 * answered in advance by an option. The options fill one input record, callbacks are attached to
 * it for messages and approvals, and a runner built from that record then goes through the stages.
 * The template name must be settled before a source path is recorded, because the path is stored
 * under that template. Progress goes to standard output, while hints and warnings go to the error
 * stream.
 */
#include "command.h"
#include "period_options.h"

#include "import/data_interface_form.h"
#include "flow/flow_runner.h"
#include "platform/db/database.h"


AD_COMMAND("flow", "--project 项目 [--template 模板] [--source 数据路径] [--confirm-source] [--approve-sql] [--accept-unreadable] "
           "[--period-answer 调整|忽略|退出 [--periods 起始年月 截止年月 [--closing-day D]]]",
           "无窗口执行一键会计流处理，逐个输出环节、结果、用时和说明",
           [](adtool::Context &c) {
               using namespace ad;
               import::AccountingFlowInputs in;
               QString sourcePath;
               bool approve = false, acceptUnreadable = false;
               QStringList args = c.args;
               // This runs before the loop because --periods has two values, while the loop reads
               // exactly one value for each option that is not a flag.
               const ledger::PeriodAnswer periods = adtool::takePeriodAnswer(args);
               in.periodStart = periods.start;
               in.periodEnd = periods.end;
               in.periodClosingDay = periods.closingDay;
               while (!args.isEmpty()) {
                   const QString a = args.takeFirst();
                   // The flags are matched before any value is read; otherwise a flag would
                   // swallow the option after it as its value.
                   if (a == "--approve-sql") {
                       approve = true;
                       continue;
                   }
                   if (a == "--accept-unreadable") {
                       acceptUnreadable = true;
                       continue;
                   }
                   if (a == "--confirm-source") {
                       in.sourceConfirmed = true;
                       continue;
                   }
                   // An option in last place has nothing after it, and takeFirst on an empty list
                   // is not allowed.
                   if (args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("%1 缺少取值").arg(a)};
                   const QString v = args.takeFirst();
                   if (a == "--project")
                       in.projectKey = v;
                   else if (a == "--template")
                       in.templateName = v;
                   else if (a == "--source")
                       sourcePath = v;
                   else if (a == "--period-answer") {
                       const QStringList answers{"调整", "忽略", "退出"};
                       if (!answers.contains(v))
                           throw adtool::UsageError{QStringLiteral("--period-answer 只能是 调整、忽略 或 退出")};
                       // The position in the list becomes a number starting at 1: 调整 gives 1, 忽略
                       // gives 2 and 退出 gives 3. Reordering the list would change what the flow is
                       // told.
                       in.periodAnswer = answers.indexOf(v) + 1;
                   } else
                       throw adtool::UsageError{QStringLiteral("未知参数：%1").arg(a)};
               }
               if (in.projectKey.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               in.installPath = c.requireHome();
               // The returned path is not needed here. Calling this before the template lookup and
               // recordPath means that a project it refuses by throwing stops the command before
               // anything is recorded.
               adtool::projectDatabasePath(c, in.projectKey);
               // The project's own template is only looked up when --template was not given, so
               // the option wins.
               if (in.templateName.isEmpty()) {
                   auto system = db::Database::open(in.installPath + "DATA/mhsys.db");
                   in.templateName = import::projectTemplate(*system, in.projectKey);
               }
               if (!sourcePath.isEmpty()) {
                   // Recorded in the template's data source, as the data-interface form does.
                   auto system = db::Database::open(in.installPath + "DATA/mhsys.db");
                   import::DataLink(*system, in.templateName).recordPath(sourcePath);
                   // Naming a source path on the command line counts as confirming it, so
                   // --confirm-source is needed only when the recorded path is used.
                   in.sourceConfirmed = true;
               }
               // The text is flushed at once so that it is visible before the flow goes on to its
               // next work.
               in.sourceNamed = [&c](const QString &text) {
                   c.err << text << "\n";
                   c.err.flush();
               };
               in.message = [&c](const QString &text) { c.err << "提示：" << text << "\n"; };
               // The flow cannot stop to ask, so the answer is fixed by the flag. A refusal also
               // tells the user which template is waiting and which flag to add.
               in.approveSql = [&c, approve](const QString &mbmc, const QStringList &statements) {
                   if (!approve)
                       c.err << QStringLiteral("模板“%1”的SQL语句尚未确认；确认来源可靠后加 --approve-sql 执行\n").arg(mbmc);
                   return approve;
               };
               // This works like the SQL approval: the flag decides, and the hint appears only
               // when the answer is no.
               in.acceptUnreadable = [&c, acceptUnreadable](const QStringList &notes) {
                   if (!acceptUnreadable)
                       c.err << QStringLiteral("转换时有值无法读取；核对后仍要继续，加 --accept-unreadable\n");
                   return acceptUnreadable;
               };
               import::FlowRunner flow = import::accountingFlow(in);
               // The callback holds a reference to the runner to look up stage names, so the
               // runner must stay in place until run() returns. Names are fetched with value(),
               // which yields an empty string for an index out of range.
               flow.stageFinished = [&c, &flow](int i, const import::StageResult &r) {
                   c.out << flow.stageNames().value(i) << "\t" << import::outcomeText(r.outcome) << "\t"
                         << r.milliseconds << " ms\t" << r.message << "\n";
                   // Flushing after each stage shows progress during a long run instead of all at
                   // the end.
                   c.out.flush();
               };
               const import::FlowReport report = flow.run();
               c.out << report.summary() << "\n";
               // Both notes are warnings only: they are printed whether or not the run succeeded
               // and do not affect the exit code.
               for (const QString &warning : {report.balanceNote, report.leftOutNote})
                   if (!warning.isEmpty())
                       c.err << QStringLiteral("警告：") << warning << "\n";
               return report.succeeded() ? 0 : 1;
           });
