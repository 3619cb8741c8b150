// The program ends with exit code 0 however it is quit, on an X display under
// openbox (ctest's quit_on_screen_*): a project opened by a double click on
// its period, the books' windows opened from the bar, then the bar's close
// control, the manager's close request, Alt+F4 or the session's SIGTERM.
// Each run is a process of its own (this test program started again), so
// that what happens after the loop (windows, connections, statics) is seen
// in its exit code and on its error output.
#include "app/app_state.h"
#include "app/shell.h"
#include "app/x11_dock.h"
#include "projects/project_tree.h"
#include "testkit/mouse_drag.h"
#include "testkit/process_end.h"
#include "workspace/menus_on_screen_fixture.h"
#include "workspace/program.h"

#include <QDirIterator>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <unistd.h>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

QWidget *shownWindow(const char *kind)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(kind))
            return w;
    return nullptr;
}

// What the run below does inside the program's loop, as a user does it.
void workThenQuit(const QString &way)
{
    auto *bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
    ASSERT_TRUE(waitFor([&] {
        bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
        return bar && bar->isVisible() && bar->windowHandle()->isExposed();
    })) << "the bar never showed";
    auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
    QTreeWidget *view = tree ? tree->tree() : nullptr;
    QTreeWidgetItem *period = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto found = view && view->isVisible()
                               ? view->findItems(QStringLiteral("20230101-20231231"), Qt::MatchExactly | Qt::MatchRecursive)
                               : QList<QTreeWidgetItem *>();
        period = found.isEmpty() ? nullptr : found.first();
        return period != nullptr;
    })) << "the project tree never listed the period";

    // The project: a double click on its period in 审计项目.
    view->scrollToItem(period);
    drain();
    // A whole double click: the view takes one only on the item the press
    // before it hit.
    const QPoint at = view->visualItemRect(period).center();
    testkit::doubleClick(view->viewport(), at);
    ASSERT_TRUE(waitFor([] { return app::state().projectOpen; })) << "the project did not open";

    // The books' windows, from the bar's menus and its toolbar.
    const std::pair<const char *, const char *> windows[] = {
        {"N87Click", "ad::books::TpzcxF"},   // 凭证查询
        {"N8Click", "ad::books::TLBARF"},    // 余额表
        {"wdlzmClick", "ad::books::Twdlzmf"},  // 多栏账目分析
    };
    for (const auto &[handler, kind] : windows) {
        app::onscreen::clickMenu(bar, handler);
        EXPECT_TRUE(waitFor([kind = kind] { return shownWindow(kind) != nullptr; })) << handler << " opened no " << kind;
    }
    auto *tools = bar->findChild<QToolBar *>("bsSkinToolBar1");
    QAction *inquiry = bar->findChild<QAction *>("bsSkinSpeedButton4_button");  // 查账
    QWidget *button = tools && inquiry ? tools->widgetForAction(inquiry) : nullptr;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(waitFor([] { return shownWindow("ad::books::TLSJCZ") != nullptr; })) << "查账 opened no window";
    drain();

    // The question "是否退出主程序？" is answered 是 by the program's own
    // responder (AUDITDESK_AUTOANSWER); the loop ends after this returns.
    if (way == "control") {
        auto *control = bar->findChild<QToolButton *>("closeButton");
        ASSERT_TRUE(control && control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    } else if (way == "manager") {
        ASSERT_TRUE(app::x11::requestCloseAsPager(bar));
    } else if (way == "altf4") {
        bar->activateWindow();
        QTest::keyClick(bar->focusWidget() ? bar->focusWidget() : bar, Qt::Key_F4, Qt::AltModifier);
    } else if (way == "sigterm") {
        ::kill(::getpid(), SIGTERM);
    } else {
        FAIL() << "unknown way " << way.toStdString();
    }
}

} // namespace

// One run of the program (started by the test below, AD_QUIT_BY says how
// it is quit): runProgram returns 0 and the process ends with what gtest
// says, so a fault after the loop shows in the exit code.
TEST(QuitOnScreen, DISABLED_OneRun)
{
    const QString way = qEnvironmentVariable("AD_QUIT_BY");
    ASSERT_FALSE(way.isEmpty()) << "started by QuitOnScreen.EveryWayEndsWithExitCodeZero";
    // The splash turns the event loop before the program's forms exist: the
    // work starts once the bar shows, inside the program's loop.
    bool worked = false;
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!app::shell().workspaceBar || !app::shell().workspaceBar->isVisible())
            return;
        start.stop();
        workThenQuit(way);
        worked = true;
        // Work that stopped part way quits as a confirmed exit does, so that
        // the run ends and says why.
        if (::testing::Test::HasFatalFailure()) {
            app::state().tcbz = 1;
            QCoreApplication::quit();
        }
    });
    start.start(50);
    EXPECT_EQ(app::runProgram(*qobject_cast<QApplication *>(QCoreApplication::instance())), 0);
    EXPECT_TRUE(worked);
}

// Five quits by the bar's close control and five by the manager's close
// request (what wmctrl -c sends), one by Alt+F4 on the bar and one by
// SIGTERM, each after the books' windows were opened: every run ends with
// exit code 0, with no fault on its error output and no -wal file left
// beside a database.
TEST(QuitOnScreen, EveryWayEndsWithExitCodeZero)
{
    if (const QString missing = app::onscreen::whyNoDisplay(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!app::onscreen::underWindowManager())
        GTEST_SKIP() << "the manager's close request needs a window manager";
    ASSERT_TRUE(app::onscreen::managerStarted()) << "openbox never started";
    if (!QFileInfo::exists(testkit::adtoolPath()) || !QFileInfo::exists(app::onscreen::sampledataPath()))
        GTEST_SKIP() << "adtool or sampledata not built";
    testkit::TempInstall install;
    app::onscreen::prepareReadmeProject(install, install.tempPath() + "/books");
    ASSERT_FALSE(HasFailure());

    const std::pair<const char *, int> ways[] = {{"control", 5}, {"manager", 5}, {"altf4", 1}, {"sigterm", 1}};
    for (const auto &[way, times] : ways)
        for (int run = 1; run <= times; ++run) {
            SCOPED_TRACE(QStringLiteral("%1, run %2").arg(way).arg(run).toStdString());
            const QString answers = install.tempPath() + QStringLiteral("/answers-%1-%2.log").arg(way).arg(run);
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("AD_QUIT_BY", way);
            env.insert("AUDITDESK_AUTOANSWER", answers);
            program.setProcessEnvironment(env);
            program.start(QCoreApplication::applicationFilePath(),
                          {"--gtest_also_run_disabled_tests", "--gtest_filter=QuitOnScreen.DISABLED_OneRun"});
            const testkit::ToolRun ended = testkit::finish(program, 600000);
            EXPECT_EQ(ended.code, 0) << ended.out.toStdString() << ended.err.toStdString();
            QFile log(answers);
            const QString asked = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            if (QString(way) != "sigterm")
                EXPECT_TRUE(asked.contains(QStringLiteral("是否退出主程序？"))) << asked.toStdString();
            QStringList wal;
            for (QDirIterator it(install.root(), {"*-wal"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                wal << it.next();
            EXPECT_TRUE(wal.isEmpty()) << wal.join(", ").toStdString();
            if (HasFailure())
                return;
        }
}
