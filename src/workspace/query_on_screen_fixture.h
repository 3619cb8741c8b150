#pragma once
// 查询 worked by the mouse on the shown bar: the toolbar's 查询, a library
// chosen in its tree, 高级设置's 排序 set for a field, 执行查询.
#include "query/field_display_settings_dialog.h"
#include "query/query_window.h"
#include "platform/db/query_model.h"
#include "query/result_window.h"
#include "testkit/adtool_run.h"
#include "testkit/frame_wait.h"
#include "testkit/mouse_drag.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>

namespace ad::app {

class QueryOnScreen : public MenusOnScreen {
protected:
    // A double click on a row of the grid, in its first shown column.
    static void doubleClickRow(ui::DataGrid *grid, int row)
    {
        QTableView *view = grid->view();
        int column = 0;
        while (column + 1 < view->model()->columnCount() && view->isColumnHidden(column))
            ++column;
        const QModelIndex at = view->model()->index(row, column);
        inFront(view);
        view->scrollTo(at);
        onscreen::drain();
        testkit::doubleClick(view->viewport(), view->visualRect(at).center());
        onscreen::drain();
    }
    // A command of adtool run beside the program, as another process.
    void adtoolBeside(const QStringList &args)
    {
        const testkit::ToolRun run = testkit::runAdtool(args);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
    }
    // The first row whose field holds the value, -1 when none.
    static int rowWith(const db::QueryModel *model, const QString &field, const QString &value)
    {
        const int c = model->columnIndex(field);
        for (int r = 0; c >= 0 && r < model->rowCount(); ++r)
            if (model->value(r, c).toString() == value)
                return r;
        return -1;
    }
    // The look each open grid makes while the program is idle, made now.
    static void lookEverywhere()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                if (auto *model = qobject_cast<db::QueryModel *>(view->model()))
                    model->lookForChanges();
        onscreen::drain();
    }
    // A click lands on whatever is in front at its place: the user first
    // brings forward the window it is meant for, and within the query
    // results' frame its sub-window, by a click on the sub-window's title.
    static void inFront(QWidget *w)
    {
        if (!w->window()->isActiveWindow())
            onscreen::bringToFront(w->window());
        for (QWidget *p = w; p; p = p->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(p)) {
                if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub)
                    pickFromWindowMenu(sub);
                break;
            }
    }
    // The frame's results are maximized, one in view: the user picks
    // another from its 窗口 menu.
    static void pickFromWindowMenu(QMdiSubWindow *sub)
    {
        auto *frame = qobject_cast<QMainWindow *>(sub->mdiArea()->window());
        QMenu *menu = frame ? frame->findChild<QMenu *>("N11") : nullptr;
        ASSERT_TRUE(menu) << "no 窗口 menu on the results' frame";
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->data().value<QObject *>() == sub)
                item = a;
        ASSERT_TRUE(item) << "the 窗口 menu does not list the result";
        QMenuBar *bar = frame->menuBar();
        testkit::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(onscreen::waitFor([menu] { return menu->isVisible(); })) << "窗口 did not drop";
        ASSERT_TRUE(testkit::clickMenuItem(menu, item));
        ASSERT_TRUE(onscreen::waitFor([sub] { return sub->mdiArea()->activeSubWindow() == sub; }));
    }
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w && w->isVisible());
        inFront(w);
        ASSERT_TRUE(testkit::mouseClick(w));
    }
    static void clickItem(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        inFront(tree);
        tree->scrollToItem(item);
        testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }

    // 查询 on the toolbar, then `library` clicked in its tree: the window,
    // shown and framed, or nullptr (the failure said).
    query::Tzfindf1 *openQueryOn(const QString &library)
    {
        onscreen::clickToolButton(bar, "bsSkinSpeedButton1Click");
        query::Tzfindf1 *query = nullptr;
        if (!onscreen::waitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *q = qobject_cast<query::Tzfindf1 *>(w); q && q->isVisible())
                        query = q;
                return query != nullptr;
            })) {
            ADD_FAILURE() << "查询 opened no window";
            return nullptr;
        }
        EXPECT_TRUE(testkit::waitForFrame(query)) << "the window manager never framed 查询";
        QTreeWidgetItem *target = nullptr;
        for (QTreeWidgetItemIterator it(query->TreeView1); *it && !target; ++it)
            if ((*it)->parent() && (*it)->text(0) == library)
                target = *it;
        if (!target) {
            ADD_FAILURE() << "查询 lists no " << library.toStdString();
            return nullptr;
        }
        clickItem(query->TreeView1, target);
        if (!onscreen::waitFor([&] { return query->TreeView1->currentItem() == target; })) {
            ADD_FAILURE() << library.toStdString() << " took no click";
            return nullptr;
        }
        onscreen::drain();
        return query;
    }

    // 查询 → `library` → 高级设置 → 排序 of `field` (its caption) = 是 →
    // 执行查询; `result` is the result window shown.
    void runQuerySortedBy(const QString &library, const QString &field, query::Tzfindf2 *&result)
    {
        result = nullptr;
        query::Tzfindf1 *query = openQueryOn(library);
        ASSERT_NE(query, nullptr);

        bool sorted = false;
        whileModal("ad::query::Tzfindf6", [&] { click(query->BitBtn3); }, [&](QWidget *d) {
            QTableView *grid = qobject_cast<query::Tzfindf6 *>(d)->grid();
            const int sortColumn = 4;  // 排序
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                if (grid->model()->index(r, 1).data().toString() != field)
                    continue;
                grid->scrollTo(grid->model()->index(r, sortColumn));
                testkit::doubleClick(grid->viewport(), grid->visualRect(grid->model()->index(r, sortColumn)).center());
                QComboBox *box = nullptr;
                ASSERT_TRUE(onscreen::waitFor([&] { return (box = grid->findChild<QComboBox *>()) && box->isVisible(); }));
                testkit::keyClick(box, Qt::Key_Up);  // 是
                testkit::keyClick(box, Qt::Key_Return);
                onscreen::drain();
                sorted = grid->model()->index(r, sortColumn).data().toString() == QStringLiteral("是");
            }
        });
        ASSERT_TRUE(sorted) << field.toStdString() << " was not set to be sorted";

        click(query->BitBtn2);  // 执行查询
        ASSERT_TRUE(onscreen::waitFor([&] {
            for (QWidget *x : QApplication::allWidgets())
                if (auto *r = qobject_cast<query::Tzfindf2 *>(x); r && r->isVisible() && !r->runSql().isEmpty())
                    result = r;
            return result != nullptr;
        })) << "执行查询 showed no result";
        ASSERT_TRUE(result->message().isEmpty()) << result->message().toStdString();
        ASSERT_TRUE(result->runSql().contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive));
    }
};

} // namespace ad::app
