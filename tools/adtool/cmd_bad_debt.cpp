// The bad-debt provision check by month.
#include "analysis_project.h"
#include "command.h"

#include "analysis/bad_debt.h"

AD_COMMAND("bad-debt", "--project 项目 --year YYYY --rate 比率",
           "坏帐准备检查：按月比较应提坏账准备与账面余额（结果在 HzzbTemp1）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString year = adtool::takeOption(args, "--year");
               const QString rateText = adtool::takeOption(args, "--rate");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (year.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --year")};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               try {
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
               return 0;
           });
