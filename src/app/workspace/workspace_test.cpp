/*
 * Drives the workspace bar as a user would: start and exit, the month menu, the option items and
 * the commands that open modal forms. Tests on the fixture trigger actions, then read the shared
 * shell, the shared state and the recorded dialogs. A modal form blocks the trigger that opens it,
 * so a polling timer started beforehand inspects and closes the form from inside its loop. Tests
 * that need a project create its database, select it in the data module and set projectOpen before
 * triggering the command again.
 */
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "app/workspace/program.h"
#include "app/workspace/workspace_bar.h"
#include "platform/db/alias_engine.h"
#include "install/installer.h"
#include "projects/project_info_form.h"
#include "projects/project_tree.h"
#include "app/workspace/workspace_fixture.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::waitFor;

using WorkspaceTest = app::StartedProgram;

} // namespace

TEST_F(WorkspaceTest, StartShowsTheBarWithTheFrameRegisteredAndHidden)
{
    EXPECT_FALSE(app::shell().resultFrame->isVisible());
    app::WindowRegistry *registry = app::shell().registry;
    // Only the frame is registered after the start, although it is still hidden.
    ASSERT_EQ(registry->count(), 1);
    EXPECT_EQ(registry->item(0)->text(), "查询结果");
    EXPECT_TRUE(registry->item(0)->isChecked());
    EXPECT_EQ(bar->windowTitle(), "当前审计项目为：空");
    EXPECT_EQ(bar->height(), 106);
    EXPECT_EQ(bar->width(), bar->screen()->geometry().width() - 2);
    EXPECT_EQ(bar->pos(), QPoint(0, 0));
    EXPECT_TRUE(app::shell().wizard->isVisible());

    // The folders and the system alias were set up from the settings.
    EXPECT_EQ(app::state().datapath, install.dataPath());
    EXPECT_EQ(app::state().sourcepath, install.sourcePath());
    EXPECT_TRUE(db::AliasEngine(db::AliasEngine::defaultFile()).exists("mhsys"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // An empty register goes straight to the registration.
    EXPECT_EQ(registrations, QStringList{QString()});
}

TEST_F(WorkspaceTest, ExitAsksAndNoLeavesEverythingAsItWas)
{
    // The answer is queued before close(), because the question is asked and answered within that
    // call.
    dialogs->answer(ui::Dialogs::Answer::No);
    bar->close();
    EXPECT_EQ(dialogs->last(), "是否退出主程序？");
    EXPECT_TRUE(bar->isVisible());
    // tcbz stays 0 after a refusal and becomes 1 once the exit is confirmed.
    EXPECT_EQ(app::state().tcbz, 0);

    // A tool window that saves on close gets its close handling at exit.
    bool toolClosed = false;
    app::state().projectOpen = true;
    QWidget *tool = app::openToolWindow({"往来分析", "往来分析-", false}, [] { return new QWidget; });
    // The flag is a local captured by reference, so the window has to be destroyed before the test
    // returns; the deferred deletes sent below see to that.
    QObject::connect(tool, &QObject::destroyed, [&] { toolClosed = true; });

    dialogs->answer(ui::Dialogs::Answer::Yes);
    bar->close();
    EXPECT_EQ(app::state().tcbz, 1);
    EXPECT_FALSE(bar->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(toolClosed);
    EXPECT_FALSE(app::shell().wizard->isVisible());
}

TEST_F(WorkspaceTest, ClosingTheFrameWhileRunningOnlyMinimisesIt)
{
    app::Tmhdgworkf *frame = app::shell().resultFrame;
    frame->show();
    frame->close();
    // Qt counts a minimised window as visible, so both checks hold together.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_EQ(app::shell().registry->item(0)->text(), "查询结果");
}

TEST_F(WorkspaceTest, MonthMenuPicksTheCurrentMonth)
{
    app::state().months = {"202301", "202302", "202303", "202304"};
    app::state().currentMonth = 0;
    // The months were written straight into the state, so the menu and the combo box have to be
    // rebuilt before they are used.
    bar->refreshMonths();
    QList<QAction *> items = bar->N4()->actions();
    ASSERT_EQ(items.size(), 4);
    // Item, combo index and month list share one order: index 2 is "202303" in all three.
    items[2]->trigger();
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_EQ(bar->ComboBox1()->currentIndex(), 2);
    EXPECT_EQ(app::state().currentMonthKey(), "202303");
}

TEST_F(WorkspaceTest, AccountButtonOpensThePickerOfTheOpenProject)
{
    QAction *button = bar->findChild<QAction *>("bsSkinSpeedButton2_button");
    ASSERT_NE(button, nullptr);
    // Without an open project the first trigger ends at the guard's message, and no picker opens.
    button->trigger();
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");

    const QString key = QStringLiteral("甲公司2024");
    {
        // The inner scope releases this handle before the picker opens the same database.
        auto db = db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
        db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT);"
                 "INSERT INTO KMK VALUES ('1001', '库存现金', '借', '资产')");
    }
    // The project is selected under an .MDB name although the file created above ends in .db.
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    app::state().workpath = install.workPath() + key + "/";
    // The folder has to exist, since the picker is expected to leave its KMB file there.
    ASSERT_TRUE(QDir().mkpath(app::state().workpath));

    // The picker runs modally: look at it and cancel it from inside its loop.
    QString shown;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks that come before the picker is up find no modal widget and simply wait for the
        // next one.
        auto *picker = qobject_cast<app::Tlkmf *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        modal = picker->isModal();
        shown = picker->treeView()->topLevelItem(0)->text(0);
        // Cancelling ends the modal loop, which lets the trigger below return.
        picker->Button3Click();
    });
    // Has to start before the trigger, which does not return until the picker has closed.
    poll.start(10);
    button->trigger();
    poll.stop();
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, "1001-库存现金");
    EXPECT_TRUE(QFile::exists(app::state().workpath + "KMB"));
    // A cancelled picker leaves no account chosen.
    EXPECT_TRUE(app::AccountChoice::lkm_kmbh.isEmpty());
}

