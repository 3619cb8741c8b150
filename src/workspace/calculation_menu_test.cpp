// 审计计算 on a project opened as a user opens it: each command opens a new
// window of its calculation, registered under its words; 坏帐准备 modally.
#include "analysis/bad_debt_window.h"
#include "analysis/depreciation_window.h"
#include "analysis/finished_goods_window.h"
#include "analysis/inventory_window.h"
#include "analysis/loan_window.h"
#include "app/window_registry.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>

namespace ad::app {
namespace {

// Finds the visible top-level windows of a class, so that a test can run menu commands by handler
// name and compare what is on screen with the registry's count. The test first runs a command with
// no project open, then opens one and walks a table of commands. Each pass closes its windows
// before the next begins.
template <class W>
QList<W *> openWindows()
{
    QList<W *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<W *>(w); t && t->isVisible())
            out << t;
    return out;
}

template <class W>
QList<QWidget *> asWidgets()
{
    // A QList<W *> does not convert to QList<QWidget *>, so the pointers are copied; this gives
    // the table one function type for all window classes.
    QList<QWidget *> out;
    for (W *w : openWindows<W>())
        out << w;
    return out;
}

class CalculationMenu : public StartedProgram {};

TEST_F(CalculationMenu, EachCommandOpensItsWindowOverTheOpenProject)
{
    bar->runCommand("N29Click");
    EXPECT_TRUE(dialogs->said(QStringLiteral("请建立并选择相应的项目！")));
    EXPECT_TRUE(openWindows<analysis::Tdklxf>().isEmpty());

    openNewProject(QStringLiteral("计算公司"));
    WindowRegistry *registry = shell().registry;
    struct Case {
        const char *handler, *middle;
        QList<QWidget *> (*windows)();
    } cases[] = {
        {"N29Click", "贷款利息-", asWidgets<analysis::Tdklxf>},
        {"N30Click", "固定资产分析-", asWidgets<analysis::Tlgdzcf>},
        {"N31Click", "查询-", asWidgets<analysis::TWhzzbjc>},
        {"N32Click", "存贷计算-", asWidgets<analysis::TLCHF>},
        {"N34Click", "产成品-", asWidgets<analysis::Tzccpf1>},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handler);
        // Also the index of the first new entry: with 3 items before, the two windows are entries
        // 3 and 4.
        const int items = registry->count();
        bar->runCommand(c.handler);
        // The first call must return with its window still open, even for the modal one, or two
        // would not be found.
        bar->runCommand(c.handler);
        const QList<QWidget *> windows = c.windows();
        ASSERT_EQ(windows.size(), 2);  // a new window every time
        ASSERT_EQ(registry->count(), items + 2);
        EXPECT_TRUE(registry->item(items)->text().startsWith(state().xmmcnd + QString::fromUtf8(c.middle)))
            << registry->item(items)->text().toStdString();
        const bool modal = QString::fromLatin1(c.handler) == "N31Click";
        EXPECT_EQ(windows.first()->windowModality() == Qt::ApplicationModal, modal);
        for (QWidget *w : windows)
            w->close();
        QApplication::processEvents();
        // processEvents alone does not deliver deferred deletes here, so they are sent before the
        // registry is counted.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(registry->count(), items);
    }
}

} // namespace
} // namespace ad::app
