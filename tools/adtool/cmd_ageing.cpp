// The receivable and payable ageing, and the lines behind one of its rows.
#include "analysis_project.h"
#include "command.h"

#include "analysis/ageing_engine.h"
#include "analysis/ageing_view.h"
#include "app/input_checks.h"

namespace {

// Either computes the ageing table for a range of months and prints it in a chosen grouping, or
// lists the entries behind one unit or account. The grouping word is turned into the engine's
// value here, and an unknown word is a usage error. The same value goes to the engine's run and to
// the query that reads its result, so the two agree. The detail route returns before the engine is
// reached.
ad::analysis::AgeingGrouping grouping(const QString &text)
{
    using G = ad::analysis::AgeingGrouping;
    if (text == "unit")
        return G::Unit;
    if (text == "account")
        return G::Account;
    if (text == "unit-account")
        return G::UnitAccount;
    if (text == "account-unit")
        return G::AccountUnit;
    throw adtool::UsageError{QStringLiteral("--group 只能是 unit、account、unit-account 或 account-unit")};
}

} // namespace

AD_COMMAND("ageing",
           "--project 项目 --from yyyymm --to yyyymm --group unit|account|unit-account|account-unit [--nonzero] "
           "| --project 项目 --detail 单位[,科目]",
           "往来帐龄：生成帐龄表并输出（制表符分隔，列同显示集）；或列出一个单位（科目）的往来明细",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const auto [from, to] = adtool::takeMonthRange(args, false);
               const QString group = adtool::takeOption(args, "--group");
               const QString detail = adtool::takeOption(args, "--detail");
               // Only the result query gets this flag, so the engine computes the same table with
               // or without it. removeAll also takes out a repeated --nonzero, which would
               // otherwise be refused as left over.
               const bool nonZero = args.removeAll("--nonzero") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               // isNull, not isEmpty, separates an absent option from one with an empty value, so
               // that a blank but non-null text still reaches the check below.
               if (!detail.isNull()) {
                   const QString unit = detail.section(',', 0, 0).trimmed();
                   // Takes everything after the first comma. "D01,1122" gives unit D01 and account
                   // 1122, "D01" gives an empty account, and ",1122" gives an account without a
                   // unit, which is allowed.
                   const QString account = detail.section(',', 1).trimmed();
                   if (unit.isEmpty() && account.isEmpty())
                       throw adtool::UsageError{QStringLiteral("--detail 要单位代码或“单位,科目”")};
                   // Tested before any lookup, because codeOf and the detail query need this
                   // table.
                   if (!db->tableExists("WLK")) {
                       c.err << QStringLiteral("没有往来帐库") << "\n";
                       return 1;
                   }
                   // A unit or account of the current-account books, by code or
                   // exact name; else the listing would only be empty.
                   auto codeOf = [&](const QString &text, const char *code, const char *name, const QString &what) {
                       // A side that was not given passes through empty, without a lookup or an
                       // error.
                       if (text.isEmpty())
                           return text;
                       // Column names cannot be bound as parameters, so they are put into the text
                       // and must stay literals chosen by the caller. The user's text is bound as
                       // ?1 and compared with both the code and the name column.
                       const QVariant found = db->scalar(
                           QStringLiteral("SELECT %1 FROM wlk WHERE %1 = ?1 UNION ALL SELECT %1 FROM wlk WHERE %2 = ?1 LIMIT 1")
                               .arg(QLatin1String(code), QLatin1String(name)),
                           {text});
                       // The text is cut to kMaxNameLength so that a very long argument does not
                       // flood the message.
                       if (found.isNull())
                           throw adtool::UsageError{QStringLiteral("往来帐库中没有%1“%2”").arg(what, text.left(app::kMaxNameLength))};
                       return found.toString();
                   };
                   // Filled by detailSql through its last argument and then handed to printResult,
                   // so the query and its parameters must stay together.
                   QVariantList params;
                   const QString sql = analysis::AgeingView::detailSql(codeOf(unit, "dwbh", "dwmc", QStringLiteral("单位")),
                                                                       codeOf(account, "kmbh", "kmmc", QStringLiteral("科目")),
                                                                       params);
                   adtool::printResult(c, *db, sql, params);
                   return 0;
               }
               // Checked only now, because the detail route needs neither option. A missing --from
               // is not refused here and reaches the engine as it is.
               if (to.isEmpty() || group.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --to 或 --group")};
               const analysis::AgeingGrouping g = grouping(group);
               // The run has to finish before the result query is built and printed. Either kind
               // of error ends the command with code 1 and no table.
               try {
                   analysis::AgeingEngine(*db).zrun(from, to, g);
               } catch (const analysis::AgeingError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // The columns of the display set, as the window shows them.
               const QString sql = analysis::AgeingView::resultSql(analysis::AgeingView::shownColumns(*db), g, nonZero);
               // An empty query means that there are no columns to show, so it is reported instead
               // of being run.
               if (sql.isEmpty()) {
                   c.err << QStringLiteral("显示集为空") << "\n";
                   return 1;
               }
               adtool::printResult(c, *db, sql);
               return 0;
           });
