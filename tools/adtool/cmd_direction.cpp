// The balance-direction check: balances lying against the account's direction.
#include "analysis_project.h"
#include "window_shot.h"
#include "stale_ledger.h"
#include "command.h"
#include "echoed_messages.h"

#include "analysis/balance_direction.h"
#include "analysis/direction_window.h"

#include <QApplication>
#include <QTabWidget>

// The check is run once for the whole project, then its two results, opening and closing balances,
// are printed as one table. A picture of the window is taken afterwards if wanted.
AD_COMMAND("direction", "--project 项目 [--show 截图.png [--page 年初余额|年末余额]]",
           "科目余额方向检查：年初与各月末余额在科目方向反面的科目（结果在 KmyeTemp1、KmyeTemp2）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString shot = adtool::takeShotOption(args);
               const QString page = adtool::takeOption(args, "--page");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (!page.isEmpty() && page != QStringLiteral("年初余额") && page != QStringLiteral("年末余额"))
                   throw adtool::UsageError{QStringLiteral("--page 只能是 年初余额 或 年末余额")};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               // Stands before the check, so a ledger that is refused here does not reach the step
               // that produces new results.
               adtool::requireCurrentLedger(*db);
               try {
                   // Has to come before the two queries below and before the window, which show
                   // its results.
                   analysis::runBalanceDirectionCheck(*db);
               } catch (const analysis::AccountToolError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // Both pages in one table: the page, then the page's row.
               const QStringList header{QStringLiteral("页"),     QStringLiteral("科目编号"),
                                        QStringLiteral("科目名称"), QStringLiteral("科目方向"),
                                        QStringLiteral("借方余额"), QStringLiteral("贷方余额")};
               c.out << header.join('\t') << "\n";
               // false comes first, so the opening rows stand above the closing ones. The page
               // name fills the first of the six headings, which leaves five for the columns of
               // either query; a column added to the queries needs a heading too.
               for (bool closing : {false, true}) {
                   auto st = db->prepare(closing ? analysis::closingDirectionSql() : analysis::openingDirectionSql());
                   while (st.next()) {
                       QStringList cells{closing ? QStringLiteral("年末余额") : QStringLiteral("年初余额")};
                       for (int i = 0; i < st.columnCount(); ++i)
                           cells << adtool::tsvCell(st.value(i));
                       c.out << cells.join('\t') << "\n";
                   }
               }
               if (!shot.isEmpty()) {
                   // Declared before the window, so it exists while the window is built and shown,
                   // and is destroyed after it.
                   adtool::EchoedMessages echo(c);
                   analysis::TWkmyef w(db);
                   // The window lives on the stack; with this attribute set, closing it would make
                   // Qt delete an object that was never allocated with new.
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   // --page chooses the tab for the picture and has no influence on the table,
                   // which holds both pages. Without it, or with 年初余额, the tab the window opens
                   // with is kept.
                   if (page == QStringLiteral("年末余额"))
                       w.PageControl1()->setCurrentIndex(1);
                   QApplication::processEvents();
                   if (!adtool::savePicture(w.grab(), shot)) {
                       c.err << QStringLiteral("无法写入截图“%1”").arg(shot) << "\n";
                       return 1;
                   }
               }
               return 0;
           });
