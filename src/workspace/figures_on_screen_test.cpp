// Figures and window menus as a user meets them by mouse under openbox, on
// books whose amounts run to fourteen digits: 余额表's column cut by the
// window's edge and its footer show each figure whole or as "###", also
// after three clicks on the scroll bar's arrow with 冻结 6; the result
// frame's 窗口 menu lists a result after it was opened empty; 全部关闭
// leaves no window it lists open.
#include "app/result_frame.h"
#include "app/window_registry.h"
#include "books/trial_balance_window.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/whole_numbers.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/painted_texts.h"
#include "testkit/shown_figures.h"
#include "workspace/query_on_screen_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

using testkit::cellsNotPainted;
using testkit::footerFaults;

class FiguresOnScreen : public app::QueryOnScreen {
protected:
    // A sample company's amounts as a larger company carries them.
    double amountsTimes() const override { return 4999; }

    // 余额表 opened by its menu, its cells drawn through a recorder.
    books::TLBARF *openBalances()
    {
        auto *balances = openTool<books::TLBARF>("N8Click");
        if (!balances)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return balances->model()->rowCount() > 0; })) << "余额表 shows no rows";
        ui::DataGrid *grid = balances->grid();
        grid->view()->setStyle(&painted);
        if (grid->frozenView())
            grid->frozenView()->setStyle(&painted);
        drain();
        return balances;
    }
    // Every figure drawn in view and in the footer is whole or "###".
    void expectFiguresWhole(ui::DataGrid *grid, const QString &where)
    {
        painted.cells.clear();
        grid->view()->viewport()->repaint();
        if (grid->frozenView())
            grid->frozenView()->viewport()->repaint();
        const QStringList cut = painted.cutFigures(grid->view()->font());
        EXPECT_TRUE(cut.isEmpty()) << where.toStdString() << ": drawn cut: " << cut.join(" | ").toStdString();
        const QStringList footer = footerFaults(grid);
        EXPECT_TRUE(footer.isEmpty()) << where.toStdString() << ": " << footer.join("\n").toStdString();
    }

    // Lives as long as the program: the windows it draws go after the test.
    testkit::PaintedTexts &painted = *[] {
        auto *style = new testkit::PaintedTexts;
        style->setParent(qApp);
        return style;
    }();
};

// As it opens: the column the window's edge cuts shows "###" or whole
// figures in its cells and its footer, and every footer sum reads with the
// separators its cells use.
TEST_F(FiguresOnScreen, ABalanceColumnCutByTheEdgeShowsWholeFiguresOrHashes)
{
    books::TLBARF *balances = openBalances();
    ASSERT_NE(balances, nullptr);
    ui::DataGrid *grid = balances->grid();
    QTableView *view = grid->view();
    const auto cutColumn = [&] {
        for (int c : grid->visibleColumns()) {
            const int left = view->columnViewportPosition(c);
            if (left < view->viewport()->width() && left + view->columnWidth(c) > view->viewport()->width())
                return c;
        }
        return -1;
    };
    // Where the edge cuts no column, the user narrows the window by half a column.
    if (cutColumn() < 0) {
        balances->resize(balances->width() - view->columnWidth(grid->visibleColumns().last()) / 2, balances->height());
        ASSERT_TRUE(waitFor([&] { return cutColumn() >= 0; })) << "no column is cut by the edge";
    }
    const int cut = cutColumn();
    drain();
    expectFiguresWhole(grid, QStringLiteral("as opened"));
    EXPECT_FALSE(grid->footerText(cut).isEmpty()) << "the cut column has no sum";

    // Fourteen-digit figures, with separators in the footer as in the cells.
    const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(,\\d{3})*\\.\\d{2}$"));
    int large = 0;
    for (int c : grid->visibleColumns()) {
        const QString sum = grid->footerText(c);
        if (sum.isEmpty())
            continue;
        EXPECT_TRUE(grouped.match(sum).hasMatch()) << "column " << c << " sums as " << sum.toStdString();
        large += sum.size() >= 17 ? 1 : 0;  // "73,059,045,767.90"
    }
    EXPECT_GT(large, 0) << "no sum of eleven digits before the point";

    // Narrowed step by step: whichever column the edge cuts.
    const int width = balances->width();
    for (int step = 1; step <= 4; ++step) {
        balances->resize(width - step * 37, balances->height());
        ASSERT_TRUE(waitFor([&] { return balances->width() == width - step * 37; }));
        drain();
        expectFiguresWhole(grid, QStringLiteral("narrowed by %1 px").arg(step * 37));
    }
    lookAt(balances, QStringLiteral("cut-column"));
}

