// The program ends with exit code 0 however it is quit, on an X display under
// openbox (ctest's quit_on_screen_*): a project opened by a double click on
// its period, the books' windows opened from the bar, then the bar's close
// control, the manager's close request, Alt+F4 or the session's SIGTERM;
// and with a changed paper open it ends unasked, its paper unsaved, by a
// signal sent from outside or when its display goes away. Each run is a
// process of its own (this test program started again), so that what
// happens after the loop (windows, connections, statics) is seen in its exit
// code and on its error output.
#include "app/app_state.h"
#include "app/shell.h"
#include "app/x11_dock.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "projects/project_tree.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/process_end.h"
#include "workspace/menus_on_screen_fixture.h"
#include "workspace/program.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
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

// The project opened by a double click on its period in 审计项目.
void openProject()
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

    view->scrollToItem(period);
    drain();
    // A whole double click: the view takes one only on the item the press
    // before it hit.
    const QPoint at = view->visualItemRect(period).center();
    testkit::doubleClick(view->viewport(), at);
    ASSERT_TRUE(waitFor([] { return app::state().projectOpen; })) << "the project did not open";
}

// The project opened, then the books' windows from the bar's menus and its
// toolbar.
void openProjectAndBooks()
{
    openProject();
    if (::testing::Test::HasFatalFailure())
        return;
    auto *bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
    const std::pair<const char *, const char *> windows[] = {
        {"N87Click", "ad::books::TpzcxF"},   // 凭证查询
        {"N8Click", "ad::books::TLBARF"},    // 余额表
        {"wdlzmClick", "ad::books::Twdlzmf"},  // 多栏账目分析
    };
    for (const auto &[handler, kind] : windows) {
        app::onscreen::clickMenu(bar, handler);
        EXPECT_TRUE(waitFor([kind = kind] { return shownWindow(kind) != nullptr; })) << handler << " opened no " << kind;
    }
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton4Click");  // 查账
    EXPECT_TRUE(waitFor([] { return shownWindow("ad::books::TLSJCZ") != nullptr; })) << "查账 opened no window";
    drain();
}

// What the run below does inside the program's loop, as a user does it.
void workThenQuit(const QString &way)
{
    openProjectAndBooks();
    if (::testing::Test::HasFatalFailure())
        return;
    auto *bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);

    // The question "是否退出主程序？" is answered 是 by the program's own
    // responder (AUDITDESK_AUTOANSWER); the loop ends after this returns.
    if (way == "control") {
        auto *control = bar->findChild<QToolButton *>("closeButton");
        ASSERT_TRUE(control && control->isVisible());
        ASSERT_TRUE(testkit::mouseClick(control));
    } else if (way == "manager") {
        ASSERT_TRUE(app::x11::requestCloseAsPager(bar));
    } else if (way == "altf4") {
        bar->activateWindow();
        ASSERT_TRUE(testkit::keyClick(bar->focusWidget() ? bar->focusWidget() : bar, Qt::Key_F4, Qt::AltModifier));
    } else if (way == "sigterm") {
        ::kill(::getpid(), SIGTERM);
    } else {
        FAIL() << "unknown way " << way.toStdString();
    }
}

// 审计实施 in the wizard, a double click on 货币资金, a number typed into a
// cell below its figures and Enter: a changed paper, not saved.
office::PaperWindow *changePaper()
{
    office::PaperWindow *paper = app::onscreen::openPaper(QStringLiteral("审计实施"), QStringLiteral("货币资金"));
    if (!paper)
        return nullptr;
    EXPECT_TRUE(app::onscreen::bringToFront(paper));
    QTableView *grid = paper->grid();
    const office::CellPos cell{paper->activeSheet()->usedRange().last.row + 3, 2};
    const QModelIndex at = grid->model()->index(cell.row - 1, cell.col - 1);
    grid->scrollTo(at);
    testkit::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    if (!QApplication::focusWidget()) {
        ADD_FAILURE() << "nothing has the keys after a click on the paper";
        return nullptr;
    }
    for (const char key : {'4', '2', '4', '2'})
        testkit::keyClick(QApplication::focusWidget(), Qt::Key(key));
    testkit::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !paper->editingCell(); }));
    EXPECT_FALSE(paper->workbook()->saved()) << "the typed number changed nothing";
    return paper;
}

