#pragma once

// Test support: the started program on a display, with or without a window
// manager (scripts/with-window-manager sets AD_WINDOW_MANAGER), and the
// checks that its windows are framed in the area below the workspace bar.
#include "app/app_state.h"
#include "app/menu_tree.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/x11_dock.h"
#include "flow/accounting_flow_window.h"
#include "platform/db/database.h"
#include "projects/project_tree.h"
#include "testkit/adtool_run.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"
#include "workspace/workspace_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace ad::app {

namespace onscreen {

// Under a window manager on a loaded machine framing takes a while; the
// waits end as soon as what they wait for holds.
inline bool waitFor(const std::function<bool()> &done)
{
    return testkit::waitFor(done, 60000);
}

// Lets queued events (placement corrections) run once, without waiting.
inline void drain()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// "openbox" under scripts/with-window-manager, "none" on its display without
// a manager, empty elsewhere.
inline QString displayKind()
{
    return qEnvironmentVariable("AD_WINDOW_MANAGER");
}

inline bool underWindowManager()
{
    return displayKind() == "openbox";
}

inline void screenshot(const QString &name)
{
    testkit::saveScreen(name);
}

// Keeps every core busy while it lives, so that the window manager, the X
// server and the program all run late, as on a loaded CI machine.
class CpuLoad {
public:
    CpuLoad()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 1103515245UL + 12345UL;
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Every open menu closed, as Escape closes them.
inline void closeMenus()
{
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) {
        QApplication::activePopupWidget()->close();
        onscreen::drain();
    }
}

// Chooses `item`, an entry of the bar's menus (a command's, or one of
// 窗口's), as the mouse does: the pointer onto the menu bar's title and a
// click, then onto each submenu and the entry, each clicked once the menu
// shows it highlighted. Returns when the entry has run (a modal window it
// opens is looked at from a timer meanwhile). A click the menus let pass
// without running the entry is made again, as a user makes it again, and
// said on the test's output.
inline void clickMenuEntry(app::Tmhwinf1 *bar, QAction *item, const QString &what)
{
    ASSERT_NE(item, nullptr) << what.toStdString();
    QMenuBar *menuBar = bar->menuBar();
    // The titles and submenus down to the entry, from the bar's menu bar
    // (an entry of 窗口 is also listed in other windows' menus).
    const std::function<QList<QAction *>(QAction *)> pathTo = [&](QAction *a) -> QList<QAction *> {
        if (menuBar->actions().contains(a))
            return {a};
        for (QObject *o : a->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(o))
                if (QList<QAction *> above = pathTo(m->menuAction()); !above.isEmpty())
                    return above << a;
        return {};
    };
    const QList<QAction *> path = pathTo(item);
    ASSERT_GE(path.size(), 2) << what.toStdString() << " is in no menu of the bar";
    int triggered = 0;
    QObject counting;
    QObject::connect(item, &QAction::triggered, &counting, [&] { ++triggered; });
    // Offscreen (no X server) the toolkit's test clicks never reach a popup
    // menu: there the entry runs as choosing it runs it. On a display it is
    // always chosen by the pointer.
    if (!testkit::pressesLikeHardware())
        item->trigger();
    // Lets a window the last command opens come to the front first: its
    // activation would close the menu under the pointer.
    onscreen::drain();
    for (int attempt = 1; attempt <= 3 && triggered == 0; ++attempt) {
        if (attempt > 1) {
            std::cerr << "clickMenu: " << what.toStdString() << " did not run; chosen again\n";
            closeMenus();
        }
        // The pointer leaves where the last item was: a menu that opens
        // under a pointer that never moves takes the click for a stray one.
        const QPoint title = menuBar->actionGeometry(path.first()).center();
        testkit::movePointer(menuBar, title);
        testkit::mouseClick(menuBar, Qt::LeftButton, {}, title);
        for (int i = 1; i < path.size(); ++i) {
            QMenu *menu = path[i - 1]->menu();
            if (!onscreen::waitFor([&] { return menu->isVisible(); }) || !testkit::clickMenuItem(menu, path[i]))
                break;
        }
    }
    EXPECT_EQ(triggered, 1) << what.toStdString() << " never ran";
}

// The menu entry of the bar whose command is `handler` ("N88Click"), chosen
// by the mouse.
inline void clickMenu(app::Tmhwinf1 *bar, const QString &handler)
{
    clickMenuEntry(bar, bar->menuAction(handler), handler);
}

// The button of the bar's toolbar whose command is `handler`
// ("bsSkinSpeedButton3Click" is 会计流), as it shows, or nullptr.
inline QToolButton *toolButton(app::Tmhwinf1 *bar, const QString &handler)
{
    QString caption;
    for (const app::ToolButtonEntry &b : app::workspaceToolButtons())
        if (b.handler == handler)
            caption = b.caption;
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->isVisible() && b->defaultAction() && b->defaultAction()->text() == caption && !caption.isEmpty())
            return b;
    return nullptr;
}