TEST_F(WorkspaceTest, ProjectInformationOpensTheBasicFactsAndSavesThemOnClose)
{
    QAction *item = bar->findChild<QAction *>("N92");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！");

    const QString key = QStringLiteral("甲公司2024");
    // Prepares the project's tables first, because the form reads and saves through them.
    install::ensureProjectSchema(install.dataPath() + key + ".db");
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;

    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *form = qobject_cast<projects::Tzsjxmjbxkf1 *>(QApplication::activeModalWidget());
        if (!form)
            return;
        modal = form->isModal();
        // Closing is what saves here, so the form is closed rather than rejected.
        form->close();
    });
    poll.start(10);
    item->trigger();
    poll.stop();
    EXPECT_TRUE(modal);
    // Counts the rows in the database file itself, so the check does not depend on what the form
    // held.
    auto db = db::Database::open(install.dataPath() + key + ".db");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM zsjxmjb1").toInt(), 28);
}

// Each click flips the item's own tick and copies the result to the box. With the item on and the
// box cleared by hand, the first click therefore turns the item off and the second turns both on.
TEST_F(WorkspaceTest, OptionItemsDriveTheCheckBoxesFromTheirOwnTick)
{
    QAction *item = bar->menuAction("N110Click");
    ASSERT_TRUE(item->isChecked());
    EXPECT_TRUE(bar->CheckBox1()->isChecked());
    // Unticking the box by hand does not change the menu item...
    bar->CheckBox1()->setChecked(false);
    // The flag follows the box, even when the box is changed without the menu.
    EXPECT_FALSE(app::state().fetchCurrentPageOnly);
    // ...so the next menu click unticks the item and leaves the box unticked.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(bar->CheckBox1()->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(bar->CheckBox1()->isChecked());
    EXPECT_TRUE(app::state().fetchCurrentPageOnly);
}

TEST(WorkspaceStart, MissingInstallationFolderIsSaidAndTheStartStops)
{
    testkit::TempInstall config(testkit::TempInstall::ConfigOnly);
    testkit::ScriptedDialogsGuard dialogs;
    // No fixture resets the shared state for this test, so it is cleared here and again at the
    // end.
    app::state() = app::AppState{};
    app::Tmhwinf1 bar;
    EXPECT_FALSE(bar.startupSequence());
    EXPECT_TRUE(dialogs->last().startsWith("未找到安装文件夹"));
    // The start stopped before any folder was taken over into the state.
    EXPECT_TRUE(app::state().datapath.isEmpty());
    app::state() = app::AppState{};
}

TEST(WorkspaceStart, SecondInstanceSaysSoAndLeavesTheFirstRunning)
{
    testkit::TempInstall install;
    const QString exe = QStringLiteral(AD_BINARY_DIR "/src/app/workspace/auditdesk");
    ASSERT_TRUE(QFile::exists(exe)) << exe.toStdString();
    // Each process gets its own log, so the second one's message can be read apart from the
    // first's.
    const QString log1 = install.tempPath() + "/first.log", log2 = install.tempPath() + "/second.log";

    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets both processes run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("AUDITDESK_AUTOANSWER", log1);
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first instance holds the lock from its first moment; give it time.
    QThread::msleep(500);

    QProcess second;
    env.insert("AUDITDESK_AUTOANSWER", log2);
    second.setProcessEnvironment(env);
    second.start(exe, {});
    // The wait is bounded, so a second process that keeps running fails the test instead of
    // hanging it.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QFile f(log2);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), "信息\t澄衡系统已经运行，请检查!");

    EXPECT_EQ(first.state(), QProcess::Running);
    // The first process would run on by itself, so it is killed and then waited for.
    first.kill();
    first.waitForFinished(5000);
}

TEST_F(WorkspaceTest, TextToolsOfSpecialToolsOpenModallyAndBatchImportsNeedAProject)
{
    // Runs a menu item and says which modal window it showed (closed at once).
    const auto opened = [this](const QString &handler) {
        // Stays empty when no dialog appears, which is how the refused commands are recognised
        // below.
        QString shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // The class name comes with its namespaces, hence the full names in the
                // expectations.
                shown = w->metaObject()->className();
                w->reject();
            }
        });
        poll.start(10);
        bar->menuAction(handler)->trigger();
        poll.stop();
        return shown;
    };
    EXPECT_EQ(opened("schemaini1Click"), "ad::import::Tzsetschemaf1");
    EXPECT_EQ(opened("N75Click"), "ad::import::TlszqdF");
    EXPECT_EQ(opened("N76Click"), "ad::import::Tzplaccessf");
    for (const char *handler : {"N105Click", "DBF1Click"}) {
        // Clearing first makes sure that the message read below comes from this handler and not
        // from the one before.
        dialogs->shown.clear();
        EXPECT_EQ(opened(handler), "") << handler;
        EXPECT_EQ(dialogs->last(), "请建立并选择相应的项目！") << handler;
    }

    const QString key = QStringLiteral("甲公司2024");
    // An empty database is enough for the two import forms to open; the handle is dropped at once.
    db::Database::open(install.dataPath() + key + ".db", db::Database::Mode::Create);
    app::dataModule().zselectdatabase(install.dataPath() + key + ".MDB");
    app::state().projectOpen = true;
    EXPECT_EQ(opened("N105Click"), "ad::import::Tzinputtxtf1");
    EXPECT_EQ(opened("DBF1Click"), "ad::import::Tzinputdbff1");
}
