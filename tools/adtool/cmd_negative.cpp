// The negative-amount analysis: the lines, the filtered list, one voucher or
// the statistics, with the window's own code.
#include "analysis_project.h"
#include "command.h"
#include "window_shot.h"

#include "analysis/account_lookup.h"
#include "analysis/negative_analysis.h"
#include "analysis/negative_window.h"
#include "app/input_checks.h"



AD_COMMAND("negative",
           "--project 项目 --from yyyymmdd --to yyyymmdd [--side 借|贷|both] [--range 下限,上限] [--account 名称] "
           "[--by-date] [--voucher 日期,号[,类型]] [--stats] [--show 截图.png]",
           "负值分析：列出借方或贷方金额为负的凭证行（--side/--range/--account/--by-date 为筛选，--range "
           "用于所选一方，两方都显示时用于借方）；--voucher 列出同张凭证；--stats 输出统计结果（写入 NewFuZhi）；"
           "制表符分隔，首行为列名",
           [](adtool::Context &c) {
               using namespace ad;
               // All options are taken and checked before the project is opened, so a wrong
               // command line ends the run without touching a database. Each take call removes
               // what it reads from this copy, and the emptiness check after them relies on that.
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const auto [from, to] = adtool::takeDateRange(args, true);
               const QString side = adtool::takeOption(args, "--side");
               const QString range = adtool::takeOption(args, "--range");
               const QString account = adtool::takeOption(args, "--account");
               const QString voucher = adtool::takeOption(args, "--voucher");
               const QString show = adtool::takeShotOption(args);
               // removeAll drops the flag wherever and however often it stands, so a repeated
               // --by-date does not count as a surplus argument.
               const bool byDate = args.removeAll("--by-date") > 0;
               const bool stats = args.removeAll("--stats") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               // "both" is accepted but hides neither side further down. It differs from leaving
               // --side out only in that it makes the run count as filtered.
               if (!side.isEmpty() && side != QStringLiteral("借") && side != QStringLiteral("贷") && side != "both")
                   throw adtool::UsageError{QStringLiteral("--side 只能是 借、贷 或 both")};
               QString lower, upper;
               if (!range.isEmpty()) {
                   const QStringList bounds = range.split(',');
                   bool okLow = false, okHigh = false;
                   // Both flags stay false unless there are exactly two parts. "-500,-10" passes,
                   // while "-500" fails on the size and "-500,x" fails on okHigh. The numbers
                   // themselves are thrown away, because the bounds travel on as trimmed text.
                   if (bounds.size() == 2) {
                       bounds[0].trimmed().toLongLong(&okLow);
                       bounds[1].trimmed().toLongLong(&okHigh);
                   }
                   if (!okLow || !okHigh)
                       throw adtool::UsageError{QStringLiteral("--range 应为两个整数：下限,上限")};
                   // Indexing is allowed here only because the check above has already refused
                   // everything but two parts.
                   lower = bounds[0].trimmed();
                   upper = bounds[1].trimmed();
                   adtool::refuseProblem(analysis::NegativeFilter::boundsProblem(lower, upper));
               }
               // This runs even when --account was left out, so nameProblem has to accept an empty
               // text.
               adtool::refuseProblem(app::nameProblem(account, QStringLiteral("--account")));
               analysis::VoucherKey key3;
               if (!voucher.isEmpty()) {
                   const QStringList parts = voucher.split(',');
                   // The date and the number are required and the type is optional: "20230105,12"
                   // gives two parts and "20230105,12,A" three. An empty number such as
                   // "20230105," is refused here, before the key is built.
                   if (parts.size() < 2 || parts.size() > 3 || parts[1].trimmed().isEmpty())
                       throw adtool::UsageError{QStringLiteral("--voucher 应为 日期,凭证编号[,凭证类型]")};
                   // value(2) yields an empty string when there is no third part, where an index
                   // would run out of range.
                   key3 = {parts[0], parts[1], parts.value(2)};
                   adtool::refuseProblem(key3.problem());
               }

               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               try {
                   analysis::NegativeAnalysis a(*db);
                   // The query runs ahead of everything else on the analysis object, and its count
                   // decides below whether there is anything to list.
                   const int found = a.MainQuery(from, to);
                   // A name of the window's account list, else an account of
                   // the chart by code or exact name; one without negative
                   // lines only lists nothing.
                   const QString accountName =
                       account.isEmpty() || a.names().contains(account) ? account
                                                                        : analysis::firstLevelNameOf(*db, account);
                   // With --voucher the run continues even when the period has no negative lines,
                   // because that query is built from the voucher key and not from the two dates.
                   if (found == 0 && voucher.isEmpty()) {
                       c.err << QStringLiteral("未查询到相关记录!") << "\n";
                       return 1;
                   }
                   // One side is chosen by hiding the other: 借 switches the credit side off and 贷
                   // switches the debit side off.
                   analysis::NegativeFilter f;
                   if (side == QStringLiteral("借"))
                       f.setShowCredit(false);
                   else if (side == QStringLiteral("贷"))
                       f.setShowDebit(false);
                   // The range applies to a single side. Only 贷 picks the credit side; 借, both and
                   // a missing --side all fall to the debit side. The window below reuses this
                   // choice, so list and screenshot cannot differ in it.
                   const auto rangeChoice = side == QStringLiteral("贷") ? analysis::NegativeFilter::Range::Credit
                                                                         : analysis::NegativeFilter::Range::Debit;
                   if (!range.isEmpty()) {
                       f.setBounds(lower, upper);
                       f.chooseRange(rangeChoice);
                   }
                   if (!account.isEmpty())
                       f.account = accountName;
                   // Ordering by code is the default, and --by-date is its inverse.
                   f.byCode = !byDate;
                   // Any one of these options moves the list from the plain query to the
                   // conditional one. The same flag later decides whether the window's controls
                   // are set.
                   const bool filtered = !side.isEmpty() || !range.isEmpty() || !account.isEmpty() || byDate;
                   // The order of the tests sets the precedence: a voucher wins over the filters,
                   // and the filters win over the plain list of the period. So --voucher together
                   // with --side prints the voucher's lines without the side filter.
                   analysis::SqlSelect select = analysis::NegativeAnalysis::MainQueryFirst(from, to);
                   if (!voucher.isEmpty())
                       select = analysis::NegativeAnalysis::sameVoucher(key3);
                   else if (filtered)
                       select = analysis::NegativeAnalysis::AllConditions(f, from, to);
                   // The chosen query is wrapped as a subquery and counted with the same
                   // parameters. An empty result brings only a hint on the error stream; the list
                   // is still printed and the exit code does not change. Voucher and statistics
                   // runs skip this because their output does not depend on the account.
                   if (!account.isEmpty() && voucher.isEmpty() && !stats
                       && db->scalar("SELECT count(*) FROM (" + select.sql + ")", select.params).toInt() == 0)
                       c.err << QStringLiteral("提示：所列负值中没有一级科目“%1”").arg(f.account) << "\n";
                   if (stats) {
                       // The statistics have to be computed first, since the query printed next
                       // takes no dates and can only read what Analyse stored.
                       a.Analyse(from, to);
                       adtool::printResult(c, *db, analysis::NegativeAnalysis::statisticsSelect().sql);
                   } else {
                       adtool::printResult(c, *db, select.sql, select.params);
                   }

                   if (!show.isEmpty()) {
                       if (stats) {
                           // This window receives no dates, so it depends on the Analyse call
                           // above having already run. It lives on the stack, hence
                           // delete-on-close is switched off.
                           analysis::TWanalyseF w(db);
                           w.setAttribute(Qt::WA_DeleteOnClose, false);
                           return adtool::saveWindowShot(c, w, show) ? 0 : 1;
                       }
                       // The window does not receive the query built above. It is driven through
                       // its own controls to the same state, so a new filter option must be added
                       // in both places or the screenshot will show a different list from the one
                       // printed.
                       analysis::Twfuzhif w(db);
                       w.setAttribute(Qt::WA_DeleteOnClose, false);
                       w.setDates(from, to);
                       w.MainQuery();
                       if (!voucher.isEmpty()) {
                           w.setVoucher(key3);
                           w.showSameVoucher();
                       } else if (filtered) {
                           if (side == QStringLiteral("借"))
                               w.setShowCredit(false);
                           else if (side == QStringLiteral("贷"))
                               w.setShowDebit(false);
                           if (!range.isEmpty()) {
                               w.setBounds(lower, upper);
                               w.chooseRange(rangeChoice);
                           }
                           if (byDate)
                               w.setByCode(false);
                           // This is the resolved first-level name and not the raw option, so an
                           // account given by its code is chosen here by name.
                           if (!account.isEmpty())
                               w.chooseAccount(f.account);
                       }
                       return adtool::saveWindowShot(c, w, show) ? 0 : 1;
                   }
               } catch (const analysis::AccountToolError &e) {
                   // Errors of the analysis and of the database end with their message and exit
                   // code 1. Usage errors are thrown before the try block and leave the command as
                   // exceptions.
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               return 0;
           });
