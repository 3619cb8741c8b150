// Depreciation of the fixed assets for one month.
#include "analysis_project.h"
#include "command.h"

#include "analysis/depreciation.h"
#include "analysis/depreciation_window.h"
#include "window_shot.h"

#include "app/input_checks.h"

#include <QComboBox>

// Works in the order check, write, compute, list, picture. Options are checked first; then assets,
// method mappings and the month are stored, the depreciation is computed for the stored month, and
// the list is read back through the filter. The pictures come last, from windows opened on the
// same database. Notes and errors go to err, and the list goes to the normal output.
AD_COMMAND("depreciation",
           "--project 项目 [--add-asset 字段=值[,字段=值…]]… [--month yyyymmdd] [--map-refresh] [--map 原=标准[:率]]… "
           "[--filter 方法|正常期内|超期] [--show 截图.png] [--show-mapping 截图.png]",
           "固定资产分析：增加资产（字段名同 GDZC，如 资产名称、GRRQ、ZCYZ、ZJNX、CZL、ZJFF），折旧方法对应，按折旧月份计算每项资产的可折旧年限、折旧率与本月折旧并列出；--show 存窗口截图，--show-mapping 存折旧方法对应对话框截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString month = adtool::takeOption(args, "--month");
               const QString filter = adtool::takeOption(args, "--filter");
               const QString show = adtool::takeShotOption(args);
               const QString showMapping = adtool::takeShotOption(args, "--show-mapping");
               const bool refresh = args.removeAll("--map-refresh") > 0;
               QStringList maps, assets;
               // Each call takes one occurrence out of args and the null string ends the loop, so
               // the option can be repeated and the order given is kept. The --map loop works the
               // same way.
               for (QString a; !(a = adtool::takeOption(args, "--add-asset")).isNull();)
                   assets << a;
               for (QString m; !(m = adtool::takeOption(args, "--map")).isNull();)
                   maps << m;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               // Every mapping and the month checked before anything is written.
               struct Mapping {
                   QString source, target;
                   std::optional<double> rate;
               };
               QVector<Mapping> mappings;
               for (const QString &m : maps) {
                   // Splits at the first "=" and then at the first ":" after it: "A=B:5" gives
                   // source A, target B and rate text 5. "A=B" and "A=B:" both leave the rate
                   // unset, which is not the same as a rate of 0.
                   Mapping one{m.section('=', 0, 0), m.section('=', 1).section(':', 0, 0), std::nullopt};
                   const QString rateText = m.section('=', 1).section(':', 1);
                   if (!rateText.isEmpty()) {
                       double rate = 0;
                       adtool::refuseProblem(app::amountTextProblem(rateText, QStringLiteral("折旧率"), &rate));
                       one.rate = rate;
                   }
                   // Both tests are needed: "=B" has an empty source, while "AB" without the sign
                   // puts the whole text into the source and would otherwise look like a mapping
                   // with an empty target.
                   if (one.source.isEmpty() || !m.contains('='))
                       throw adtool::UsageError{QStringLiteral("--map 要写成 原=标准[:率]")};
                   adtool::refuseProblem(analysis::methodMappingProblem(one.source, one.target, one.rate));
                   mappings << one;
               }
               if (!month.isNull())
                   adtool::refuseProblem(analysis::depreciationMonthProblem(month));
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               // A method the list can show: a standard one, one the assets
               // carry or one this run gives them.
               auto methodNamed = [&](const QString &name) {
                   // The new assets are not in GDZC yet at this point, so their texts are searched
                   // for a ZJFF pair. The field name is compared without regard to case or
                   // surrounding blanks, while the method must match exactly once trimmed: "zjff =
                   // A" counts as method A.
                   for (const QString &a : assets)
                       for (const QString &pair : a.split(','))
                           if (pair.section('=', 0, 0).trimmed().compare("ZJFF", Qt::CaseInsensitive) == 0 &&
                               pair.section('=', 1).trimmed() == name)
                               return true;
                   return analysis::standardDepreciationMethods().contains(name) ||
                          db->scalar("SELECT COUNT(*) FROM GDZC WHERE ZJFF = ?1", {name}).toInt() > 0;
               };
               // The two term names and 全部 are not methods, so they are let through before
               // methodNamed is asked.
               if (!filter.isEmpty() && filter != QStringLiteral("正常期内") && filter != QStringLiteral("超期") &&
                   filter != QStringLiteral("全部") && !methodNamed(filter))
                   throw adtool::UsageError{QStringLiteral("固定资产中没有折旧方法“%1”").arg(filter.left(app::kMaxNameLength))};
               try {
                   if (!assets.isEmpty()) {
                       // As 增加记录 and the cells typed into the new row.
                       db::Transaction tx(*db);
                       for (const QString &a : assets) {
                           const qint64 row = analysis::addAsset(*db);
                           // Each --add-asset makes one row, and its pairs are cut at the commas:
                           // "资产名称=A,ZCYZ=1000" sets two fields. A value therefore cannot contain
                           // a comma, but it may contain "=", since everything after the first one
                           // belongs to it.
                           for (const QString &pair : a.split(',', Qt::SkipEmptyParts)) {
                               if (!pair.contains('='))
                                   throw adtool::UsageError{QStringLiteral("--add-asset 要写成 字段=值,…")};
                               analysis::setAssetField(*db, row, pair.section('=', 0, 0), pair.section('=', 1));
                           }
                       }
                       // Reached once all pairs of all assets are set. The mapping, month and
                       // computing steps below run after this commit and are not part of the
                       // transaction.
                       tx.commit();
                   }
                   // The refresh comes before the mappings given with --map, so that those are
                   // written last and stand.
                   if (refresh)
                       analysis::refreshMethodMapping(*db);
                   for (const Mapping &m : mappings)
                       analysis::setMethodMapping(*db, m.source, m.target, m.rate);
                   // Applied once after the whole set is stored, and just when --map was used;
                   // --map-refresh alone does not lead here.
                   if (!maps.isEmpty())
                       analysis::applyMethodMapping(*db);
                   if (!month.isNull())
                       analysis::setDepreciationMonth(*db, month);
                   // The month is read back from the database, so a run without --month computes
                   // for the month stored earlier.
                   for (const QString &note : analysis::computeDepreciation(*db, analysis::depreciationMonth(*db)))
                       c.err << note << "\n";
               } catch (const analysis::DepreciationError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // At most one of the two is filled: a term name goes to term, and anything else,
               // including 全部 or no filter at all, goes to method.
               QString method, term;
               if (filter == QStringLiteral("正常期内") || filter == QStringLiteral("超期"))
                   term = filter;
               else
                   method = filter;
               QVariantList params;
               // The call fills params along with the SQL text. It stands in a statement of its
               // own because the order in which function arguments are evaluated is not fixed, and
               // params must be complete before printResult receives it.
               const QString list = analysis::depreciationListSql(method, term, QString(), params);
               // The outer SELECT fixes which columns appear and in what order. Its 12 columns
               // pair by position with the 12 headings below, so both lists have to be changed
               // together.
               adtool::printResult(c, *db,
                                   "SELECT \"资产名称\", GRRQ, LBMC, ZCYZ, ZJNX, CZL, ZJFF, KZJNX, CAST(NZJL AS TEXT) "
                                   "AS NZJL, CAST(YZJL AS TEXT) AS YZJL, DWZJ, CAST(JTZJ AS TEXT) AS JTZJ FROM (" +
                                       list + ")",
                                   params,
                                   {"资产名称", "购入日期", "类别名称", "资产原值", "折旧年限", "残值率", "折旧方法",
                                    "可折旧年限", "年折旧率", "月折旧率", "单位折旧", "应计提折旧"});
               if (!show.isEmpty()) {
                   analysis::Tlgdzcf w(db);
                   // The entry is chosen by its text, so that the window shows the same selection
                   // as the printed list. For a text the box does not hold, findText gives -1, and
                   // that index clears the selection.
                   if (!method.isEmpty())
                       w.methodFilter()->setCurrentIndex(w.methodFilter()->findText(method));
                   if (!term.isEmpty())
                       w.termFilter()->setCurrentIndex(w.termFilter()->findText(term));
                   if (!adtool::saveWindowShot(c, w, show))
                       return 1;
               }
               // Independent of --show: both pictures can be asked for in one run, and a failure
               // of the first ends the command before this one.
               if (!showMapping.isEmpty()) {
                   analysis::TZJFFF d(db);
                   if (!adtool::saveWindowShot(c, d, showMapping))
                       return 1;
               }
               return 0;
           });
