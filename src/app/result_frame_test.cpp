#include "app/result_frame.h"
#include "app/shell.h"
#include "testkit/scripted_dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;

// Two results opened in the same second carry the same caption: each 窗口
// item still reaches its own window and goes with it.
TEST(ResultFrame, WindowItemsFollowTheirWindowNotTheCaption)
{
    testkit::ScriptedDialogsGuard dialogs;
    app::Tmhdgworkf frame;
    frame.timer()->stop();
    const QString caption = QStringLiteral("甲公司-2023查询-09:15:02");
    auto *first = new QLabel("first");
    auto *second = new QLabel("second");
    QMdiSubWindow *firstSub = frame.addResultWindow(first, caption);
    QMdiSubWindow *secondSub = frame.addResultWindow(second, caption);
    ASSERT_EQ(frame.windowMenu()->actions().size(), 2);

    frame.zcomboboxclick(frame.windowMenu()->actions()[1]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), secondSub);
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), firstSub);

    // Closing the second leaves the item of the first, which still works.
    secondSub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame.windowMenu()->actions().size(), 1);
    frame.mdiArea()->setActiveSubWindow(nullptr);
    frame.zcomboboxclick(frame.windowMenu()->actions()[0]);
    EXPECT_EQ(frame.mdiArea()->activeSubWindow(), firstSub);
}
