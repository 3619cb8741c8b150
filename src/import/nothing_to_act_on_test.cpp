// Buttons of the template windows clicked with nothing for them to act on
// (no name selected, no step chosen, a row already at the end it would move
// past) say why in Chinese and change nothing.
#include "flow/step_hub_window.h"
#include "import/delivered_templates.h"
#include "import/sql_step_editor.h"
#include "import/structure_editor.h"
#include "import/template_library_window.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ad;
using namespace ad::import;

namespace {

// Clicks the row's first cell as a user does.
void clickRow(QAbstractItemView *view, const QModelIndex &index)
{
    // visualRect is relative to the visible part of the view, so a row out of sight must be
    // scrolled in first or the click would miss it. The click goes to the viewport, which is where
    // an item view receives the mouse.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Runs one table of cases through the same steps: build the window, prepare it, click the button,
// then compare the message and the state.
TEST(NothingToActOn, EachButtonSaysWhyAndChangesNothing)
{
    FlowProject p;
    testkit::ScriptedDialogsGuard dialogs;
    const QString dbase = delivered::Dbase;
    const QString projectPath = p.install.dataPath() + p.key + ".db";
    struct Case {
        const char *what;
        // A function instead of a finished window, so that each window exists only during its own
        // case. The lambdas capture the project and the paths by reference, which is fine as long
        // as the cases stay inside this test.
        std::function<std::unique_ptr<QWidget>()> make;
        // What the user does before the click; the state that must not change.
        std::function<void(QWidget &)> prepare;
        std::function<QString(QWidget &)> state;
        const char *button;
        const char *says;
    };
    auto targetNames = [](QWidget &w) { return static_cast<TemplateChooser &>(w).chosen().join(','); };
    auto fieldOrder = [](QWidget &w) {
        auto *grid = w.findChild<QTableWidget *>("DBGrid1");
        QStringList names;
        for (int r = 0; r < grid->rowCount(); ++r)
            names << grid->item(r, 0)->text();
        return names.join(',');
    };
    // Takes a function from row count to row, since the count is known only once the window has
    // filled its grid. At least two rows are required, or first and last would be the same and
    // there would be no neighbour to swap with.
    auto clickField = [](int (*which)(int rows)) {
        return [which](QWidget &w) {
            auto *grid = w.findChild<QTableWidget *>("DBGrid1");
            ASSERT_GT(grid->rowCount(), 1);
            clickRow(grid, grid->model()->index(which(grid->rowCount()), 0));
        };
    };
    const Case cases[] = {
        {"模板导出 > with no name selected",
         [&] { return std::make_unique<Tlmboutf>(*p.system, p.install.dataPath()); }, [](QWidget &) {}, targetNames,
         "IncludeBtn", "请先选择要移动的模板"},
        {"数据转换 编辑 with no step chosen",
         [&] { return std::make_unique<Tlzlf>(*p.system, Tlzlf::Inputs{p.install.root(), p.key, dbase}); },
         [](QWidget &) {}, [](QWidget &) { return QString(); }, "Button2", "请先选择要编辑的处理步骤"},
        {"结构定义 上移 on the first field", [&] { return std::make_unique<Tlzhmbf2>(*p.system, dbase); },
         clickField([](int) { return 0; }), fieldOrder, "Button7", "已经在最前面，不能再上移"},
        {"结构定义 下移 on the last field", [&] { return std::make_unique<Tlzhmbf2>(*p.system, dbase); },
         clickField([](int rows) { return rows - 1; }), fieldOrder, "Button6", "已经在最后面，不能再下移"},
        {"数据置换 ∧ on the first step",
         [&] { return std::make_unique<TlsjSQLf>(*p.system, projectPath, p.install.root(), dbase); },
         [](QWidget &w) {
             // Two steps are added so that a move that wrongly went ahead would show as a changed
             // order.
             QTest::mouseClick(w.findChild<QPushButton *>("Button5"), Qt::LeftButton);  // 增加
             QTest::mouseClick(w.findChild<QPushButton *>("Button5"), Qt::LeftButton);
             auto *steps = w.findChild<QListWidget *>("TreeView1");
             ASSERT_EQ(steps->count(), 2);
             clickRow(steps, steps->model()->index(0, 0));
         },
         [](QWidget &w) {
             auto *steps = w.findChild<QListWidget *>("TreeView1");
             return steps->item(0)->text() + ',' + steps->item(1)->text();
         },
         "Button1", "已经在最前面，不能再上移"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> w = c.make();
        w->show();
        c.prepare(*w);
        // A failed ASSERT inside prepare only leaves that lambda. This check stops the test before
        // it clicks in a window that isn't ready.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QString before = c.state(*w);
        // Drops messages from the preparation, so that only the click below can supply the
        // expected one.
        dialogs->shown.clear();
        auto *button = w->findChild<QPushButton *>(c.button);
        ASSERT_NE(button, nullptr);
        // A disabled button would swallow the click without a word, so it has to stay enabled to
        // give its reason.
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QString::fromUtf8(c.says));
        EXPECT_EQ(c.state(*w), before);
    }
}

} // namespace