// A click on that button, made again (and said) when the toolkit read the
// click and the button did not run; returns when its command has run (a
// modal window it opens is looked at from a timer meanwhile).
inline void clickToolButton(app::Tmhwinf1 *bar, const QString &handler)
{
    QToolButton *button = toolButton(bar, handler);
    ASSERT_NE(button, nullptr) << "no button for " << handler.toStdString() << " on the toolbar";
    int triggered = 0;
    QObject counting;
    QObject::connect(button->defaultAction(), &QAction::triggered, &counting, [&] { ++triggered; });
    onscreen::drain();
    for (int attempt = 1; attempt <= 3 && triggered == 0; ++attempt) {
        if (attempt > 1)
            std::cerr << "clickToolButton: " << handler.toStdString() << " did not run; clicked again\n";
        testkit::mouseClick(button);
    }
    EXPECT_EQ(triggered, 1) << handler.toStdString() << " never ran";
}

// Why the window-manager tests cannot run here, or nothing.
inline QString whyNoDisplay()
{
    if (const QString missing = qEnvironmentVariable("AD_WINDOW_MANAGER_MISSING"); !missing.isEmpty())
        return missing;
    if (displayKind().isEmpty())
        return QStringLiteral("runs under scripts/with-window-manager (xvfb-run and openbox)");
    return {};
}

// The manager is up, or none was asked for.
inline bool managerStarted()
{
    return !underWindowManager() || waitFor([] { return x11::hasEwmhManager(); });
}

// The README's first run up to the trial balance, by adtool on books
// generated into `books` (adtool and sampledata must be built).
inline const QString readmeKey = QStringLiteral("示例公司202301202312");
inline QString sampledataPath()
{
    return QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
}
// `amountsTimes` scales the client's amounts before they are converted, as a
// larger company's books carry them (figures of up to fourteen digits).
inline void prepareReadmeProject(const testkit::TempInstall &install, const QString &books,
                                 const QString &size = QStringLiteral("small"), double amountsTimes = 1)
{
    using testkit::runAdtool;
    const QString &key = readmeKey;
    const auto ok = [](const testkit::ToolRun &r) {
        return ::testing::AssertionResult(r.code == 0) << r.out.toStdString() << r.err.toStdString();
    };
    EXPECT_TRUE(ok(runAdtool({"project", "register", "--client", "示例公司", "--from", "20230101", "--to", "20231231",
                              "--template", "标准SQLite格式", "--papers", "通用审计底稿"})));
    QProcess generate;
    generate.start(sampledataPath(), {"--size", size, "--format", "sqlite", "--out", books});
    const testkit::ToolRun generated = testkit::finish(generate);
    ASSERT_EQ(generated.code, 0) << generated.err.toStdString();
    if (amountsTimes != 1) {
        auto client = db::Database::open(books + "/books.db");
        for (const char *sql : {"UPDATE PZK SET JFJE = JFJE * ?1, DFJE = DFJE * ?1",
                                "UPDATE KMYE SET NCJFYE = NCJFYE * ?1, NCDFYE = NCDFYE * ?1",
                                "UPDATE WLK SET JF = JF * ?1, DF = DF * ?1"})
            client->execute(QString::fromLatin1(sql), {amountsTimes});
    }
    EXPECT_TRUE(ok(runAdtool({"convert", "--project", key, "--source", books + "/books.db"})));
    {
        // Recorded as the template's data source, where the window's run reads it.
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        EXPECT_EQ(system->scalar("SELECT PATH FROM SJLY WHERE MBMC = ?1", {QStringLiteral("标准SQLite格式")}).toString(),
                  QFileInfo(books + "/books.db").absoluteFilePath());
    }
    EXPECT_TRUE(ok(runAdtool({"ledger", "--project", key})));
    EXPECT_TRUE(ok(runAdtool({"tb", "--project", key, "--month", "202312", "--level", "1"})));
}

} // namespace onscreen

