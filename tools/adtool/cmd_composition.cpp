// The bank-deposit composition: the report, with lines of the vouchers to
// judge ticked and 更新 as in the window.
#include "analysis_project.h"
#include "command.h"
#include "window_shot.h"

#include "analysis/composition_analysis.h"
#include "analysis/composition_window.h"


// Analyses what the bank-deposit amounts of one side are made up of, and prints the report
// followed by the voucher lines that need a person's judgement. It runs through the window when a
// picture is wanted and through the analysis class alone otherwise; both routes tick the requested
// lines and then update. Printing is shared and reads the tables left in the database, so it must
// come after either route.
AD_COMMAND("composition",
           "--project 项目 --from yyyymmdd --to yyyymmdd --side 借方|贷方 [--tick N,…] [--show 截图.png]",
           "银行存款金额构成分析：输出构成报告（QXTemp2，制表符分隔，首行为列名）；有需要人工判定的凭证时，"
           "其后以“# 需要人工判定的凭证”一行引出各行（序 为 --tick 所用的行号）；--tick 勾选这些行后更新",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const auto [from, to] = adtool::takeDateRange(args, true);
               const QString sideText = adtool::takeOption(args, "--side");
               const QString ticks = adtool::takeOption(args, "--tick");
               const QString show = adtool::takeShotOption(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (sideText != QStringLiteral("借方") && sideText != QStringLiteral("贷方"))
                   throw adtool::UsageError{QStringLiteral("--side 只能是 借方 或 贷方")};
               // Only two texts got past the check above, so anything other than 借方 must be 贷方
               // here.
               const analysis::BankSide side =
                   sideText == QStringLiteral("借方") ? analysis::BankSide::Debit : analysis::BankSide::Credit;
               // Row numbers are kept counting from 1, as they are printed. Only their form can be
               // checked now; the upper limit is known after the analysis has run.
               QVector<int> rows;
               for (const QString &t : ticks.split(',', Qt::SkipEmptyParts)) {
                   bool ok = false;
                   const int n = t.trimmed().toInt(&ok);
                   if (!ok || n < 1)
                       throw adtool::UsageError{QStringLiteral("--tick 应为行号（从 1 起）：") + t};
                   rows << n;
               }

               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               try {
                   if (!show.isEmpty()) {
                       // The window runs the same analysis; its tables are printed below.
                       analysis::Tquxiangf w(db);
                       // The window is a local object, so closing it must not make Qt delete it.
                       w.setAttribute(Qt::WA_DeleteOnClose, false);
                       w.setDates(from, to);
                       w.setSide(side);
                       // The dates and the side have to be set before this call, which takes no
                       // arguments. A false result ends the command before anything is ticked or
                       // printed.
                       if (!w.query()) {
                           c.err << w.analysis().noResultMessage() << "\n";
                           return 1;
                       }
                       // Line numbers without any voucher to judge are refused, not ignored, so
                       // the caller learns that the ticks had no effect.
                       if (!w.analysis().vouchersToJudge() && !rows.isEmpty())
                           throw adtool::UsageError{QStringLiteral("没有需要人工判定的凭证，不能勾选")};
                       if (!rows.isEmpty()) {
                           for (int n : rows) {
                               if (n > w.judgedGrid()->rowCount())
                                   throw adtool::UsageError{QStringLiteral("没有第 %1 行").arg(n)};
                               // The grid counts rows from 0, so --tick 3 ticks grid row 2.
                               w.tickLine(n - 1, true);
                           }
                           // Called once after all the ticks, so one update takes them all into
                           // account. A number beyond the last row throws before this point.
                           w.update();
                       }
                       if (!adtool::saveWindowShot(c, w, show))
                           return 1;
                   } else {
                       analysis::CompositionAnalysis a(*db);
                       if (!a.AcountCheck(from, to, side)) {
                           c.err << a.noResultMessage() << "\n";
                           return 1;
                       }
                       // Comes before the ticking, because the lines to judge are looked up in the
                       // database afterwards.
                       a.WriteTable();
                       if (!rows.isEmpty()) {
                           if (!a.hasLinesToJudge())
                               throw adtool::UsageError{QStringLiteral("没有需要人工判定的凭证，不能勾选")};
                           // Turns printed line numbers into rowids: --tick 3 uses ids[2]. This
                           // select must return the lines in the same order as the numbering
                           // printed at the end, or a tick would fall on another line.
                           const auto ids = db->rows(analysis::CompositionAnalysis::judgedRowidsSelect());
                           for (int n : rows) {
                               if (n > ids.size())
                                   throw adtool::UsageError{QStringLiteral("没有第 %1 行").arg(n)};
                               a.tick(ids[n - 1].value(0).toLongLong(), true);
                           }
                           // The report is printed from the database, so the ticks have to be
                           // worked in before the shared printing below.
                           a.update();
                       }
                   }
                   adtool::printResult(c, *db, analysis::CompositionAnalysis::reportSelect());
                   // The second section appears only if its table exists, so a caller must not
                   // rely on the heading line being there.
                   if (db->tableExists(QStringLiteral("QXTemp3"))) {
                       c.out << QStringLiteral("# 需要人工判定的凭证") << "\n";
                       // Sorting by length before text puts voucher 9 ahead of voucher 10, which
                       // plain text order would reverse. rowid settles ties, so the numbers used
                       // for --tick stay the same from one run to the next as long as the lines
                       // do.
                       adtool::printResult(
                           c, *db,
                           QStringLiteral("Select row_number() over (ORDER BY \"日期\", length(\"凭证编号\"), "
                                          "\"凭证编号\", rowid) as 序, * from QXTemp3 ORDER BY 1"));
                   }
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               return 0;
           });
