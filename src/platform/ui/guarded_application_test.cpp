// An exception that a click's handler lets through: the user reads what did
// not finish, and the window answers the next click.
#include "platform/ui/guarded_application.h"

#include "testkit/scripted_dialogs.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Qt is built without unwinding clean-up: what its frames held when the
// handler's exception passed through them (the event's copy) is never freed.
// That is the price of going on after such an exception, not a leak of ours.
#define AD_QT_UNWOUND __lsan::ScopedDisabler unwound
#else
#define AD_QT_UNWOUND
#endif

using namespace ad;

TEST(GuardedApplication, AnExceptionInAHandlerIsShownAndTheWindowGoesOn)
{
    ASSERT_TRUE(dynamic_cast<ui::GuardedApplication *>(QCoreApplication::instance()));
    testkit::ScriptedDialogsGuard dialogs;
    QDialog window;
    window.setWindowTitle(QStringLiteral("科目处理[*]"));
    auto *layout = new QVBoxLayout(&window);
    auto *failing = new QPushButton(QStringLiteral("关闭"), &window);
    auto *other = new QPushButton(QStringLiteral("显示"), &window);
    layout->addWidget(failing);
    layout->addWidget(other);
    int thrown = 0, answered = 0;
    QObject::connect(failing, &QPushButton::clicked, [&] {
        ++thrown;
        throw std::runtime_error(QStringLiteral("语句有误：表不存在：KMK").toStdString());
    });
    QObject::connect(other, &QPushButton::clicked, [&] { ++answered; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    {
        AD_QT_UNWOUND;
        QTest::mouseClick(failing, Qt::LeftButton);
    }
    ASSERT_EQ(thrown, 1);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Error);
    EXPECT_EQ(dialogs->last(), QStringLiteral("“科目处理”中的操作没有完成：语句有误：表不存在：KMK"));

    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(window.isVisible());
    // The same click fails the same way, again with its message.
    {
        AD_QT_UNWOUND;
        QTest::keyClick(failing, Qt::Key_Space);
    }
    EXPECT_EQ(thrown, 2);
    EXPECT_EQ(dialogs->shown.size(), 2);
}