class WorkspaceOnScreen : public StartedProgram {
protected:
    void SetUp() override
    {
        StartedProgram::SetUp();
        if (onscreen::underWindowManager()) {
            EXPECT_TRUE(onscreen::waitFor([this] { return barSettled(); })) << "the window manager never took the bar as a dock";
        }
    }
    // The manager has the dock and has taken its rows from the work area.
    bool barSettled() const
    {
        // An unshown bar has an empty geometry, which any work area would pass.
        return bar->windowHandle() && bar->windowHandle()->isExposed() && bar->height() > 0 &&
               bar->screen()->availableGeometry().top() >= bar->geometry().bottom() + 1;
    }
    static bool framed(QWidget *w) { return testkit::managerHasFramed(w); }
    QRect area(QWidget *w) const
    {
        const int top = app::placement::frame(bar).bottom() + 1;
        const int bottom = w->screen()->availableGeometry().bottom() + 1;
        return QRect(0, top, w->screen()->geometry().width(), bottom - top);
    }
    // Shown, framed, and its frame (as the manager has it, or `frame` when
    // given: one already read) inside the area.
    bool inArea(QWidget *w, const QRect &frame = {}) const
    {
        return w->isVisible() && framed(w) && area(w).contains(frame.isNull() ? testkit::managerFrame(w) : frame);
    }
    // Waits until the window manager has framed every window and the
    // placement has put each inside the area below the bar.
    void settleFrames(const QList<QWidget *> &windows)
    {
        // The area is measured from the bar's frame, so the bar must be in place first.
        const auto settled = [&] {
            return (!onscreen::underWindowManager() || barSettled()) && !app::placement::frame(bar).isEmpty() &&
                   std::all_of(windows.begin(), windows.end(), [this](QWidget *w) { return inArea(w); });
        };
        onscreen::waitFor(settled);
        onscreen::drain();
        onscreen::waitFor(settled);
    }
    void expectBelowBar(const QList<QWidget *> &windows)
    {
        settleFrames(windows);
        // A late move of the manager's can still come once every frame was
        // seen in place; the program puts the window back. What counts is the
        // place they all come to: frames read together, in one look.
        QHash<QWidget *, QRect> seen;
        onscreen::waitFor([&] {
            bool all = true;
            for (QWidget *w : windows) {
                seen[w] = testkit::managerFrame(w);
                all = inArea(w, seen[w]) && all;
            }
            return all;
        });
        for (QWidget *w : windows) {
            const QRect frame = seen.value(w);
            const QRect room = area(w);
            const auto what = [&] {
                const auto rect = [](const QRect &r) {
                    return QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
                };
                return std::string(w->metaObject()->className()) + " " + w->windowTitle().toStdString() + ", frame" +
                       rect(frame) + ", area" + rect(room);
            };
            EXPECT_TRUE(!onscreen::underWindowManager() || w->windowFlags().testFlag(Qt::FramelessWindowHint)
                        || !app::x11::frameExtents(w).isNull())
                << what() << " was never framed";
            EXPECT_GE(frame.top(), room.top()) << what();
            EXPECT_LE(frame.bottom(), room.bottom()) << what();
            EXPECT_GE(frame.left(), room.left()) << what();
            EXPECT_LE(frame.right(), room.right()) << what();
        }
    }
    // Runs `open`, which blocks while a modal window shows; once a window of
    // class `kind` is the modal one, `inside` works it, then it is closed
    // unless what `inside` did has closed it.
    void whileModal(const char *kind, const std::function<void()> &open, const std::function<void(QWidget *)> &inside)
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (seen || !w || !w->inherits(kind))
                return;
            seen = true;
            poll.stop();
            const QPointer<QWidget> shown(w);
            // Modal is not yet on the screen: a click sent before the
            // window is mapped and in front lands on the window below.
            onscreen::waitFor([&] {
                return !shown || (shown->windowHandle() && shown->windowHandle()->isExposed() && shown->isActiveWindow());
            });
            if (!shown)
                return;
            inside(w);
            if (!shown || !shown->isVisible())
                return;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        });
        poll.start(50);
        open();
        poll.stop();
        EXPECT_TRUE(seen) << kind << " never showed";
    }

    // 会计流 on the toolbar, then the flow window's 会计流处理 (one click):
    // the run's summary, and the gauge as the run left it when asked.
    QString runOneClickFlow(int *gauge = nullptr)
    {
        QString summary;
        whileModal("ad::import::TlkjlclF", [&] { onscreen::clickToolButton(bar, "bsSkinSpeedButton3Click"); },
                   [&](QWidget *w) {
            auto *flow = qobject_cast<import::TlkjlclF *>(w);
            auto *run = flow->findChild<QPushButton *>("BitBtn7");
            ASSERT_TRUE(run && run->isVisible()) << "no 会计流处理 button";
            testkit::mouseClick(run);
            summary = flow->lastReport().summary();
            if (auto *shown = flow->findChild<QProgressBar *>(); shown && gauge)
                *gauge = shown->value();
        });
        return summary;
    }
    // The README's first run up to the trial balance, by adtool on books
    // generated into `books`, then the project opened from the project tree
    // as a user opens it.
    static inline const QString &readmeKey = onscreen::readmeKey;
    void openReadmeProject(const QString &books, double amountsTimes = 1)
    {
        if (!QFileInfo::exists(testkit::adtoolPath()))
            GTEST_SKIP() << "adtool not built";
        if (!QFileInfo::exists(onscreen::sampledataPath()))
            GTEST_SKIP() << "sampledata not built";
        onscreen::prepareReadmeProject(install, books, QStringLiteral("small"), amountsTimes);
        if (HasFatalFailure())
            return;
        // In the program: open the project (its period in 审计项目).
        auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        tree->createxm();
        tree->selectbyitem("示例公司", "20230101-20231231");
        tree->openxm();
        ASSERT_TRUE(app::state().projectOpen);
    }
    // A picture of the screen with that window in front.
    void shoot(QWidget *w, const QString &what)
    {
        w->raise();
        w->activateWindow();
        onscreen::drain();
        onscreen::screenshot(QStringLiteral("%1-below-bar%2").arg(what, onscreen::underWindowManager() ? "-openbox" : ""));
    }
};

} // namespace ad::app
