// The bar's close control while a modal tool is open, on an X display (run
// by ctest's quit_under_modal_on_screen_* under openbox and bare, at both
// sizes): the toolkit keeps clicks from a window under a modal one, and the
// control still answers, saying why the program cannot end yet. Clicks go
// through the X server as a mouse's do (XInput2 where the server has it).
#include "app/x11_dock.h"
#include "projects/paper_exchange_windows.h"
#include "testkit/hardware_input.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QToolButton>

using namespace ad;

namespace {

using app::onscreen::waitFor;

class QuitUnderModalOnScreen : public app::MenusOnScreen {};

// A modal window open over the bar: a click on the bar's ✕ and the
// manager's close request each say which window is to be closed first, and
// both windows stay. With it closed the ✕ asks as usual; 否 keeps the
// program.
TEST_F(QuitUnderModalOnScreen, TheBarsCloseControlSaysWhyWhileAModalWindowIsOpen)
{
    ASSERT_TRUE(testkit::pressesLikeHardware()) << "the X server takes no XTEST input";
    auto *control = bar->findChild<QToolButton *>("closeButton");
    ASSERT_TRUE(control && control->isVisible());
    const struct {
        const char *handler, *kind, *title;
    } modals[] = {
        {"N85Click", "ad::projects::Txdyf", "集中打印"},
        {"bsSkinSpeedButton3Click", "ad::import::TlkjlclF", "会计流处理"},
    };
    for (const auto &m : modals) {
        SCOPED_TRACE(m.title);
        const QString says = QStringLiteral("请先关闭窗口“%1”，再退出曜簿。").arg(QString::fromUtf8(m.title));
        whileModal(m.kind, [&] { clickMenu(m.handler); }, [&](QWidget *modal) {
            dialogs->shown.clear();
            ASSERT_TRUE(testkit::mouseClick(control)) << "the click never reached the program";
            EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); })) << "the click went without a word";
            EXPECT_EQ(dialogs->last(), says);
            EXPECT_TRUE(modal->isVisible());
            EXPECT_TRUE(bar->isVisible());
            if (!app::onscreen::underWindowManager())
                return;
            dialogs->shown.clear();
            ASSERT_TRUE(app::x11::requestCloseAsPager(bar));
            EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); })) << "the close request went without a word";
            EXPECT_EQ(dialogs->last(), says);
            EXPECT_TRUE(modal->isVisible());
        });
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    dialogs->shown.clear();
    dialogs->answer(ui::Dialogs::Answer::No);
    ASSERT_TRUE(testkit::mouseClick(control));
    EXPECT_TRUE(waitFor([&] { return !dialogs->shown.isEmpty(); }));
    EXPECT_EQ(dialogs->last(), QStringLiteral("是否退出主程序？"));
    EXPECT_TRUE(bar->isVisible());
}

} // namespace
