// The bar's close control while a modal tool is open, on an X display (run
// by ctest's quit_under_modal_on_screen_* under openbox at both sizes): the
// toolkit keeps clicks from a window under a modal one, and the control
// still answers, saying why the program cannot end yet.
#include "app/x11_dock.h"
#include "projects/paper_exchange_windows.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QToolButton>

using namespace ad;

namespace {

using app::onscreen::waitFor;

class QuitUnderModalOnScreen : public app::MenusOnScreen {};

// 集中打印 open (a modal window over the bar): a click on the bar's ✕ and
// the manager's close request each say that 集中打印 is to be closed first,
// and both windows stay. With 集中打印 closed the ✕ asks as usual; 否 keeps
// the program.
TEST_F(QuitUnderModalOnScreen, TheBarsCloseControlSaysWhyWhileBatchPrintIsOpen)
{
    auto *control = bar->findChild<QToolButton *>("closeButton");
    ASSERT_TRUE(control && control->isVisible());
    const QString says = QStringLiteral("请先关闭窗口“集中打印”，再退出曜簿。");
    whileModal("ad::projects::Txdyf", [&] { clickMenu("N85Click"); }, [&](QWidget *print) {
        dialogs->shown.clear();
        ASSERT_TRUE(app::x11::sendClick(control, control->rect().center()));
        EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); })) << "the click went without a word";
        EXPECT_EQ(dialogs->last(), says);
        EXPECT_TRUE(print->isVisible());
        EXPECT_TRUE(bar->isVisible());
        if (!app::onscreen::underWindowManager())
            return;
        dialogs->shown.clear();
        ASSERT_TRUE(app::x11::requestCloseAsPager(bar));
        EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); })) << "the close request went without a word";
        EXPECT_EQ(dialogs->last(), says);
        EXPECT_TRUE(print->isVisible());
    });
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);

    dialogs->shown.clear();
    dialogs->answer(ui::Dialogs::Answer::No);
    ASSERT_TRUE(app::x11::sendClick(control, control->rect().center()));
    EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); }));
    EXPECT_EQ(dialogs->last(), QStringLiteral("是否退出主程序？"));
    EXPECT_TRUE(bar->isVisible());
}

} // namespace