// Names the file AD_READY_FILE once `what` is written into it.
void sayReady(const QString &what)
{
    QFile f(qEnvironmentVariable("AD_READY_FILE") + ".part");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(what.toUtf8());
    f.close();
    ASSERT_TRUE(f.rename(qEnvironmentVariable("AD_READY_FILE")));
}

// The project, its books' windows and a changed paper, then the paper's file
// named in AD_READY_FILE, after which the test ends the program from
// outside. At "question" the bar's close control is clicked first and the
// file is written once the real question "是否退出主程序？" shows.
void workThenWait(const QString &way)
{
    openProjectAndBooks();
    if (::testing::Test::HasFatalFailure())
        return;
    office::PaperWindow *paper = changePaper();
    ASSERT_NE(paper, nullptr);
    const QString path = paper->workbook()->path();
    const auto ready = [path] { sayReady(path); };
    if (way != "question") {
        ready();
        return;
    }
    auto *bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
    auto *control = bar->findChild<QToolButton *>("closeButton");
    ASSERT_TRUE(control && control->isVisible());
    ui::Dialogs::setResponder(nullptr);  // the real boxes
    auto *poll = new QTimer(bar);
    QObject::connect(poll, &QTimer::timeout, [poll, ready] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->text() == QStringLiteral("是否退出主程序？")) {
                poll->stop();
                ready();
            }
        }
    });
    poll->start(50);
    // Returns once the question has gone, which only the end takes away.
    testkit::mouseClick(control);
}

// The project opened, then 会计流处理 → 分类帐处理 → 多步执行 clicked: the
// ledger runs, and once its step AD_LEDGER_STEP (counted from 0) is under
// way the file of the project's database is named in AD_READY_FILE. Returns when the run's
// windows have closed (which only the end does).
void runTheLedgerThenWait()
{
    openProject();
    if (::testing::Test::HasFatalFailure())
        return;
    auto *bar = qobject_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
    // Each modal window is worked from a timer inside its own loop. A click
    // sent while a window is still being mapped is lost, as a user's would
    // be: one still in front a second later is clicked again.
    QSet<QWidget *> clicked;
    QHash<QWidget *, qint64> clickedAt;
    QElapsedTimer clock;
    clock.start();
    bool said = false;
    auto *poll = new QTimer(bar);
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || clicked.contains(modal))
            return;
        const char *button = modal->inherits("ad::import::TlkjlclF")   ? "BitBtn4"  // 分类帐处理
                             : modal->inherits("ad::ledger::Tflzmbf1") ? "Button1"  // 多步执行
                                                                       : nullptr;
        if (button) {
            auto *b = modal->findChild<QAbstractButton *>(button);
            if (!b || !b->isVisible() || !modal->isActiveWindow() || !modal->windowHandle() ||
                !modal->windowHandle()->isExposed())
                return;
            if (clickedAt.contains(modal) && clock.elapsed() - clickedAt.value(modal) < 1000)
                return;
            clickedAt.insert(modal, clock.elapsed());
            // Not from this timer's own call: the window the click opens runs
            // its loop inside the click, and a timer does not fire within itself.
            QTimer::singleShot(0, b, [b] { testkit::mouseClick(b); });
            return;
        }
        auto *job = qobject_cast<ui::JobWindow *>(modal);
        const int step = qEnvironmentVariableIntValue("AD_LEDGER_STEP");
        if (job && !said && job->stepCount() > step && job->stepState(step) == ui::JobWindow::Marker::Running) {
            said = true;
            clicked << modal;
            sayReady(app::dataModule().database(app::state().xmalias)->path());
        }
    });
    poll->start(20);
    app::onscreen::clickMenu(bar, "bsSkinSpeedButton3Click");
    poll->stop();
    EXPECT_TRUE(said) << "the ledger never ran";
}

