/*
 * Writes the cash or bank journal of a project as text, or saves a picture of the journal window
 * instead. Both ways share the same path first: options, choice of table, a check that the table
 * exists and the refusal of a stale ledger. Only then does the --show option decide between the
 * text writer and the window.
 */
#include "command.h"
#include "window_shot.h"
#include "ledger/derived_tables.h"
#include "stale_ledger.h"

#include "books/journal_view.h"
#include "platform/db/database.h"

#include <QApplication>

AD_COMMAND("journal", "--project 项目 --cash|--bank [--stale-ok] [--show 截图.png]",
           "输出现金日记帐或银行日记帐（制表符分隔，首行为字段名），或保存日记帐窗口的截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString shot = adtool::takeShotOption(args);
               const bool cash = args.removeAll("--cash") > 0;
               const bool bank = args.removeAll("--bank") > 0;
               const bool staleOk = adtool::takeStaleOk(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // The flags are equal both when neither is given and when both are, so one test
               // covers the two mistakes.
               if (cash == bank)
                   throw adtool::UsageError{QStringLiteral("请指定 --cash 或 --bank 之一")};
               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               const QString table = cash ? ledger::readTable(*project, QStringLiteral("xjrjz"))
                                          : ledger::readTable(*project, QStringLiteral("yhrjz"));
               if (!project->tableExists(table))
                   throw adtool::UsageError{QStringLiteral("日记帐没做：项目数据库中没有 ") + table};
               if (adtool::refuseStaleLedger(c, *project, staleOk))
                   return 1;
               if (shot.isEmpty()) {
                   books::writeJournalText(*project, table, c.out);
                   return 0;
               }
               books::Tzxjrjzf1 w(project, table);
               w.resize(820, 560);
               w.show();
               // Lets the shown window handle its pending layout and paint events before it is
               // grabbed.
               QApplication::processEvents();
               if (!adtool::savePicture(w.grab(), shot))
                   throw adtool::UsageError{QStringLiteral("无法保存截图：") + shot};
               // With a picture, the output is just the window title and the number of rows in its
               // dataset.
               c.out << w.windowTitle() << "\t" << w.dataset()->rowCount() << "\n";
               return 0;
           });
