// The graph analysis: the chosen accounts month by month, as the chart shows them.
#include "analysis_project.h"
#include "window_shot.h"
#include "stale_ledger.h"
#include "command.h"

#include "analysis/account_lookup.h"
#include "analysis/graph_analysis.h"
#include "analysis/graph_window.h"
#include "app/input_checks.h"

#include <QApplication>

// Options are checked first, then the analysis tables are filled and the chart is read inside one
// transaction, and only then is anything printed or drawn. The printed table and the picture share
// the same chart data, so they cannot disagree.
AD_COMMAND("graph",
           "--project 项目 --accounts 科目[:贷],… [--from yyyymm] [--to yyyymm] [--years] "
           "[--measure 期末余额|发生额] [--type 饼图|曲线|柱型] [--show 截图.png]",
           "图形分析：生成分析数据并输出各科目逐月的图形数据（取整到元，制表符分隔）；可存图形截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString accounts = adtool::takeOption(args, "--accounts");
               // Real months; their order is the analysis's to judge, as in the window.
               const QString from = adtool::takeOption(args, "--from");
               const QString to = adtool::takeOption(args, "--to");
               // Blank months are let through, since either end of the range may be omitted.
               for (const auto &[value, what] : {std::pair{from, QStringLiteral("起始年月")}, std::pair{to, QStringLiteral("终止年月")}})
                   if (!value.isEmpty())
                       adtool::refuseProblem(app::monthProblem(value, what));
               const QString measureText = adtool::takeOption(args, "--measure");
               const QString typeText = adtool::takeOption(args, "--type");
               const QString show = adtool::takeShotOption(args);
               const bool years = args.removeAll("--years") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (accounts.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --accounts")};
               // A value such as a lone comma is not empty but holds no account, so it passes the
               // test above and is caught here. The echoed text is cut to a maximum length to keep
               // the message short.
               if (accounts.split(',', Qt::SkipEmptyParts).isEmpty())
                   throw adtool::UsageError{QStringLiteral("--accounts“%1”中没有科目").arg(accounts.left(app::kMaxNameLength))};
               analysis::GraphMeasure measure = analysis::GraphMeasure::Balance;
               if (measureText == QStringLiteral("发生额"))
                   measure = analysis::GraphMeasure::Movement;
               else if (!measureText.isEmpty() && measureText != QStringLiteral("期末余额"))
                   throw adtool::UsageError{QStringLiteral("--measure 只能是 期末余额 或 发生额")};
               const QStringList types{QStringLiteral("饼图"), QStringLiteral("曲线"), QStringLiteral("柱型")};
               // The default 1 is 曲线, the second entry. An unknown name gives -1 and is refused.
               // The index is later cast to ChartKind, so this list must keep the order of that
               // enumeration.
               const int type = typeText.isEmpty() ? 1 : int(types.indexOf(typeText));
               if (type < 0)
                   throw adtool::UsageError{QStringLiteral("--type 只能是 饼图、曲线 或 柱型")};

               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               adtool::requireCurrentLedger(*db);
               analysis::GraphAnalysis g(*db);
               analysis::ChartData data;
               try {
                   // One run: a refused chart leaves the analysis tables as they were.
                   db::Transaction tx(*db);
                   // The check comes first because the steps below all build on the ledger months.
                   // Throwing GraphError sends it through the same handler as a refused chart.
                   if (!g.hasLedgerMonths())
                       throw analysis::GraphError{QStringLiteral("此项目没有生成分类帐！无法做图形分析")};
                   g.addMissingMonths();
                   // The span of years is chosen before generateData, which takes no arguments and
                   // so can only follow a choice made beforehand.
                   if (years)
                       g.chooseMultiYear();
                   else
                       g.chooseOneYear();
                   g.generateData();
                   // Accounts are cleared so that the chart holds only those named in this
                   // command, not any chosen earlier.
                   g.clearAccounts();
                   for (const QString &item : accounts.split(',', Qt::SkipEmptyParts)) {
                       // The side is whatever follows the first colon: 1001:贷 gives 贷, and plain
                       // 1001 gives an empty side, which is allowed. The UsageError below is not
                       // caught here, so it leaves the block before the commit.
                       const QString side = item.section(':', 1).trimmed();
                       if (!side.isEmpty() && side != QStringLiteral("借") && side != QStringLiteral("贷"))
                           throw adtool::UsageError{QStringLiteral("借贷只能是“借”或“贷”：") + item};
                       // The text before the colon is resolved to an account code, and that code,
                       // not the typed text, is used for both adding the account and setting its
                       // side.
                       const QString code = analysis::accountCodeOf(*db, item.section(':', 0, 0).trimmed());
                       g.addAccount(code, false);
                       // Only 贷 is set explicitly; 借 and an omitted side both keep what addAccount
                       // gave.
                       if (side == QStringLiteral("贷"))
                           g.setSide(code, side);
                   }
                   // The chart is computed before the commit, so a GraphError raised here also
                   // discards the generated data.
                   data = g.chart(from, to, measure, analysis::ChartKind(type));
                   tx.commit();
               } catch (const analysis::GraphError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const analysis::AccountToolError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // The names are indexed by the kind stored in the chart data, so they need the same
               // order as the list used to parse --type.
               const QStringList kinds{QStringLiteral("饼图"), QStringLiteral("曲线"), QStringLiteral("柱型")};
               c.out << "# " << data.title << "\t" << kinds[int(data.kind)] << "\n";
               QStringList header{QStringLiteral("科目"), QStringLiteral("标识")};
               // The column labels come from the first series and stand for all of them. With no
               // series, first() would be invalid, so the header then has just its two fixed
               // columns.
               if (!data.series.isEmpty())
                   header << data.series.first().labels;
               c.out << header.join('\t') << "\n";
               for (const analysis::ChartSeries &s : data.series) {
                   QStringList cells{s.title, s.side};
                   for (qint64 v : s.values)
                       cells << QString::number(v);
                   c.out << cells.join('\t') << "\n";
               }
               if (!show.isEmpty()) {
                   analysis::Txchartf w(data);
                   // The window lives on the stack, so Qt must not delete it when it closes.
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   // Showing a window only queues its layout and paint events; they are processed
                   // here so that the grab sees a finished chart.
                   QApplication::processEvents();
                   if (!adtool::savePicture(w.grab(), show)) {
                       c.err << QStringLiteral("无法写入截图“%1”").arg(show) << "\n";
                       return 1;
                   }
               }
               return 0;
           });