// Why the runs cannot be made here (a reason to skip), or nothing once the
// README's project is prepared in `install`.
QString prepareRuns(const testkit::TempInstall &install, bool needsManager, const QString &size = "small")
{
    if (const QString missing = app::onscreen::whyNoDisplay(); !missing.isEmpty())
        return missing;
    if (needsManager && !app::onscreen::underWindowManager())
        return QStringLiteral("the manager's close request needs a window manager");
    if (!app::onscreen::managerStarted()) {
        ADD_FAILURE() << "openbox never started";
        return {};
    }
    if (!QFileInfo::exists(testkit::adtoolPath()) || !QFileInfo::exists(app::onscreen::sampledataPath()))
        return QStringLiteral("adtool or sampledata not built");
    app::onscreen::prepareReadmeProject(install, install.tempPath() + "/books", size);
    return {};
}

} // namespace

// One run of the program (started by the test below, AD_QUIT_BY says how
// it is quit): runProgram returns 0 and the process ends with what gtest
// says, so a fault after the loop shows in the exit code.
TEST(QuitOnScreen, DISABLED_OneRun)
{
    const QString way = qEnvironmentVariable("AD_QUIT_BY");
    ASSERT_FALSE(way.isEmpty()) << "started by QuitOnScreen.EveryWayEndsWithExitCodeZero";
    const bool endedFromOutside = qEnvironmentVariableIsSet("AD_READY_FILE");
    // The splash turns the event loop before the program's forms exist: the
    // work starts once the bar shows, inside the program's loop.
    bool worked = false;
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!app::shell().workspaceBar || !app::shell().workspaceBar->isVisible())
            return;
        start.stop();
        if (way == "ledger")
            runTheLedgerThenWait();
        else if (endedFromOutside)
            workThenWait(way);
        else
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
    testkit::TempInstall install;
    if (const QString skip = prepareRuns(install, true); !skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    ASSERT_FALSE(HasFailure());

    // Openbox keeps Alt+F4 for its own close of the focused window, which a
    // dock such as the bar never is: the key reaches the bar only without it.
    const int altF4Runs = app::onscreen::underWindowManager() ? 0 : 1;
    const std::pair<const char *, int> ways[] = {{"control", 5}, {"manager", 5}, {"altf4", altF4Runs}, {"sigterm", 1}};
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

namespace {

// The -wal and -shm files left beside the installation's databases.
QStringList walFiles(const QString &root)
{
    QStringList wal;
    for (QDirIterator it(root, {"*-wal", "*-shm"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        wal << it.next();
    return wal;
}

// An X server of the test's own, which it can end under the program.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        const QString size = qEnvironmentVariable("AD_SCREEN_SIZE", QStringLiteral("1024x768"));
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"});
        // The server writes its display's number once it takes clients.
        testkit::waitFor([&] {
            m_number += QString::fromLatin1(m_server.readAllStandardOutput());
            return m_number.endsWith('\n') || m_server.state() == QProcess::NotRunning;
        }, 60000);
        m_number = m_number.trimmed();
    }
    ~PrivateDisplay() { end(); }
    QString name() const { return m_number.isEmpty() ? QString() : ':' + m_number; }
    void end()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(60000))
            m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QString m_number;
};

} // namespace

// With a project, its books' windows and a changed paper open, the program
// is ended from outside: by SIGTERM, by SIGTERM twice, by SIGHUP, by SIGINT,
// by SIGTERM while its quit question shows, and by its X server ending.
// Each run ends within 20 s, by itself (no death by a signal) and with no
// heap or sanitizer message, with exit code 0 and no -wal or -shm file left;
// the paper's file is as it was (nobody answered to save it).
TEST(QuitOnScreen, EndedFromOutsideWithAChangedPaperEndsUnasked)
{
    testkit::TempInstall install;
    if (const QString skip = prepareRuns(install, false); !skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    ASSERT_FALSE(HasFailure());

    const struct {
        const char *name;
        const char *way;
        QList<int> sent;  // none: the display ends
    } runs[] = {
        {"SIGTERM", "signal", {SIGTERM}},
        {"SIGTERM twice", "signal", {SIGTERM, SIGTERM}},
        {"SIGHUP", "signal", {SIGHUP}},
        {"SIGINT", "signal", {SIGINT}},
        {"SIGTERM at the quit question", "question", {SIGTERM}},
        {"the display ends", "signal", {}},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        const bool display = run.sent.isEmpty();
        std::unique_ptr<PrivateDisplay> own;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display) {
            own = std::make_unique<PrivateDisplay>();
            ASSERT_FALSE(own->name().isEmpty()) << "Xvfb did not start";
            env.insert("DISPLAY", own->name());
            env.insert("AD_WINDOW_MANAGER", "none");
            env.insert("QT_QPA_PLATFORM", "xcb");
        }
        const QString ready = install.tempPath() + QStringLiteral("/ready-%1").arg(&run - runs);
        env.insert("AD_QUIT_BY", run.way);
        env.insert("AD_READY_FILE", ready);
        env.insert("AUDITDESK_AUTOANSWER", install.tempPath() + QStringLiteral("/answers-%1.log").arg(&run - runs));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=QuitOnScreen.DISABLED_OneRun"});
        const bool prepared = testkit::waitFor(
            [&] { return QFileInfo::exists(ready) || program.state() == QProcess::NotRunning; }, 600000);
        QFile named(ready);
        const QString paper = named.open(QIODevice::ReadOnly) ? QString::fromUtf8(named.readAll()) : QString();
        ASSERT_TRUE(prepared && !paper.isEmpty())
            << "the run never got its changed paper\n" << program.readAllStandardOutput().toStdString()
            << program.readAllStandardError().toStdString();
        const QByteArray before = testkit::fileDigest(paper);

        if (display)
            own->end();
        for (int signal : run.sent)
            ::kill(pid_t(program.processId()), signal);
        const testkit::ToolRun ended = testkit::finish(program, 20000);
        EXPECT_EQ(ended.code, 0) << ended.out.toStdString() << ended.err.toStdString();
        EXPECT_EQ(testkit::fileDigest(paper), before) << "the changed paper was written over its file";
        EXPECT_TRUE(walFiles(install.root()).isEmpty()) << walFiles(install.root()).join(", ").toStdString();
        if (HasFailure())
            return;
    }
}

// The display ends while the ledger runs on 300,000 voucher lines, started
// by clicks in 会计流处理 (early in the run, and in the journals' step with
// its reads under way beside it): the program ends within 20 s with exit
// code 0, the statement under way stopped, every connection closed, no
// -wal or -shm left; the project's file is whole and says its ledger run
// did not finish.
TEST(QuitOnScreen, TheDisplayEndingDuringALedgerRunLeavesEveryFileClosed)
{
    testkit::TempInstall install;
    if (const QString skip = prepareRuns(install, false, QStringLiteral("300000")); !skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    ASSERT_FALSE(HasFailure());

    for (const int step : {1, 5}) {
        SCOPED_TRACE(QStringLiteral("the display ends in step %1").arg(step + 1).toStdString());
        PrivateDisplay own;
        ASSERT_FALSE(own.name().isEmpty()) << "Xvfb did not start";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", own.name());
        env.insert("AD_WINDOW_MANAGER", "none");
        env.insert("QT_QPA_PLATFORM", "xcb");
        const QString ready = install.tempPath() + QStringLiteral("/ledger-ready-%1").arg(step);
        env.insert("AD_QUIT_BY", "ledger");
        env.insert("AD_LEDGER_STEP", QString::number(step));
        env.insert("AD_READY_FILE", ready);
        env.insert("AUDITDESK_AUTOANSWER", install.tempPath() + QStringLiteral("/ledger-answers-%1.log").arg(step));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=QuitOnScreen.DISABLED_OneRun"});
        const bool running = testkit::waitFor(
            [&] { return QFileInfo::exists(ready) || program.state() == QProcess::NotRunning; }, 600000);
        QFile named(ready);
        const QString project = named.open(QIODevice::ReadOnly) ? QString::fromUtf8(named.readAll()) : QString();
        ASSERT_TRUE(running && !project.isEmpty())
            << "the ledger never ran\n" << program.readAllStandardOutput().toStdString()
            << program.readAllStandardError().toStdString();

        own.end();
        const testkit::ToolRun ended = testkit::finish(program, 20000);
        EXPECT_EQ(ended.code, 0) << ended.out.toStdString() << ended.err.toStdString();
        EXPECT_TRUE(walFiles(install.root()).isEmpty()) << walFiles(install.root()).join(", ").toStdString();
        auto db = db::Database::open(project, db::Database::Mode::ReadOnly);
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_TRUE(app::ledgerRunUnfinished(*db)) << "the cut run is taken for a whole ledger";
        db.reset();
        if (HasFailure())
            return;
    }
}
