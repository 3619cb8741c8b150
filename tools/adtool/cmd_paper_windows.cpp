/*
 * Opens a project's wizard at the phase given and places one of its paper windows over it for a
 * screenshot. The window name selects what is built, and some dialogs get sample input or a
 * selection so that the picture is not empty. Most of them share a PaperAdder set up from the
 * wizard's own site and Appbook. The chosen window is then positioned, captured through the
 * session and destroyed before the adder and the session it depends on.
 */
#include "app/app_state.h"
#include "command.h"
#include "wizard_session.h"
#include "papers/paper_adding.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "projects/audit_wizard.h"
#include "projects/paper_adding_dialogs.h"
#include "projects/project_info_form.h"
#include "projects/project_register.h"
#include "projects/project_tree.h"
#include "projects/template_drag_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>

namespace {

void centre(QWidget &w)
{
    // Sizes the window to its contents first; the windows centred here have not been shown yet,
    // and the position is worked out from their width and height.
    w.adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w.move(screen.center() - QPoint(w.width() / 2, w.height() / 2));
}

} // namespace

// Shows one of the wizard's paper windows over the wizard of a project and
// saves a picture of the screen (for the documentation; under xvfb-run).
AD_COMMAND("paper-window",
           "项目键 阶段 (Tzsjf2|Txaddlxf|Txcywsmbf|Txdgtzf|Tzsjxmjbxkf1) 截图.png",
           "在审计向导旁显示添加底稿的对话框或窗口，保存屏幕截图",
           [](adtool::Context &c) {
               c.requireHome();
               if (c.args.size() != 4)
                   throw adtool::UsageError{QStringLiteral("用法：paper-window 项目键 阶段 窗口 截图.png")};
               const QString key = c.args[0], phase = c.args[1], which = c.args[2], png = c.args[3];
               adtool::refuseOutputFile(png);
               adtool::WizardSession session(c, key);
               if (!session.showPhase(phase, c.err))
                   return 1;
               ad::projects::Tfrm_mhxm &wizard = session.wizard;
               ad::db::Database &system = *session.system;
               const ad::app::AppState &s = ad::app::state();
               // Opens the whole phase tree behind the dialog, so that the picture shows the
               // papers and not only the top level.
               wizard.jd_treeview()->expandAll();

               // Declared before shown, so it is destroyed after the dialogs that are given it.
               ad::papers::PaperAdder adder(*session.project, wizard.site(), wizard.Appbook);
               std::unique_ptr<QWidget> shown;
               if (which == "Tzsjf2") {
                   auto *d = new ad::projects::Tzsjf2;
                   d->Edit1->setText(QStringLiteral("函证"));
                   d->Edit2->setText(QStringLiteral("银行"));
                   shown.reset(d);
               } else if (which == "Txaddlxf") {
                   auto *d = new ad::projects::Txaddlxf(adder, {}, s.workpath);
                   // Picks the button by its id in the group, not by its position on the dialog.
                   d->radioItems->button(1)->setChecked(true);
                   shown.reset(d);
               } else if (which == "Txcywsmbf") {
                   auto *d = new ad::projects::Txcywsmbf(adder, {}, s.sourcepath);
                   d->FileListBox1->setCurrentRow(0);
                   shown.reset(d);
               } else if (which == "Tzsjxmjbxkf1") {
                   shown.reset(new ad::projects::Tzsjxmjbxkf1(*session.project));
               } else if (which == "Txdgtzf") {
                   auto *w = new ad::projects::Txdgtzf(system);
                   // The unique_ptr owns this window. If closing it also deleted it, the pointer
                   // would later delete the same object again.
                   w->setAttribute(Qt::WA_DeleteOnClose, false);
                   // Depth 0 expands the top-level items only, so their direct children show and
                   // deeper levels stay folded.
                   w->TreeView1->expandToDepth(0);
                   shown.reset(w);
               } else {
                   throw adtool::UsageError{QStringLiteral("未知窗口：%1").arg(which)};
               }
               // This window is shown first and then placed in relation to the wizard by
               // chuangkouweizhi. The others are centred on the screen before they appear.
               if (which == "Txdgtzf") {
                   shown->show();
                   wizard.chuangkouweizhi(&wizard, shown.get());
               } else {
                   centre(*shown);
                   shown->show();
               }
               session.screenshot(png);
               // The cast gives null for the other windows, so just this form is hidden, and that
               // happens before shown destroys it.
               if (auto *info = qobject_cast<ad::projects::Tzsjxmjbxkf1 *>(shown.get()))
                   info->hide(); // looking is not editing: nothing is saved
               return 0;
           });
