// 科目比照分析, 开户行倒帐, 科目变动 and 科目余额方向检查 on a project opened
// as a user opens it: each command a new registered window.
#include "analysis/bank_transfer_window.h"
#include "analysis/direction_window.h"
#include "analysis/movement_window.h"
#include "analysis/ratio_window.h"
#include "app/menu_tree.h"
#include "app/window_registry.h"
#include "workspace/workspace_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

namespace ad::app {
namespace {

class AccountCheckMenu : public StartedProgram {};

template <class W>
int openCount()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<W *>(w) && w->isVisible())
            ++n;
    return n;
}

TEST_F(AccountCheckMenu, EachCommandOpensItsWindowUnderItsWords)
{
    // 开户行倒帐 is offered in the menu.
    bool enabled = false;
    for (const TopMenu &top : workspaceMenuTree())
        for (const MenuEntry &e : top.entries)
            if (e.caption == QStringLiteral("开户行倒帐"))
                enabled = !e.disabled && e.handler == "N24Click";
    EXPECT_TRUE(enabled);

    openNewProject(QStringLiteral("比照公司"));
    WindowRegistry *registry = shell().registry;
    const struct {
        const char *handler, *words;
        std::function<int()> count;
    } commands[] = {{"N19Click", "科目比照分析-", openCount<analysis::TWFzfmf>},
                    {"N24Click", "开户行倒帐-", openCount<analysis::TWyhckf>},
                    {"N25Click", "科目变动情况分析-", openCount<analysis::TWkmbdf>},
                    {"N26Click", "科目余额方向检查-", openCount<analysis::TWkmyef>}};
    for (const auto &c : commands) {
        const int items = registry->count();
        bar->runCommand(c.handler);
        bar->runCommand(c.handler);
        EXPECT_EQ(c.count(), 2) << c.handler;
        ASSERT_EQ(registry->count(), items + 2) << c.handler;
        EXPECT_TRUE(registry->item(items)->text().startsWith(state().xmmcnd + QString::fromUtf8(c.words)))
            << registry->item(items)->text().toStdString();
    }
    // Dates and year from the project's period, not from its display text.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<analysis::TWyhckf *>(w)) {
            EXPECT_EQ(t->Edit2()->text(), "20230101");
            EXPECT_EQ(t->Edit3()->text(), "20231231");
        }
        if (auto *r = qobject_cast<analysis::TWFzfmf *>(w))
            EXPECT_EQ(r->findChild<QLineEdit *>("Edit3")->text(), "2023");
    }
    // The direction check ran when it showed: the new project's ledger is empty.
    EXPECT_TRUE(dialogs->said(QStringLiteral("未查询到相关记录!")));
}

} // namespace
} // namespace ad::app
