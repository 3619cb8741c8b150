// 审计分析's 往来分析 and 汇总分析 on a project opened as a user opens it:
// a new window per command, each with its own 窗口 item.
#include "analysis/ageing_window.h"
#include "analysis/composition_window.h"
#include "analysis/negative_window.h"
#include "analysis/summary_window.h"
#include "analysis/graph_window.h"
#include "app/window_registry.h"
#include "workspace/workspace_fixture.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>

namespace ad::app {
namespace {

template <class W>
QList<W *> openWindows()
{
    // Hidden windows are left out, so a closed one no longer counts even before it is deleted.
    // topLevelWidgets() promises no order, so callers should not take a position in this list for
    // the order of opening.
    QList<W *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<W *>(w); t && t->isVisible())
            out << t;
    return out;
}

class AnalysisMenu : public StartedProgram {};

TEST_F(AnalysisMenu, EachCommandOpensItsOwnRegisteredWindow)
{
    bar->runCommand("N15Click");
    EXPECT_TRUE(dialogs->said(QStringLiteral("请建立并选择相应的项目！")));
    EXPECT_TRUE(openWindows<analysis::Tzwlzf1>().isEmpty());

    openNewProject(QStringLiteral("往来公司"));
    WindowRegistry *registry = shell().registry;
    // The baseline for what follows: new entries go to the end, so the two windows opened next are
    // at items and items + 1.
    const int items = registry->count();
    bar->runCommand("N15Click");
    bar->runCommand("N15Click");
    const auto ageing = openWindows<analysis::Tzwlzf1>();
    ASSERT_EQ(ageing.size(), 2);
    ASSERT_EQ(registry->count(), items + 2);
    // Only the form of the time at the caption's end is checked: two windows opened within one
    // second may carry the same one.
    const QRegularExpression time("\\d\\d:\\d\\d:\\d\\d$");
    for (int i = 0; i < 2; ++i) {
        const QString caption = registry->item(items + i)->text();
        EXPECT_TRUE(caption.startsWith(state().xmmcnd + QStringLiteral("往来分析-"))) << caption.toStdString();
        EXPECT_TRUE(time.match(caption).hasMatch());
    }
    // A QPointer becomes null if its window is destroyed, so closing the first window cannot leave
    // a dangling pointer for the comparison below.
    QPointer<QWidget> second = registry->windowOf(registry->item(items + 1));
    registry->windowOf(registry->item(items))->close();
    QApplication::processEvents();
    // processEvents() alone does not run deleteLater() deletions here; they are delivered by hand
    // so that the closed window is really gone before the entries are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(registry->count(), items + 1);
    // The later entry moves up. With 3 entries at the start, the new ones stood at 3 and 4; after
    // the first closes, the second is found at 3.
    EXPECT_EQ(registry->windowOf(registry->item(items)), second);

    // The summary analysis: one more hyphen before its words.
    bar->runCommand("N16Click");
    ASSERT_EQ(openWindows<analysis::Tzxmhzf1>().size(), 1);
    const QString caption = registry->item(registry->count() - 1)->text();
    EXPECT_TRUE(caption.startsWith(state().xmmcnd + QStringLiteral("-汇总分析-"))) << caption.toStdString();
    EXPECT_TRUE(time.match(caption).hasMatch());

    // 图形分析 (menu and toolbar) opens modally; a project without a ledger says so.
    bar->runCommand("N14Click");
    // The command has returned with the window still open, so it is modal without a blocking
    // exec() and can be examined directly, with no timer.
    const auto graphs = openWindows<analysis::Tzzbfxf2>();
    ASSERT_EQ(graphs.size(), 1);
    EXPECT_EQ(graphs.first()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialogs->said(QStringLiteral("此项目没有生成分类帐！无法做图形分析")));
    EXPECT_TRUE(registry->item(registry->count() - 1)->text().startsWith(state().xmmcnd + QStringLiteral("图形分析-")));
    graphs.first()->close();

    // 负值分析 and 金额构成分析: a new window each, dated by the project's period.
    for (const char *handler : {"N17Click", "N18Click"})
        bar->runCommand(handler);
    ASSERT_EQ(openWindows<analysis::Twfuzhif>().size(), 1);
    ASSERT_EQ(openWindows<analysis::Tquxiangf>().size(), 1);
    // N18Click ran last, so the last entry is the one of 金额构成分析; the caption of 负值分析 is not
    // checked.
    EXPECT_TRUE(registry->item(registry->count() - 1)->text().startsWith(state().xmmcnd + QStringLiteral("金额构成分析-")));
    for (QWidget *w : {static_cast<QWidget *>(openWindows<analysis::Twfuzhif>().first()),
                       static_cast<QWidget *>(openWindows<analysis::Tquxiangf>().first())})
        w->close();
}

} // namespace
} // namespace ad::app
