// Loans with their interest.
#include "analysis_project.h"
#include "command.h"

#include "analysis/loan_interest.h"
#include "analysis/loan_window.h"
#include "window_shot.h"

namespace {

// The eleven columns must stay in the order of the header list in the command below. The text must
// also hold "ORDER BY" just once, because the add and edit actions replace it to put in a WHERE
// clause.
const char *const kList = "SELECT BH, RQ1, RQ2, DKE, CAST(YLX AS TEXT), CAST(MLX AS TEXT), TS, JS, LX, rqs, rqe "
                          "FROM LDKLX ORDER BY BH";

} // namespace

AD_COMMAND("loans",
           "--project 项目 (list | add --amount 金额 --rate 年利率 [--monthly 月利率] --from 起算日 --to 截止日 [--yes] "
           "| edit BH [--amount] [--rate] [--monthly] [--from] [--to] [--yes] | delete BH | refresh) [--show 截图.png]",
           "贷款利息：列出、增加、修改、删除贷款，或按天数与利率重算全部利息；--show 存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString show = adtool::takeShotOption(args);
               // Gives the exit code for the end of an action: 0 without --show, otherwise 0 or 1
               // by whether the picture was saved. The window is built only when this is called,
               // after the action, so it opens on the changed data.
               auto shot = [&](const ad::db::DatabasePtr &db) {
                   if (show.isEmpty())
                       return 0;
                   ad::analysis::Tdklxf w(db);
                   return adtool::saveWindowShot(c, w, show) ? 0 : 1;
               };
               if (args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 list、add、edit、delete 或 refresh")};
               // The options of add and edit are still in the list here. The action and then the
               // loan number must therefore come ahead of them: "edit 3 --amount 5000" works,
               // while "edit --amount 5000 3" stops at the number.
               const QString action = args.takeFirst();
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               const QStringList header{"编号", "起始日期", "截止日期", "贷款额", "年利息", "月利息",
                                        "天数", "积数", "利息", "转入起始日期", "转入截止日期"};
               try {
                   if (action == "list" || action == "refresh") {
                       if (!args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                       // The refresh comes before the listing, so the printed interest is the
                       // newly computed one.
                       if (action == "refresh")
                           analysis::refreshLoans(*db);
                       adtool::printResult(c, *db, kList, {}, header);
                       return shot(db);
                   }
                   // Stays empty for add. That is how the code below, and saveLoan, tell a new
                   // loan from a change to an existing one.
                   std::optional<int> bh;
                   if (action == "edit" || action == "delete") {
                       // Starts false so that a missing number, which skips toInt, is refused just
                       // like one that does not parse.
                       bool ok = false;
                       bh = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
                       if (!ok)
                           throw adtool::UsageError{QStringLiteral("缺少贷款编号")};
                   } else if (action != "add") {
                       throw adtool::UsageError{QStringLiteral("未知的操作：") + action};
                   }
                   if (action == "delete") {
                       if (!args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                       if (!analysis::deleteLoan(*db, *bh)) {
                           c.err << QStringLiteral("没有编号为 %1 的贷款").arg(*bh) << "\n";
                           return 1;
                       }
                       return shot(db);
                   }
                   analysis::LoanEntry e;
                   if (bh) {
                       // As a double click copies the row into the panel.
                       const auto rows = db->rows("SELECT DKE, RQ1, RQ2, YLX, MLX FROM LDKLX WHERE BH = ?1", {*bh});
                       if (rows.isEmpty()) {
                           c.err << QStringLiteral("没有编号为 %1 的贷款").arg(*bh) << "\n";
                           return 1;
                       }
                       const auto &r = rows.first();
                       // The entry wants amount, yearly rate, monthly rate, start and end, but the
                       // query returns the two dates before the rates; hence the indexes 0, 3, 4,
                       // 1, 2.
                       e = {r[0].toString(), r[3].toString(), r[4].toString(), r[1].toString(), r[2].toString()};
                   }
                   // Pairs each option with the member it fills, so one loop serves both add,
                   // which starts from an empty entry, and edit, which starts from the stored row.
                   const struct {
                       const char *option;
                       QString analysis::LoanEntry::*field;
                   } fields[] = {{"--amount", &analysis::LoanEntry::amount},
                                 {"--rate", &analysis::LoanEntry::annualRate},
                                 {"--monthly", &analysis::LoanEntry::monthlyRate},
                                 {"--from", &analysis::LoanEntry::start},
                                 {"--to", &analysis::LoanEntry::end}};
                   for (const auto &f : fields) {
                       const QString v = adtool::takeOption(args, QString::fromLatin1(f.option));
                       // The test is for null, not for empty: an option that is absent keeps the
                       // loaded value, while one given as an empty text overwrites it.
                       if (!v.isNull())
                           e.*f.field = v;
                   }
                   const bool yes = args.removeAll("--yes") > 0;
                   // Checked only after the loop and --yes have taken their share, since what is
                   // left by then belongs to no option.
                   if (!args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                   const int saved = analysis::saveLoan(*db, e, bh, yes);
                   // Prints just the saved loan, using the number saveLoan returned, which for add
                   // is not known beforehand. The list query becomes "... FROM LDKLX WHERE BH = ?1
                   // ORDER BY BH".
                   adtool::printResult(c, *db, QString(kList).replace("ORDER BY", "WHERE BH = ?1 ORDER BY"), {saved},
                                       header);
                   return shot(db);
               } catch (const analysis::LoanError &e) {
                   // The hint about --yes is added only when the error is marked as a question
                   // that may be confirmed; other errors cannot be passed that way.
                   c.err << e.message << (e.confirm ? QStringLiteral("（加 --yes 保存）") : QString()) << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << QStringLiteral("保存失败：") << e.fullText() << "\n";
                   return 1;
               }
           });
