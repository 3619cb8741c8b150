// 在外部程序中打开 follows the program it starts: a status line while it
// starts, a message naming it when it cannot start or ends with an error.
#include "platform/office/document_window.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"

#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace ad;

TEST(ExternalProgram, StatusWhileStartingAndAMessageNamingTheProgramOnFailure)
{
    struct Case {
        QString program;
        QString said;  // part of the message; empty: no message
    };
    const QList<Case> cases{
        {"true", {}},
        {"false", QStringLiteral("外部程序 false 打开“底稿.xlsx”时出错（退出码 1）")},
        {"/nonexistent/soffice", QStringLiteral("无法启动外部程序 /nonexistent/soffice")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        testkit::ScriptedDialogsGuard dialogs;
        QMainWindow window;
        office::startExternalProgram(c.program, {}, "/tmp/底稿.xlsx", &window);
        EXPECT_TRUE(window.statusBar()->currentMessage().contains(c.program));
        ASSERT_TRUE(testkit::waitFor([&] { return window.statusBar()->currentMessage().isEmpty(); }, 30000));
        if (c.said.isEmpty()) {
            EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
        } else {
            ASSERT_EQ(dialogs->shown.size(), 1);
            EXPECT_TRUE(dialogs->last().contains(c.said)) << dialogs->last().toStdString();
        }
    }
}
