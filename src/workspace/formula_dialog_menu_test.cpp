// The 取数公式 items on an open project: with an Excel paper open at a cell,
// each formula item opens its dialog over the engine.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "workspace/workspace_fixture.h"
#include "install/content.h"
#include "projects/audit_wizard.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"
#include "reports/fetch_hooks.h"
#include "platform/office/appbook.h"
#include "platform/ui/outlook_bar.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

using namespace ad;

namespace {

class FormulaDialogMenuTest : public app::StartedProgram {
protected:
    void openSampleProject()
    {
        openNewProject(QStringLiteral("示例公司"));
        ASSERT_TRUE(app::state().projectOpen);
    }
    // Opens the first sheet of the first Excel book of any phase, as a
    // double click in the wizard does.
    void openExcelPaper()
    {
        auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
        ASSERT_NE(wizard, nullptr);
        for (int g = 1; g < wizard->outbar()->groupCount(); ++g) {
            wizard->outbar()->setActiveGroup(g);
            QTreeWidget *t = wizard->jd_treeview();
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                QTreeWidgetItem *book = t->topLevelItem(i);
                if (projects::nodeImage(book) != 0 || book->childCount() == 0)
                    continue;
                t->setCurrentItem(book->child(0));
                wizard->zshowewp();
                ASSERT_NE(wizard->Appbook->activeWorkbook(), nullptr);
                return;
            }
        }
        FAIL() << "no Excel paper in the paper set";
    }
};

TEST_F(FormulaDialogMenuTest, FormulaItemsOpenTheirDialogs)
{
    reports::installFetchHooks();  // as the program does at start
    openSampleProject();
    openExcelPaper();
    const QPair<const char *, const char *> items[] = {
        {"N50Click", "Tzbbf4"}, {"N51Click", "Tzbbf10"}, {"N52Click", "Tzbbf11"}, {"N53Click", "Tzbbf9"}};
    QString seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            seen = w->objectName();
            w->close();
        }
    });
    poll.start(10);
    for (const auto &[handler, dialog] : items) {
        SCOPED_TRACE(handler);
        seen.clear();
        dialogs->shown.clear();
        bar->runCommand(handler);
        EXPECT_EQ(seen, dialog);
        EXPECT_FALSE(dialogs->said("该功能尚在建设中。"));
    }
    poll.stop();
    // The paper window goes before the program, as when the auditor quits.
    qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard)->Appbook->closeAll();
}

} // namespace
