// The bad-debt provision check by month.
#include "analysis_project.h"
#include "stale_ledger.h"
#include "command.h"

#include "analysis/bad_debt.h"
#include "app/input_checks.h"
#include "analysis/bad_debt_window.h"
#include "window_shot.h"

#include <QLineEdit>

// Checks the arguments and the state of the project, runs the provision check for one year at one
// rate, and prints the result table. With --show it then repeats the query through the window,
// using the same year and rate, and saves a picture of it. The ledger and year checks come before
// the run, so a refusal there leaves no new result.
AD_COMMAND("bad-debt", "--project 项目 --year YYYY --rate 比率 [--show 截图.png]",
           "坏帐准备检查：按月比较应提坏账准备与账面余额（结果在 HzzbTemp1）；--show 存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString year = adtool::takeOption(args, "--year");
               const QString rateText = adtool::takeOption(args, "--rate");
               const QString show = adtool::takeShotOption(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (year.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --year")};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               adtool::requireCurrentLedger(*db);
               adtool::checkBookYear(*db, year);
               // An absent rate skips the text check, because the default is filled in below. A
               // rate that was given is checked as an amount text before it is converted.
               if (const QString problem = rateText.isNull() ? QString() : app::amountTextProblem(rateText, QStringLiteral("计提比率"));
                   !problem.isEmpty()) {
                   c.err << problem << "\n";
                   return 1;
               }
               try {
                   // Without --rate the text 0.05 is used, that is 5 percent. The window further
                   // down repeats this default, so the two must be changed together or the picture
                   // will differ from the printed table.
                   const double rate = analysis::badDebtRate(rateText.isNull() ? QStringLiteral("0.05") : rateText);
                   analysis::runBadDebtCheck(*db, year, rate);
               } catch (const analysis::BadDebtError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               adtool::printResult(c, *db, analysis::badDebtSql());
               if (!show.isEmpty()) {
                   // The window works on the same open database and runs its own query, so its
                   // year and rate have to be set before queryClick.
                   analysis::TWhzzbjc w(db);
                   w.yearEdit()->setText(year);
                   w.rateEdit()->setText(rateText.isNull() ? QStringLiteral("0.05") : rateText);
                   w.queryClick();
                   // The table is already printed by this point, so a failed picture changes only
                   // the exit code.
                   if (!adtool::saveWindowShot(c, w, show))
                       return 1;
               }
               return 0;
           });
