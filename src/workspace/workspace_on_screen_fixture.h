#pragma once

// Test support: the started program on a display, with or without a window
// manager (scripts/with-window-manager sets AD_WINDOW_MANAGER), and the
// checks that its windows are framed in the area below the workspace bar.
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/x11_dock.h"
#include "platform/db/database.h"
#include "projects/project_tree.h"
#include "testkit/adtool_run.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "testkit/screenshots.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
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
inline void prepareReadmeProject(const testkit::TempInstall &install, const QString &books,
                                 const QString &size = QStringLiteral("small"))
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
    // The README's first run up to the trial balance, by adtool on books
    // generated into `books`, then the project opened from the project tree
    // as a user opens it.
    static inline const QString &readmeKey = onscreen::readmeKey;
    void openReadmeProject(const QString &books)
    {
        if (!QFileInfo::exists(testkit::adtoolPath()))
            GTEST_SKIP() << "adtool not built";
        if (!QFileInfo::exists(onscreen::sampledataPath()))
            GTEST_SKIP() << "sampledata not built";
        onscreen::prepareReadmeProject(install, books);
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
