/*
 * Opens a project's wizard at a fixed phase, puts one of three maintenance windows over it and
 * saves the picture. The window name picks a branch that builds the dialog and fills it with
 * something worth showing. The branches then join in one path that shows, sizes and centres the
 * dialog before the session takes the screenshot. The session owns the databases the dialogs work
 * on, so it is created first and must outlive them.
 */
#include "app/app_state.h"
#include "command.h"
#include "wizard_session.h"
#include "projects/apply_template_set.h"
#include "projects/paper_docking_window.h"
#include "projects/paper_maintenance_windows.h"
#include "projects/paper_redo.h"
#include "projects/template_set_editor_window.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QScreen>
#include <QTreeWidget>

namespace {

// Uses the window's present size, so the size must be settled before the call. An 800 by 600
// window on a free area of 1920 by 1080 at the origin goes to 959 - 400 = 559 and 539 - 300 = 239.
void centre(QWidget &w)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w.move(screen.center() - QPoint(w.width() / 2, w.height() / 2));
}

} // namespace

// Shows a paper-maintenance window over the wizard of a project and saves a
// picture of the screen (for the documentation; under xvfb-run). The redo
// dialog is shown with its gauge only: looking does not redo the papers.
AD_COMMAND("maintenance-window", "项目键 (Tzdgglf4|Tzdgglf7|Tzdgglf9) 截图.png",
           "在审计向导旁显示模板制作、底稿对接或底稿重做窗口，保存屏幕截图",
           [](adtool::Context &c) {
               c.requireHome();
               if (c.args.size() != 3)
                   throw adtool::UsageError{QStringLiteral("用法：maintenance-window 项目键 窗口 截图.png")};
               const QString key = c.args[0], which = c.args[1], png = c.args[2];
               // Tested before the session is built, so an unsuitable output path fails before any
               // window is opened.
               adtool::refuseOutputFile(png);
               adtool::WizardSession session(c, key);
               if (!session.showPhase(QStringLiteral("审计实施"), c.err))
                   return 1;
               const ad::app::AppState &s = ad::app::state();
               ad::db::Database &system = *session.system;
               // Declared after session and so destroyed before it: the dialog goes while the
               // databases it refers to are still open.
               std::unique_ptr<QDialog> shown;
               if (which == "Tzdgglf4") {
                   auto *w = new ad::projects::Tzdgglf4(system, c.home, ad::projects::paperTemplateRoot(c.home));
                   // Picks the third child of a top-level item, where there is one. The loop does
                   // not stop at the first match, so the last top-level item with more than two
                   // children decides the selection.
                   for (int i = 0; i < w->TreeView1->topLevelItemCount(); ++i)
                       if (w->TreeView1->topLevelItem(i)->childCount() > 2)
                           w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(i)->child(2));
                   w->browseTo(s.workpath);
                   w->FileListBox1->setCurrentRow(0);
                   shown.reset(w);
               } else if (which == "Tzdgglf7") {
                   auto *w = new ad::projects::Tzdgglf7(
                       *session.project, system,
                       {ad::projects::paperTemplateRoot(c.home), s.workpath, key, c.home + "SOURCE/",
                        ad::projects::registeredPaperSet(system, key)});
                   w->ComboBox1->setCurrentText(QStringLiteral("审计报告"));
                   w->ComboBox3->setCurrentText(QStringLiteral("审计实施"));
                   shown.reset(w);
               } else if (which == "Tzdgglf9") {
                   auto *w = new ad::projects::Tzdgglf9(*session.project, system,
                                                         {{}, c.home + "DATA/", s.workpath, c.home, key});
                   // The job sets a status line and a fixed progress value in place of the real
                   // work. It holds w and system without owning them, which works because the
                   // dialog is destroyed before the session.
                   w->setJob([w, &system, key] {
                       w->setStatus(QStringLiteral("底稿模板：%1").arg(ad::projects::registeredPaperSet(system, key)));
                       w->setProgress(30);
                   });
                   shown.reset(w);
               } else {
                   throw adtool::UsageError{QStringLiteral("未知窗口：%1").arg(which)};
               }
               // Modality has to be set before show to take effect. The size is then adjusted
               // after showing and before centring, because centre reads the width and height.
               shown->setModal(false);
               shown->show();
               shown->adjustSize();
               centre(*shown);
               session.screenshot(png);
               return 0;
           });
