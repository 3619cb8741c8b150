// 在外部程序中打开 follows the program it starts: a status line while it
// starts, a message naming it when it cannot start or ends with an error.
#include "platform/office/document_window.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/process_end.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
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

// What the program said before it failed: its last lines whole, after the
// program and its exit code; the earlier lines left out.
TEST(ExternalProgram, AFailureShowsTheLastLinesWhole)
{
    testkit::ScriptedDialogsGuard dialogs;
    QMainWindow window;
    const QString longLine = QStringLiteral("javaldx: 无法读取 /home/审计员/.config/libreoffice/4/user/") + QString(500, u'x') + "/end";
    const QString script = QStringLiteral("i=1; while [ $i -le 12 ]; do echo \"第$i行\" >&2; i=$((i+1)); done; "
                                          "echo '%1' >&2; exit 3").arg(longLine);
    office::startExternalProgram("sh", {"-c", script}, "/tmp/底稿.xlsx", &window);
    ASSERT_TRUE(testkit::waitFor([&] { return !dialogs->shown.isEmpty(); }, 30000)) << "no message";
    const QString said = dialogs->last();
    const int head = int(said.indexOf(QStringLiteral("外部程序 sh 打开“底稿.xlsx”时出错（退出码 3）")));
    EXPECT_EQ(head, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(longLine)) << "the last line is cut";
    EXPECT_TRUE(said.contains(QStringLiteral("第12行")));
    EXPECT_FALSE(said.contains(QStringLiteral("第1行"))) << "every line was shown";
    EXPECT_FALSE(said.contains(QStringLiteral("第7行")));
}

// Run in a process of its own by the test below: asks for the program, then
// the process ends as the workbench does when the user quits it.
TEST(ExternalProgram, DISABLED_AskedForJustBeforeQuitting)
{
    QMainWindow window;
    office::startExternalProgram(qEnvironmentVariable("AD_STAND_IN"), {}, "/tmp/底稿.xlsx", &window);
}

// Quitting the workbench leaves the office program running (the user may
// have work open in it) and quits cleanly.
TEST(ExternalProgram, OutlivesTheWorkbench)
{
    QTemporaryDir dir;
    const QString marker = dir.path() + "/still-running";
    const QString standIn = dir.path() + "/soffice";
    QFile script(standIn);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nsleep 1\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess workbench;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AD_STAND_IN", standIn);
    const QString temp = dir.path() + "/temp";
    ASSERT_TRUE(QDir().mkpath(temp));
    env.insert("TMPDIR", temp);
    env.insert("XDG_RUNTIME_DIR", dir.path());  // else Qt makes its own in TMPDIR
    workbench.setProcessEnvironment(env);
    workbench.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=ExternalProgram.DISABLED_AskedForJustBeforeQuitting"});
    const testkit::ToolRun ran = testkit::finish(workbench);
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(testkit::waitFor([&] { return QFileInfo::exists(marker); }, 30000)) << "the office program was ended";
    // Nothing of the workbench's is left behind in the temporary folder.
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", ").toStdString(), "");
}
