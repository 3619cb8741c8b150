// The account movement analysis of a base account and its sub-accounts.
#include "analysis_project.h"
#include "stale_ledger.h"
#include "command.h"
#include "echoed_messages.h"

#include "analysis/account_movement.h"
#include "analysis/movement_window.h"

#include <QApplication>
#include <QLineEdit>

AD_COMMAND("movement", "--project 项目 --base 科目 [--show 截图.png]",
           "科目变动情况分析：基准科目及其下级科目的年初、累计发生与期末及结构比（结果在 KmbdTemp1）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString base = adtool::takeOption(args, "--base");
               const QString shot = adtool::takeOption(args, "--show");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (base.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --base")};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               adtool::requireCurrentLedger(*db);
               QString code;
               try {
                   code = analysis::accountCodeOf(*db, base);
                   analysis::runMovementAnalysis(*db, code);
               } catch (const analysis::AccountToolError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               adtool::printResult(c, *db, analysis::movementSql());
               if (!shot.isEmpty()) {
                   adtool::EchoedMessages echo(c);
                   analysis::TWkmbdf w(db, c.home + "WORK/" + key + "/");
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   w.Edit1()->setText(base);
                   w.Button1Click();
                   QApplication::processEvents();
                   if (!w.grab().save(shot)) {
                       c.err << QStringLiteral("无法写入截图“%1”").arg(shot) << "\n";
                       return 1;
                   }
               }
               return 0;
           });