// 冻结 6 typed in, then the scroll bar's right arrow clicked three times:
// each click paints every cell in view again (no old "###" stays beside new
// digits) and every figure is whole or "###".
TEST_F(FiguresOnScreen, ThreeArrowClicksAfterFreezingSixLeaveEveryFigureWhole)
{
    books::TLBARF *balances = openBalances();
    ASSERT_NE(balances, nullptr);
    ui::DataGrid *grid = balances->grid();
    QTableView *view = grid->view();
    auto *frozen = balances->findChild<QSpinBox *>("SpinEdit1");
    ASSERT_TRUE(frozen && frozen->isVisible());
    ASSERT_TRUE(testkit::mouseClick(frozen, Qt::LeftButton, {}, QPoint(frozen->width() / 3, frozen->height() / 2)));
    testkit::keyClick(frozen, Qt::Key_A, Qt::ControlModifier);
    testkit::keyClicks(frozen, "6");
    testkit::keyClick(frozen, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return grid->frozenColumnsShown() > 1 && grid->frozenColumnsShown() == frozen->value(); }))
        << grid->frozenColumnsShown() << " frozen, the box says " << frozen->value();
    if (grid->frozenView())
        grid->frozenView()->setStyle(&painted);
    drain();
    expectFiguresWhole(grid, QStringLiteral("冻结 %1").arg(frozen->value()));

    QScrollBar *bar = view->horizontalScrollBar();
    ASSERT_GE(bar->maximum() - bar->value(), 3) << "too little to scroll";
    const int arrow = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    for (int click = 1; click <= 3; ++click) {
        const int before = bar->value();
        painted.cells.clear();
        ASSERT_TRUE(testkit::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - arrow / 2, bar->height() / 2)));
        ASSERT_TRUE(waitFor([&] { return bar->value() != before && !painted.cells.isEmpty(); })) << "the arrow did not scroll";
        drain();
        const QStringList missing = cellsNotPainted(view, painted);
        EXPECT_TRUE(missing.isEmpty()) << "click " << click << ": cells left with their old paint: "
                                       << missing.join(' ').toStdString();
        const QStringList cut = painted.cutFigures(view->font());
        EXPECT_TRUE(cut.isEmpty()) << "click " << click << ": drawn cut: " << cut.join(" | ").toStdString();
        const QStringList footer = footerFaults(grid);
        EXPECT_TRUE(footer.isEmpty()) << "click " << click << ": " << footer.join("\n").toStdString();
    }
    lookAt(balances, QStringLiteral("frozen-scrolled"));
}

class WindowMenusOnScreen : public app::QueryOnScreen {
protected:
    app::Tmhdgworkf *frame() const { return app::shell().resultFrame; }
    // The frame's 窗口 menu dropped by a click on its title; false when it
    // does not drop.
    bool dropFramesWindowMenu()
    {
        QMenuBar *menuBar = frame()->menuBar();
        QMenu *menu = frame()->windowMenu();
        inFront(menuBar);
        testkit::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(menu->menuAction()).center());
        return waitFor([menu] { return menu->isVisible(); });
    }
    // The frame's 窗口 menu opened while it lists nothing (its title greyed:
    // nothing drops), then Esc.
    void openEmptyAndEscape()
    {
        ASSERT_TRUE(frame()->mdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(waitFor([&] { return !frame()->windowMenu()->menuAction()->isEnabled(); }))
            << "窗口 is not greyed while it lists nothing";
        QMenuBar *menuBar = frame()->menuBar();
        inFront(menuBar);
        testkit::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(frame()->windowMenu()->menuAction()).center());
        drain();
        testkit::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : menuBar, Qt::Key_Escape);
        drain();
        app::onscreen::closeMenus();
    }
    // 查询 → 凭证库 → 执行查询: the result shown in the frame.
    QMdiSubWindow *runQuery()
    {
        query::Tzfindf1 *query = openQueryOn(QStringLiteral("凭证库"));
        if (!query)
            return nullptr;
        const QList<QMdiSubWindow *> before = frame()->mdiArea()->subWindowList();
        click(query->BitBtn2);  // 执行查询
        QMdiSubWindow *result = nullptr;
        EXPECT_TRUE(waitFor([&] {
            for (QMdiSubWindow *sub : frame()->mdiArea()->subWindowList())
                if (!before.contains(sub) && sub->isVisible())
                    result = sub;
            return result != nullptr;
        })) << "执行查询 showed no result";
        return result;
    }
    // The result picked from the frame's 窗口 menu.
    void pickFromFramesMenu(QMdiSubWindow *sub)
    {
        ASSERT_TRUE(dropFramesWindowMenu()) << "the frame's 窗口 does not drop";
        QAction *item = nullptr;
        for (QAction *a : frame()->windowMenu()->actions())
            if (a->data().value<QObject *>() == sub)
                item = a;
        ASSERT_NE(item, nullptr) << "窗口 does not list the result";
        ASSERT_TRUE(testkit::clickMenuItem(frame()->windowMenu(), item));
        EXPECT_TRUE(waitFor([&] { return frame()->mdiArea()->activeSubWindow() == sub; }));
    }
};

