/*
 * Tests the registry in two ways: its placement arithmetic through static functions, and its menu
 * items through tool windows opened with openToolWindow. That function takes no registry, so the
 * fixture publishes one in the shared shell and puts an open project into the shared state. The
 * fixture registers the frame first, which makes it item 0 and starts the tool windows at index 1.
 */
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "testkit/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ad;

struct PlacementCase {
    int width, bottom;
    QRect current, expected;
};

TEST(WindowRegistry, PlacementRectangle)
{
    // Each expected height is the bottom less 116, so 738 gives 622 and 1000 gives 884. In the
    // third case 1025 falls just short of four fifths of 1282 (1025.6), so the standard frame
    // applies. In the fourth, 300 + 900 passes 1024, so the left edge moves back to 1024 − 900 =
    // 124.
    const PlacementCase cases[] = {
        // 1024 screen, task bar at 738: x = 205 (204.8), width 819, height 622.
        {1024, 738, QRect(10, 10, 300, 200), QRect(205, 116, 819, 622)},
        // A window at least four fifths wide keeps its left edge and width.
        {1024, 738, QRect(3, 40, 900, 200), QRect(3, 116, 900, 622)},
        // 1282 / 5 = 256.4 → 256; 1282 − 256.4 = 1025.6 → 1026.
        {1282, 1000, QRect(0, 0, 1025, 10), QRect(256, 116, 1026, 884)},
        // ... but never beyond the screen's edges.
        {1024, 738, QRect(300, 40, 900, 200), QRect(124, 116, 900, 622)},
        {1024, 738, QRect(-20, 40, 1100, 200), QRect(0, 116, 1024, 622)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::WindowRegistry::placement(c.width, c.bottom, c.current), c.expected);
    // A plain qRound would give 3 here.
    EXPECT_EQ(app::WindowRegistry::roundHalfEven(2.5), 2);
    EXPECT_EQ(app::WindowRegistry::roundHalfEven(3.5), 4);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu = new QMenu;
        registry = new app::WindowRegistry(menu);
        app::shell().registry = registry;
        frame = new QWidget;
        registry->zaddwindows("查询结果", frame, "查询结果");
        app::state().projectOpen = true;
        app::state().xmmcnd = "甲公司-20230101-20231231";
    }
    // The shared pointer is cleared before its target is freed, and the registry goes before the
    // menu it points to.
    void TearDown() override
    {
        app::shell().registry = nullptr;
        app::state() = app::AppState{};
        delete registry;
        delete menu;
        delete frame;
    }
    QWidget *open(const app::ToolKind &kind)
    {
        return app::openToolWindow(kind, [] { return new QWidget; });
    }
    QMenu *menu;
    app::WindowRegistry *registry;
    QWidget *frame;
};

TEST_F(RegistryTest, ReactivatingKindReusesTheOpenWindow)
{
    // The last field allows reuse. The lookup text is the project label plus "-余额表-", which is the
    // caption without its eight-character time.
    app::ToolKind trial{"余额表", "-余额表-", true};
    QWidget *first = open(trial);
    ASSERT_TRUE(first);
    QWidget *second = open(trial);
    EXPECT_EQ(first, second);
    ASSERT_EQ(registry->count(), 2);
    QString caption = registry->item(1)->text();
    EXPECT_TRUE(caption.startsWith("甲公司-20230101-20231231-余额表-"));
    EXPECT_TRUE(QRegularExpression("\\d\\d:\\d\\d:\\d\\d$").match(caption).hasMatch());
    EXPECT_EQ(registry->checkedItem(), registry->item(1));

    // Another project: the lookup text differs, so a new window opens.
    app::state().xmmcnd = "乙公司-20230101-20231231";
    QWidget *third = open(trial);
    EXPECT_NE(third, first);
    EXPECT_EQ(registry->count(), 3);
    registry->closeAllToolWindows();
    QApplication::processEvents();
}

TEST_F(RegistryTest, KindsWithTheSameMiddleTextAreToldApart)
{
    // Both captions begin with the same text, so only the kind can tell the two windows apart.
    QWidget *query = open({"查询", "查询-", true});
    QWidget *other = open({"坏帐查询", "查询-", true});
    EXPECT_NE(query, other);
    EXPECT_EQ(registry->findmenuw(app::state().xmmcnd + "查询-", "查询", false), query);
    EXPECT_EQ(registry->findmenuw(app::state().xmmcnd + "查询-", "坏帐查询", false), other);
    EXPECT_EQ(registry->findmenuw(app::state().xmmcnd + "查询-", "查账", false), nullptr);
    registry->closeAllToolWindows();
    QApplication::processEvents();
}

TEST_F(RegistryTest, ClosingAWindowRemovesOnlyItsItem)
{
    QWidget *a = open({"往来分析", "往来分析-", false});
    QWidget *b = open({"往来分析", "往来分析-", false});
    QWidget *c = open({"负值分析", "负值分析-", false});
    ASSERT_NE(a, b);  // a kind that does not re-activate opens a second window
    QString captionA = registry->item(1)->text(), captionC = registry->item(3)->text();
    // Ticking the last window first shows that the tick survives the removal of another item,
    // while its index drops from 3 to 2.
    registry->zsetactivewindows(c);
    b->close();
    QApplication::processEvents();
    // With no event loop running, processEvents does not deliver deferred deletes, so they are
    // sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(registry->count(), 3);
    EXPECT_EQ(registry->item(0)->text(), "查询结果");
    EXPECT_EQ(registry->item(1)->text(), captionA);
    EXPECT_EQ(registry->item(2)->text(), captionC);
    EXPECT_EQ(registry->checkedItem(), registry->item(2));

    registry->closeAllToolWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry->count(), 1);
    EXPECT_EQ(registry->item(0)->text(), "查询结果");
}

TEST_F(RegistryTest, GuardRefusesWithoutAProject)
{
    testkit::ScriptedDialogsGuard dialogs;
    app::state().projectOpen = false;
    // Stays false only if the guard refuses before the factory runs.
    bool created = false;
    QWidget *w = app::openToolWindow({"查询", "查询-", true}, [&] {
        created = true;
        return new QWidget;
    });
    EXPECT_EQ(w, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");
    EXPECT_EQ(registry->count(), 1);
}
