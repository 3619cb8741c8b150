// 财务帐表 > 简式报表 and the accounting-flow window's button on a project
// opened as a user opens it.
#include "app/window_registry.h"
#include "workspace/workspace_fixture.h"
#include "flow/accounting_flow_window.h"
#include "reports/simple_statement_window.h"

#include <QApplication>
#include <QTabWidget>

namespace ad::app {
namespace {

QList<reports::Tzjsbbf1 *> simpleWindows()
{
    QList<reports::Tzjsbbf1 *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<reports::Tzjsbbf1 *>(w); s && s->isVisible())
            out << s;
    return out;
}

class SimpleStatementMenu : public StartedProgram {};

TEST_F(SimpleStatementMenu, OpensOnceAndReactivates)
{
    // Without a project the guard speaks.
    bar->runCommand("N86Click");
    EXPECT_TRUE(dialogs->said(QStringLiteral("请建立并选择相应的项目！")));
    EXPECT_TRUE(simpleWindows().isEmpty());

    openNewProject(QStringLiteral("简式公司"));
    bar->runCommand("N86Click");
    ASSERT_EQ(simpleWindows().size(), 1);
    reports::Tzjsbbf1 *w = simpleWindows().first();
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("简式报表-")));
    EXPECT_TRUE(dialogs->said(QStringLiteral("本项目尚无简式报表，已按行业“企业会计准则”调入报表模板“企业会计准则简式报表”")));
    EXPECT_EQ(w->tabs()->tabText(0), QStringLiteral("资产负债表"));
    const int items = shell().registry->count();

    // A second opening, from the menu or from the accounting-flow window,
    // re-activates the same window.
    bar->runCommand("N86Click");
    ASSERT_TRUE(import::TlkjlclF::openSimpleReports());
    import::TlkjlclF::openSimpleReports()();
    EXPECT_EQ(simpleWindows().size(), 1);
    EXPECT_EQ(shell().registry->count(), items);
    w->close();
    QApplication::processEvents();
    EXPECT_EQ(shell().registry->count(), items - 1);
}

} // namespace
} // namespace ad::app
