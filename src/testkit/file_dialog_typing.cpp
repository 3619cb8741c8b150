#include "testkit/file_dialog_typing.h"
#include "testkit/event_wait.h"
#include "testkit/hardware_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace ad::testkit {

void typeFileName(QWidget *dialog, const QString &names)
{
    auto *box = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(box && box->isVisible()) << "no file name box";
    // Typed into once the box has the keyboard, as a user sees the caret
    // there first: a box without it is rewritten by the dialog whenever its
    // list selects the file named so far.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 60000)) << "the file dialog never came to the front";
    ASSERT_TRUE(mouseClick(box)) << "the click on the file name box never came";
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); })) << "the file name box never took the keyboard";
    if (pressesLikeHardware()) {
        // The server sends each key where a keyboard's goes: to the
        // completion list while it is dropped down, else to the box.
        ASSERT_TRUE(keyClick(box, Qt::Key_A, Qt::ControlModifier));
        ASSERT_TRUE(keyClicks(box, names));
        ASSERT_TRUE(keyClick(box, Qt::Key_Return));
        return;
    }
    // Each key goes where the window system sends it: to the completion
    // list while it is dropped down (a Return sent past it to the box is
    // ignored), else to the box.
    const auto press = [&](Qt::Key key, QChar ch = {}, Qt::KeyboardModifiers mods = {}) {
        QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : box;
        if (ch.isNull())
            QTest::keyClick(to, key, mods);
        else if (ch.unicode() < 0x80)
            QTest::keyClick(to, ch.toLatin1(), mods);
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), mods);
    };
    press(Qt::Key_A, {}, Qt::ControlModifier);
    for (const QChar ch : names)
        press(Qt::Key_unknown, ch);
    press(Qt::Key_Return);
}

} // namespace ad::testkit
