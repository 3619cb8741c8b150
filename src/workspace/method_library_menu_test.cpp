// 审计方法库 and the toolbar's 方法库 open one library window per project.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "workspace/program.h"
#include "workspace/workspace_bar.h"
#include "projects/project_tree.h"
#include "query/method_library_window.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

using namespace ad;

// Drives the menu entry and the toolbar command against the same global state, first with no
// project and then with one set by hand, and counts the visible library windows afterwards.
TEST(MethodLibraryMenu, BothEntriesOpenOneWindowForTheProject)
{
    testkit::InstalledProject project;
    testkit::ScriptedDialogsGuard dialogs;
    // The state is global to the process, so it is reset here and again at the end to keep tests
    // independent.
    app::state() = app::AppState{};
    auto program = std::make_unique<app::Program>();
    program->createForms();
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    tree->services.openRegistration = [](const QString &) {};
    auto *bar = static_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);

    bar->menuAction("N33Click")->trigger();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请建立并选择相应的项目！"));

    // Stands in for opening a project through the tree: database, open flag, name and data path
    // are set directly.
    app::dataModule().zselectdatabase(project.install.dataPath() + project.key + ".MDB");
    app::state().projectOpen = true;
    app::state().xmmcnd = QStringLiteral("样本公司-20230101-20231231");
    app::state().datapath = project.install.dataPath();
    bar->menuAction("N33Click")->trigger();
    bar->runCommand("bsSkinSpeedButton10Click");
    // Hidden top-level widgets are listed too, hence the visibility check; two entries giving one
    // window means the second reused or replaced the first.
    QList<query::Tzsjffkf1 *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<query::Tzsjffkf1 *>(w); t && t->isVisible())
            open << t;
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0]->windowTitle().startsWith(QStringLiteral("样本公司-20230101-20231231审计方法-")));
    open[0]->close();
    program.reset();
    app::state() = app::AppState{};
}
