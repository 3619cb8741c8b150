/*
 * Runs account processing for one project without a window and reports on each step. The command
 * turns --steps into step names, opens the ledger project and hands both to an AccountProcessor,
 * whose notices reach stderr through ConsoleHost. prepare has to succeed before the levels are
 * printed and run is called. The report of run then supplies the line of each step and the exit
 * code.
 */
#include "command.h"
#include "ledger_project.h"

#include "ledger/account_processing.h"
#include "ledger/ledger_schema.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"

#include <QFileInfo>

namespace {

// Headless surroundings of an account-processing run: notices go to stderr;
// lengths that do not fit the accounts are replaced by the measured ones
// without a dialog.
struct ConsoleHost : ad::ledger::AccountProcessor::Host {
    // Held by reference, so the stream has to outlive the host; the command passes the stream of
    // its caller's context.
    QTextStream &err;
    explicit ConsoleHost(QTextStream &e) : err(e) {}
    void message(const QString &text) override { err << "提示：" << text << "\n"; }
};


} // namespace

AD_COMMAND("accounts", "--project 项目 [--template 模板] [--steps 1,2|步骤名,…]",
           "无窗口执行科目处理（默认执行模板中勾选的步骤），按步骤显示用时和科目数",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               QString templateName = adtool::takeOption(args, "--template");
               const QString steps = adtool::takeOption(args, "--steps");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};

               // Stays empty without --steps, which leaves the choice to the steps ticked in the
               // template. Names keep the order typed, and repeats are not removed here.
               QStringList chosen;
               for (const QString &s : steps.split(',', Qt::SkipEmptyParts)) {
                   bool ok = false;
                   const int n = s.trimmed().toInt(&ok);
                   // Numbers count from 1 and the list from 0: "3" picks accountSteps()[2]. A
                   // number out of range, such as "0", is still tried as a name and then refused.
                   if (ok && n >= 1 && n <= ledger::AccountStepCount)
                       chosen << ledger::accountSteps()[n - 1];
                   else if (ledger::accountSteps().contains(s.trimmed()))
                       chosen << s.trimmed();
                   else
                       throw adtool::UsageError{QStringLiteral("步骤应为 1 到 6 的数字或步骤名（") +
                                                ledger::accountSteps().join("、") + QStringLiteral("）：") + s};
               }

               adtool::LedgerProject opened = adtool::openLedgerProject(c, key, templateName);
               auto &project = opened.db;
               // The name that came back from opening replaces the typed one, which may have been
               // left out.
               templateName = opened.templateName;

               ConsoleHost host(c.err);
               ledger::AccountProcessor ex(*project, {templateName, {}, key, "mhsys", chosen}, &host);
               if (!ex.prepare())
                   return 1;
               c.out << "科目长度：" << ex.levels().text() << "\n";
               const ledger::AccountRunReport report = ex.run();
               for (const auto &s : report.steps) {
                   // The index counts from 0; adding 1 prints the number that --steps accepts for
                   // the same step.
                   c.out << s.index + 1 << " " << s.caption << "  " << s.milliseconds << " ms";
                   if (s.state == ledger::AccountStepState::Failed)
                       c.out << "  （失败）";
                   else
                       c.out << "  KMK=" << s.accounts;
                   if (!s.note.isEmpty())
                       c.out << "  " << s.note;
                   c.out << "\n";
               }
               // Checked after the loop, so the lines of the reported steps are printed even when
               // the run failed.
               if (report.failed) {
                   c.err << "科目处理失败（" << ledger::accountSteps()[report.failedStep] << "）：" << report.error
                         << "\n";
                   return 1;
               }
               return 0;
           });
