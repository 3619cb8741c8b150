#include "command.h"
#include "app/input_checks.h"
#include "echoed_messages.h"
#include "wizard_session.h"

// Shows the audit wizard of a project with one paper opened beside it, as
// the workspace does, and saves a picture of the screen (support and the
// screenshots of the documentation; run under xvfb-run without a display).
AD_COMMAND("wizard",
           "show 项目键 阶段 底稿 [表页] 截图.png",
           "显示审计向导并打开一张底稿，保存屏幕截图",
           [](adtool::Context &c) {
               c.requireHome();
               if (c.args.size() < 5 || c.args.first() != "show")
                   throw adtool::UsageError{QStringLiteral("用法：wizard show 项目键 阶段 底稿 [表页] 截图.png")};
               const QString key = c.args[1], phase = c.args[2], book = c.args[3];
               const QString sheet = c.args.size() > 5 ? c.args[4] : QString();
               const QString png = c.args.last();
               adtool::refuseOutputFile(png);

               adtool::WizardSession session(c, key);
               if (!session.showPhase(phase, c.err))
                   return 1;
               // A paper that does not open says why, as its box would.
               adtool::EchoedMessages messages(c);
               int found = 1;
               session.wizard.findtree(book, sheet, found);
               if (found != -1) {
                   c.err << QStringLiteral("阶段中没有底稿：") << book << "\n";
                   return 1;
               }
               session.screenshot(png);
               return messages.problems() > 0 ? 1 : 0;
           });