// 窗口 → 查询结果 shows the frame; its 窗口 opened empty and left with Esc
// still drops and lists the result 执行查询 adds, and again after
// 全部窗口全清 and one more look at the empty menu.
TEST_F(WindowMenusOnScreen, TheResultFramesWindowMenuListsAResultAfterBeingOpenedEmpty)
{
    app::WindowRegistry *registry = app::shell().registry;
    app::onscreen::clickMenuEntry(bar, registry->findByCaption(QStringLiteral("查询结果")), "窗口 → 查询结果");
    ASSERT_TRUE(waitFor([&] { return frame()->isVisible(); })) << "查询结果 did not show";
    openEmptyAndEscape();

    QMdiSubWindow *first = runQuery();
    ASSERT_NE(first, nullptr);
    pickFromFramesMenu(first);
    app::onscreen::screenshot(QStringLiteral("result-frame-window-menu"));

    // 编辑 → 全部窗口全清, one look at the empty 窗口, Esc, another run.
    QAction *clear = frame()->findChild<QAction *>("N10");
    ASSERT_NE(clear, nullptr);
    QMenu *edit = frame()->findChild<QMenu *>("N1");
    QMenuBar *menuBar = frame()->menuBar();
    inFront(menuBar);
    testkit::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(edit->menuAction()).center());
    ASSERT_TRUE(waitFor([&] { return edit->isVisible(); })) << "编辑 did not drop";
    ASSERT_TRUE(testkit::clickMenuItem(edit, clear));
    ASSERT_TRUE(waitFor([&] { return frame()->mdiArea()->subWindowList().isEmpty(); })) << "全部窗口全清 left a result";
    openEmptyAndEscape();
    QMdiSubWindow *second = runQuery();
    ASSERT_NE(second, nullptr);
    pickFromFramesMenu(second);
}

// 执行查询 and 余额表, then 窗口 → 全部关闭: no window 窗口 lists stays
// open, the result frame and its results included.
TEST_F(WindowMenusOnScreen, CloseAllLeavesNoListedWindowOpen)
{
    ASSERT_NE(runQuery(), nullptr);
    auto *balances = openTool<books::TLBARF>("N8Click");
    ASSERT_NE(balances, nullptr);
    app::WindowRegistry *registry = app::shell().registry;
    const auto openListed = [&] {
        QStringList open;
        for (int i = 0; i < registry->count(); ++i)
            if (QWidget *w = registry->windowOf(registry->item(i)); w && w->isVisible())
                open << registry->item(i)->text();
        return open;
    };
    ASSERT_GE(openListed().size(), 3) << openListed().join(" | ").toStdString();
    app::onscreen::clickMenuEntry(bar, registry->closeAllAction(), "窗口 → 全部关闭");
    EXPECT_TRUE(waitFor([&] { return openListed().isEmpty(); })) << "still open: " << openListed().join(" | ").toStdString();
    EXPECT_TRUE(frame()->mdiArea()->subWindowList().isEmpty()) << "a result stayed";
    EXPECT_TRUE(waitFor([&] { return registry->count() == 1; })) << registry->count() << " items listed";
}

} // namespace
