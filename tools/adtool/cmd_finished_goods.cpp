// The finished-goods ledger by month, level and field group.
#include "analysis_project.h"
#include "stale_ledger.h"
#include "app/books_generation.h"
#include "command.h"

#include "analysis/finished_goods.h"
#include "analysis/finished_goods_window.h"
#include "window_shot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// The command turns its options into a filter and a set of field groups, prints the ledger those
// select, and then, if asked, repeats the same choices in the windows to picture them. A missing
// ledger, a database error or a failed picture returns 1; bad options throw UsageError.
AD_COMMAND("finished-goods",
           "--project 项目 [--month yyyymm | --year] [--level K [--multi]] [--account 科目] [--groups 借,贷,数量,金额] "
           "[--show 截图.png] [--show-fields 截图.png]",
           "产成品：按月份或全年、科目级次与科目编号列出产成品帐，字段按借/贷/数量/金额分组显示；--show 存窗口截图，--show-fields 存显示字段调整截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               analysis::FinishedGoodsFilter f;
               f.month = adtool::takeOption(args, "--month");
               // removeAll returns how many copies it took out, so a repeated flag still counts as
               // given, and the flag no longer appears in the leftover check below.
               f.wholeYear = args.removeAll("--year") > 0;
               const QString level = adtool::takeOption(args, "--level");
               f.multiLevel = args.removeAll("--multi") > 0;
               f.account = adtool::takeOption(args, "--account");
               const QString groups = adtool::takeOption(args, "--groups");
               const QString show = adtool::takeShotOption(args);
               const QString showFields = adtool::takeShotOption(args, "--show-fields");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               // The test is for null, not empty, so a level that was given but is blank still
               // reaches toInt and is refused. When the option is absent, the filter keeps its
               // default level.
               if (!level.isNull()) {
                   bool ok = false;
                   f.level = level.toInt(&ok);
                   if (!ok || f.level < 1)
                       throw adtool::UsageError{QStringLiteral("--level 要正整数")};
               }
               analysis::FinishedGoodsGroups g;
               // Without --groups the default groups stand. With it, each group not named is
               // switched off: 借,数量 turns debit and quantity on, credit and amount off.
               if (!groups.isNull()) {
                   const QStringList on = groups.split(',', Qt::SkipEmptyParts);
                   for (const QString &s : on)
                       if (!QStringList{"借", "贷", "数量", "金额"}.contains(s.trimmed()))
                           throw adtool::UsageError{QStringLiteral("--groups 只能含 借、贷、数量、金额")};
                   g = {on.contains("借"), on.contains("贷"), on.contains("数量"), on.contains("金额")};
               }
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               adtool::requireCurrentLedger(*db);
               if (!db->tableExists("CCPK3")) {
                   c.err << QStringLiteral("没有产成品帐，请先执行会计流程") << "\n";
                   return 1;
               }
               // With neither a month nor --year, the earliest ledger month is taken. This has to
               // come before the filter check, which judges the completed filter.
               if (!f.wholeYear && f.month.isEmpty())
                   f.month = db->scalar(ad::app::ledgerSql(*db, "SELECT yf FROM {flzyf} ORDER BY yf LIMIT 1")).toString();
               try {
                   // The check is handed the database as well as the filter, so a failing query
                   // inside it is reported as a database error instead of escaping the command.
                   adtool::refuseProblem(analysis::finishedGoodsFilterProblem(*db, f));
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // The groups are not passed to finishedGoodsQuery, so the choice can reach it only
               // through the database. Keep this call ahead of building the query.
               analysis::applyFinishedGoodsGroups(*db, g);
               const analysis::FinishedGoodsQuery q = analysis::finishedGoodsQuery(*db, f);
               // An empty statement means there is nothing to print; the pictures below are still
               // made.
               if (!q.sql.isEmpty())
                   adtool::printResult(c, *db, q.sql, q.params, q.titles);
               if (!show.isEmpty()) {
                   // The window is driven as a user would drive it: field groups first, then
                   // period, level and account, and showGrid last so that it works from the
                   // finished settings.
                   analysis::Tzccpf1 w(db, QString());
                   w.debitBox()->setChecked(g.debit);
                   w.creditBox()->setChecked(g.credit);
                   w.quantityBox()->setChecked(g.quantity);
                   w.amountBox()->setChecked(g.amount);
                   // setChecked does not emit the clicked signal, so the handler is called
                   // directly once all four boxes are set.
                   w.groupClick();
                   w.wholeYearBox()->setChecked(f.wholeYear);
                   if (!f.wholeYear)
                       w.monthList()->setCurrentIndex(w.monthList()->findText(f.month));
                   // The level number is used directly as the list index, so level 2 selects index
                   // 2, the third entry.
                   w.levelList()->setCurrentIndex(f.level);
                   w.multiLevelBox()->setChecked(f.multiLevel);
                   w.accountEdit()->setText(f.account);
                   w.showGrid();
                   if (!adtool::saveWindowShot(c, w, show))
                       return 1;
               }
               if (!showFields.isEmpty()) {
                   analysis::Tzccpf2 d(db);
                   if (!adtool::saveWindowShot(c, d, showFields))
                       return 1;
               }
               return 0;
           });
