#include "app/app_state.h"
#include "command.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "projects/audit_wizard.h"
#include "projects/project_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

// Shows the audit wizard of a project with one paper opened beside it, as
// the workspace does, and saves a picture of the screen (support and the
// screenshots of the documentation; run under xvfb-run without a display).
AD_COMMAND("wizard",
           "show 项目键 阶段 底稿 [表页] 截图.png",
           "显示审计向导并打开一张底稿，保存屏幕截图",
           [](adtool::Context &c) {
               const QString home = c.requireHome();
               if (c.args.size() < 5 || c.args.first() != "show")
                   throw adtool::UsageError{QStringLiteral("用法：wizard show 项目键 阶段 底稿 [表页] 截图.png")};
               const QString key = c.args[1], phase = c.args[2], book = c.args[3];
               const QString sheet = c.args.size() > 5 ? c.args[4] : QString();
               const QString png = c.args.last();

               auto system = ad::db::Database::open(home + "DATA/mhsys.db");
               auto project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
               ad::app::AppState &s = ad::app::state();
               s.installpath = home;
               s.sourcepath = home + "SOURCE/";
               s.xmkey = key;
               s.workpath = home + "WORK/" + key + "/";
               s.projectOpen = true;

               ad::projects::Tfrm_mhxm wizard;
               wizard.projectDatabase = [&]() -> ad::db::Database & { return *project; };
               wizard.systemDatabase = [&]() -> ad::db::Database & { return *system; };
               ad::projects::Tfrm_xmtree tree;
               tree.services.systemDatabase = [&]() -> ad::db::Database & { return *system; };
               wizard.dock(&tree);
               tree.createxm();
               wizard.placeAtLeft();
               wizard.show();
               wizard.sjjdqs();
               const int g = wizard.outbar()->findGroup(phase);
               if (g < 0) {
                   c.err << QStringLiteral("项目没有阶段：") << phase << "\n";
                   return 1;
               }
               wizard.outbar()->setActiveGroup(g);
               int found = 1;
               wizard.findtree(book, sheet, found);
               if (found != -1) {
                   c.err << QStringLiteral("阶段中没有底稿：") << book << "\n";
                   return 1;
               }
               QElapsedTimer t;
               t.start();
               while (t.elapsed() < 1500) {
                   QApplication::processEvents();
                   QThread::msleep(20);
               }
               QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
               if (!shot.save(png))
                   throw std::runtime_error(QStringLiteral("无法写入截图“%1”").arg(png).toStdString());
               wizard.Appbook->closeAll();
               return 0;
           });
