// The own bank-account transfer check.
#include "analysis_project.h"
#include "window_shot.h"
#include "command.h"
#include "echoed_messages.h"

#include "analysis/bank_transfer.h"
#include "analysis/bank_transfer_window.h"
#include "app/input_checks.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

// Finds the base account among the bank-deposit sub-accounts, runs the transfer check for the date
// range and prints the amounts of the base and its counterpart accounts side by side. The position
// of the base in the account list ties the steps together: the check, the column headings and the
// window's selection all use it. The optional picture comes from a window that runs the query
// again.
AD_COMMAND("bank-transfer", "--project 项目 --base 名称 --from yyyymmdd --to yyyymmdd [--show 截图.png]",
           "开户行倒账检查：基准银行明细科目与其他开户行同一凭证中的对冲金额（结果在 WYhckTemp1）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString base = adtool::takeOption(args, "--base");
               const auto [from, to] = adtool::takeDateRange(args, true);
               const QString shot = adtool::takeShotOption(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (base.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --base")};
               adtool::refuseProblem(app::nameProblem(base, QStringLiteral("--base")));
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               QVector<analysis::BankAccount> list;
               analysis::BankTransferResult result;
               // Stays -1 until an account matches.
               int position = -1;
               try {
                   list = analysis::bankSubAccounts(*db);
                   // The base may be given by name or by code, and the first match ends the loop.
                   for (int i = 0; i < list.size() && position < 0; ++i)
                       if (list[i].name == base.trimmed() || list[i].code == base.trimmed())
                           position = i;
                   // With fewer than two sub-accounts an unmatched base is not refused here. It
                   // goes on to the check with position -1, so runBankTransferCheck must accept
                   // that value.
                   if (position < 0 && list.size() >= 2)
                       throw analysis::AccountToolError{QStringLiteral("“%1”不是银行存款的明细科目").arg(base)};
                   result = analysis::runBankTransferCheck(*db, list, position, from, to);
               } catch (const analysis::AccountToolError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               if (result.rows == 0) {
                   c.out << analysis::noRecordsMessage() << "\n";
               } else {
                   QStringList header{QStringLiteral("凭证日期"), QStringLiteral("凭证号"), QStringLiteral("凭证类型"),
                                      QStringLiteral("摘要")};
                   // The base comes first, then the counterparts in result order, with a debit and
                   // a credit heading for each. Counterparts 2 and 3 give 4 + 3 × 2 = 10 headings,
                   // which must match the columns of bankTransferSql in number and order. position
                   // is used as an index here, so it must be valid whenever there are rows.
                   for (int i : QVector<int>{position} + result.counterparts)
                       header << list[i].name + QStringLiteral("|借方") << list[i].name + QStringLiteral("|贷方");
                   adtool::printResult(c, *db, analysis::bankTransferSql(), {}, header);
               }
               if (!shot.isEmpty()) {
                   adtool::EchoedMessages echo(c);
                   analysis::TWyhckf w(db, app::AuditPeriod{from, to});
                   // The window lives on the stack, so Qt must not delete it when close() is
                   // called below.
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   // position is an index into list, so the box has to offer the accounts in the
                   // same order. It is set before Chaxun, which takes no arguments and works from
                   // the window's state.
                   w.ComboBox1()->setCurrentIndex(position);
                   w.Chaxun();
                   // Lets pending layout and paint events run, so that the grab shows the finished
                   // query.
                   QApplication::processEvents();
                   // The outcome is kept until the window is closed, so that a failed save also
                   // closes it before returning.
                   const bool saved = adtool::savePicture(w.grab(), shot);
                   w.close();
                   if (!saved) {
                       c.err << QStringLiteral("无法写入截图“%1”").arg(shot) << "\n";
                       return 1;
                   }
               }
               return 0;
           });
