/*
 * Prints one month of the FLZ ledger as tab-separated text, or loads that month into the trial
 * balance window and saves a picture of it. Both paths share the same checks first: the table must
 * exist, a stale ledger must be accepted, and the month must be well formed and have rows. The
 * text path then builds one query, optionally narrowed to an account level, and streams its rows.
 * The picture path sets the window's controls, triggers its refresh and grabs the result.
 */
#include "command.h"
#include "window_shot.h"
#include "app/books_generation.h"
#include "stale_ledger.h"

#include <QDate>

#include "books/trial_balance.h"
#include "books/trial_balance_window.h"
#include "platform/db/query_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include "platform/db/database.h"


AD_COMMAND("tb", "--project 项目 --month YYYYMM [--level N] [--stale-ok] [--show 截图.png [--prefix 科目] [--pivot]]",
           "按月输出科目余额表（FLZ 行，制表符分隔，首行为字段名）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString month = adtool::takeOption(args, "--month");
               const QString levelText = adtool::takeOption(args, "--level");
               // The prefix and --pivot take effect only when a picture is requested; the text
               // output does not use them.
               const QString prefix = adtool::takeOption(args, "--prefix");
               const QString shot = adtool::takeShotOption(args);
               const bool pivot = args.removeAll("--pivot") > 0;
               const bool staleOk = adtool::takeStaleOk(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty() || month.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project 或 --month")};
               const QString dbPath = adtool::projectDatabasePath(c, key);
               // This read-only connection serves the checks and the text output. The window
               // further down gets a connection of its own, opened in the default mode.
               auto project = db::Database::open(dbPath, db::Database::Mode::ReadOnly);
               if (!project->tableExists("FLZ"))
                   throw adtool::UsageError{QStringLiteral("分类帐没做")};
               if (adtool::refuseStaleLedger(c, *project, staleOk))
                   return 1;
               {
                   // Adding a day turns the month into a full date that QDate can judge: 202303
                   // becomes 20230301 and is valid, while 202313 becomes 20231301 and is refused.
                   const QDate first = QDate::fromString(month + "01", "yyyyMMdd");
                   if (month.size() != 6 || !first.isValid())
                       throw adtool::UsageError{QStringLiteral("月份应为 YYYYMM，如 202303：%1").arg(month)};
                   // The {FLZ} placeholder is not SQL, so the text must go through ledgerSql
                   // before it runs. A month without rows is an error here, not an empty table.
                   if (project->scalar(ad::app::ledgerSql(*project, "SELECT COUNT(*) FROM {FLZ} WHERE YF = ?1"), {month}).toInt() == 0)
                       throw adtool::UsageError{QStringLiteral("分类帐中没有 %1 月份").arg(month)};
               }
               books::TrialBalance tb(*project);
               if (!shot.isEmpty()) {
                   // The window itself on the project, saved as a picture.
                   auto rw = db::Database::open(dbPath);
                   auto *w = new books::TLBARF(rw, c.home + "WORK/" + key + "/");
                   w->resize(1400, 700);
                   w->show();
                   // Month, account prefix and level are set before refreshClick is called.
                   // findText returns -1 for a month not in the list, which leaves the box with no
                   // current entry.
                   w->monthList()->setCurrentIndex(w->monthList()->findText(month));
                   w->accountEdit()->setText(prefix);
                   // Level N selects entry N, and entry 0 stands for no --level.
                   w->levelList()->setCurrentIndex(levelText.isEmpty() ? 0 : levelText.toInt());
                   w->refreshClick();
                   if (pivot) {
                       // setChecked does not emit clicked, so the handler is called by hand after
                       // the box is ticked.
                       w->pivotBox()->setChecked(true);
                       w->pivotClick();
                   }
                   // Lets pending show and layout events run before the window is grabbed.
                   QApplication::processEvents();
                   // The result is held back so that the row count is printed and the window
                   // closed before a failed save is thrown.
                   const bool saved = adtool::savePicture(w->grab(), shot);
                   c.out << "行数（已载入）：" << w->model()->rowCount() << "\n";
                   w->close();
                   if (!saved)
                       throw adtool::UsageError{QStringLiteral("无法保存截图：") + shot};
                   return 0;
               }
               QString sql = ad::app::ledgerSql(*project, "SELECT * FROM {FLZ} WHERE KMBH IS NOT NULL AND YF=?1");
               if (!levelText.isEmpty()) {
                   bool ok = false;
                   const int level = levelText.toInt(&ok);
                   const QVector<int> lengths = tb.levelLengths();
                   // Levels count from 1 and there is one length per level: with three lengths, 1
                   // to 3 pass and 4 is refused. levelCondition therefore gets an index that fits.
                   if (!ok || level < 1 || level > lengths.size())
                       throw adtool::UsageError{QStringLiteral("级次应为 1 到 %1 的数字：%2").arg(lengths.size()).arg(levelText)};
                   sql += " AND " + books::levelCondition(lengths, level, false);
               }
               // Added last, because SQL wants ORDER BY after every condition.
               sql += " ORDER BY KMBH";
               auto st = project->prepare(sql);
               st.bind(1, month);
               bool header = false;
               while (st.next()) {
                   const int n = st.columnCount();
                   // The names come from the statement on the first row; the flag also records
                   // whether there were rows at all.
                   if (!header) {
                       QStringList names;
                       for (int i = 0; i < n; ++i)
                           names << st.columnName(i);
                       c.out << names.join('\t') << "\n";
                       header = true;
                   }
                   QStringList cells;
                   for (int i = 0; i < n; ++i)
                       cells << adtool::tsvCell(st.value(i));
                   c.out << cells.join('\t') << "\n";
               }
               // The month check counted rows without the KMBH and level conditions, so the query
               // can still come back empty. The header line is then taken from the table's
               // columns.
               if (!header)
                   c.out << project->columns("FLZ").join('\t') << "\n";
               return 0;
           });
