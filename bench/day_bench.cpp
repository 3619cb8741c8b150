// An auditor's day on a group's year of voucher lines (AD_BENCH_LINES,
// default 10,000,000), in one process, through the windows the menus open:
// the ledger (nine steps), 凭证查询 (查找 with nothing typed), 查账 on
// 计算库 › 明细帐 and on the detail ledger of 1122, 多栏账目分析 of 1122
// (查询), the first 查询 of the project (its ledger trees built beside it),
// a 查询 result sorted by 借方金额, then the ledger once more. In each grid:
// the first page, the count beside it, Ctrl+End, three Page Ups, close.
// Each action prints its wall time, the interface thread's CPU (what
// freezes the window) and the whole process's, and the resident memory
// after it; each grid's Ctrl+End beside the plain read of its last 256 rows
// (the yardstick, warmed, median of three).
// Goals: the peak resident memory of the whole day <= 500 MB (counted from
// the books' writing, which is not part of the day); opening, Ctrl+End and
// closing each grid <= 1 s of the interface thread's CPU, three pages up
// <= 0.05 s together;
// after each window closes, no temporary table left on the project's
// connection, no log, deleted-but-open or temporary file above 64 MB; each
// window's longest turn of the event loop (an action, or a turn while it
// counts, sums or builds beside it) <= 0.1 s of the interface thread's CPU.
// AD_BENCH_RUNS=N works the day N times in the process (default 1).
#include "bench_support.h"
#include "process_held.h"
#include "app/voucher_key_index.h"
#include "books/account_inquiry_window.h"
#include "books/ledger_tabs.h"
#include "books/voucher_books_windows.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "query/ledger_tree_cache.h"
#include "query/query_window.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace ad;

namespace {

constexpr double kPeakGoalMb = 500, kActionGoalSeconds = 1, kPageGoalSeconds = 0.05, kHeldGoalMb = 64;
// No turn of the event loop longer than this in any window.
constexpr double kTurnGoalSeconds = 0.1;

struct Books {
    testkit::InstalledProject project{QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(10000000);
        lines = sampledata::writeProjectBooks(*project.db, o).summary.lines;
        app::ensureVoucherKeyIndex(*project.db);
    }
    QString path() const { return project.install.dataPath() + project.key + ".db"; }
    QString workFolder() const { return project.install.workPath() + project.key + "/"; }
};

Books &books()
{
    static Books b;
    return b;
}

// The figures of the day: every action's line, and the goals each missed.
struct Day {
    const adbench::PrivateTempFolder *temp = nullptr;
    double worstUiSeconds = 0, worstPageSeconds = 0, worstHeldMb = 0, worstTurnSeconds = 0;
    QStringList missed;
    // Each window's longest turn of the event loop, in the order first seen.
    QStringList windows;
    QMap<QString, double> longestTurn;

    void turn(const char *window, double seconds)
    {
        const QString name = QString::fromUtf8(window);
        if (!windows.contains(name))
            windows << name;
        longestTurn[name] = std::max(longestTurn.value(name), seconds);
        worstTurnSeconds = std::max(worstTurnSeconds, seconds);
    }

    void line(const char *window, const char *action, double wall, double ui, double cpu, const QString &more = {})
    {
        std::fprintf(stderr, "  %-28s %-18s wall %7.3f s  interface thread %7.3f s  process CPU %7.3f s  RSS %5.0f MB%s\n",
                     window, action, wall, ui, cpu, adbench::rssNowMb(), more.toUtf8().constData());
    }
    // Times f: its wall time, the interface thread's CPU and the process's;
    // the interface thread's part returned.
    double timed(const char *window, const char *action, const std::function<void()> &f, const QString &more = {})
    {
        double ui = 0, cpu = 0;
        const double wall = adbench::timeSeconds([&] {
            cpu = adbench::cpuSeconds([&] { ui = adbench::threadCpuSeconds(f); });
        });
        line(window, action, wall, ui, cpu, more);
        return ui;
    }
    // A grid action: timed, held to the interface thread's goal.
    void act(const char *window, const char *action, const std::function<void()> &f, double goal = kActionGoalSeconds,
             const QString &more = {})
    {
        const double ui = timed(window, action, f, more);
        // An action is one turn (three keys: the longest of three).
        turn(window, goal == kPageGoalSeconds ? ui / 3 : ui);
        if (goal == kPageGoalSeconds)
            worstPageSeconds = std::max(worstPageSeconds, ui);
        else
            worstUiSeconds = std::max(worstUiSeconds, ui);
        if (ui > goal)
            missed << QStringLiteral("%1 %2: %3 s").arg(window, action).arg(ui, 0, 'f', 3);
    }
    // Work the window does with its gauge shown (the ledger, the analysis):
    // timed, held to no goal here (theirs are in their own benchmarks).
    void work(const char *window, const char *action, const std::function<void()> &f) { timed(window, action, f); }
    // What the closed window left: temporary tables on the project's
    // connection, the log, deleted files still open, temporary files.
    void afterClose(const char *window, db::Database &project, const QString &path)
    {
        const int temps = project.scalar("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'").toInt();
        const double logMb = double(QFileInfo(path + "-wal").size()) / (1024.0 * 1024.0);
        const adbench::HeldDisk held = adbench::heldDisk(*temp);
        std::fprintf(stderr, "  %-28s after close: temporary tables %d, log %.1f MB, deleted files still open %.1f MB, "
                             "temporary files %.1f MB%s%s\n",
                     window, temps, logMb, held.deletedOpenMb, held.tempFilesMb, held.names.isEmpty() ? "" : ": ",
                     held.names.join(", ").toUtf8().constData());
        worstHeldMb = std::max({worstHeldMb, logMb, held.deletedOpenMb, held.tempFilesMb});
        if (temps > 0)
            missed << QStringLiteral("%1: %2 temporary tables after close").arg(window).arg(temps);
        if (std::max({logMb, held.deletedOpenMb, held.tempFilesMb}) > kHeldGoalMb)
            missed << QStringLiteral("%1: %2 MB held after close").arg(window).arg(
                std::max({logMb, held.deletedOpenMb, held.tempFilesMb}), 0, 'f', 1);
    }
};

// Turns the event loop as an idle interface does until `done`; the longest turn.
double turnUntil(const std::function<bool()> &done, int timeoutSeconds = 600)
{
    double longest = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        longest = std::max(longest, adbench::threadCpuSeconds([] { QCoreApplication::processEvents(); }));
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeoutSeconds))
            break;
        usleep(1000);
    }
    return longest;
}

bool gridIdle(const ui::DataGrid *grid)
{
    const auto *model = qobject_cast<const db::QueryModel *>(grid->view()->model());
    return grid->readingShown().isEmpty() && (!model || !model->countsBeside());
}

// The plain read of a grid's last 256 rows by its own statement, reversed:
// warmed, median of three.
double plainLastPageSeconds(db::Database &db, const QString &sql)
{
    auto once = [&] { return adbench::querySeconds(db, sql); };
    once();
    return adbench::median({once(), once(), once()});
}

// The wait for what the window reads beside it, as an idle interface turns
// its event loop; the longest turn is held to the goal of an action.
void waitBeside(Day &day, const char *window, const char *what, const std::function<bool()> &done)
{
    double longest = 0;
    day.timed(window, what, [&] { longest = turnUntil(done); });
    day.line(window, "  longest turn", longest, longest, 0);
    day.turn(window, longest);
}

// The grid's part of the day once its window shows rows: the count beside
// it, Ctrl+End, three Page Ups; `yardstick` the plain read of its last page.
void workGrid(Day &day, const char *window, ui::DataGrid *grid, double yardstick)
{
    QTableView *view = grid->view();
    waitBeside(day, window, "count beside", [&] { return gridIdle(grid); });
    view->setFocus();
    int rows = 0;
    day.act(window, "Ctrl+End", [&] {
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        rows = view->model()->rowCount();
    }, kActionGoalSeconds, QStringLiteral("  (plain read of the last 256 rows %1 s)").arg(yardstick, 0, 'f', 4));
    if (view->currentIndex().row() != rows - 1)
        day.missed << QStringLiteral("%1: Ctrl+End landed on row %2 of %3").arg(window).arg(view->currentIndex().row() + 1).arg(rows);
    std::fprintf(stderr, "  %-28s rows %d\n", window, rows);
    day.act(window, "Page Up x3", [&] {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view, Qt::Key_PageUp);
        QCoreApplication::processEvents();
    }, kPageGoalSeconds);
}

// The window made, shown at a desktop's size and painted once.
template <class W>
void openWindow(Day &day, const char *window, QPointer<W> &w, const std::function<W *()> &make)
{
    day.act(window, "open", [&] {
        w = make();
        w->resize(1200, 700);
        w->show();
        QCoreApplication::processEvents();
    });
}

// The window closed, and what it left behind.
template <class W>
void closeWindow(Day &day, const char *window, QPointer<W> &w, Books &b)
{
    day.act(window, "close", [&] {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete w.data();
        QCoreApplication::processEvents();
    });
    day.afterClose(window, *b.project.db, b.path());
}

void runLedger(Day &day, Books &b, const char *what)
{
    struct Quiet : ledger::LedgerExecutor::Host {
        void message(const QString &) override {}
        void stepStarted(int) override {}
        void stepFinished(int, ledger::StepState) override {}
    } host;
    QString error;
    day.work("生成帐表", what, [&] {
        ledger::LedgerExecutor ex(*b.project.db, {import::delivered::Sqlite, {}, b.project.key, {}}, &host);
        if (!ex.prepare()) {
            error = QStringLiteral("没有定义科目长度");
            return;
        }
        for (int i = 0; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, true);
        const auto report = ex.run();
        if (report.failed)
            error = report.error;
    });
    if (!error.isEmpty())
        day.missed << QStringLiteral("生成帐表: %1").arg(error);
    day.afterClose("生成帐表", *b.project.db, b.path());
}

void voucherQuery(Day &day, Books &b)
{
    const char *name = "凭证查询";
    QPointer<books::TpzcxF> w;
    openWindow<books::TpzcxF>(day, name, w, [&] { return new books::TpzcxF(b.project.db); });
    day.act(name, "查找", [&] {
        w->Button1Click();
        QCoreApplication::processEvents();
    });
    workGrid(day, name, w->grid(),
             plainLastPageSeconds(*b.project.db, "SELECT * FROM PZK ORDER BY rowid DESC LIMIT 256"));
    closeWindow(day, name, w, b);
}

void inquiry(Day &day, Books &b)
{
    const char *name = "查账";
    QPointer<books::TLSJCZ> w;
    openWindow<books::TLSJCZ>(day, name, w, [&] { return new books::TLSJCZ(b.project.db); });
    QTreeWidgetItem *detail = nullptr;
    for (QTreeWidgetItem *item : w->TreeView1->findItems(books::kDetailPrefix, Qt::MatchExactly | Qt::MatchRecursive))
        if (item->parent() && item->parent()->text(0) == QStringLiteral("计算库"))
            detail = item;
    if (!detail) {
        day.missed << QStringLiteral("查账: 计算库 lists no 明细帐");
    } else {
        const char *table = "查账 › 计算库 › 明细帐";
        day.act(table, "open", [&] {
            w->clickshow(detail);
            QCoreApplication::processEvents();
        });
        workGrid(day, table, w->GeTActiveDBGridEh(),
                 plainLastPageSeconds(*b.project.db, "SELECT * FROM MXZ ORDER BY rowid DESC LIMIT 256"));
    }
    const char *account = "查账 › 1122 明细帐";
    day.act(account, "open", [&] {
        w->Edit1->setText(QStringLiteral("1122"));
        w->lxsflzmxz(books::kDetailPrefix);
        QCoreApplication::processEvents();
    });
    workGrid(day, account, w->GeTActiveDBGridEh(),
             plainLastPageSeconds(*b.project.db,
                                  "SELECT KMBH1, KMMC1, RQ1, PZLX, PZBH, ZY, JFJE, DFJE, KMFX, QMYE FROM MXZ "
                                  "WHERE (KMBH >= '1122' AND KMBH < '1122' || char(1114111) AND KMBH GLOB '1122*' "
                                  "AND BZ = 2) OR (KMBH = '1122' AND BZ IN (0, 1, 3, 4, 5)) ORDER BY PZRQ DESC, "
                                  "KMBH DESC, BZ DESC, length(PZBH) DESC, PZBH DESC, rowid DESC LIMIT 256"));
    closeWindow(day, name, w, b);
}

void counterpartAnalysis(Day &day, Books &b)
{
    const char *name = "多栏账目分析 1122";
    QPointer<books::Twdlzmf> w;
    openWindow<books::Twdlzmf>(day, name, w, [&] {
        return new books::Twdlzmf(b.project.db, b.workFolder(), QStringLiteral("20230101-20231231"));
    });
    w->setBase(QStringLiteral("1122"));
    day.work(name, "查询 (analysis)", [&] {
        w->Button1Click();
        QCoreApplication::processEvents();
    });
    waitBeside(day, name, "totals beside", [&] { return w->debitTotal()->text() != QStringLiteral("正在统计……"); });
    workGrid(day, name, w->grid(),
             plainLastPageSeconds(*b.project.db, "SELECT * FROM NewPZK3 ORDER BY rowid DESC LIMIT 256"));
    closeWindow(day, name, w, b);
}

// The first 查询 of the project after the ledger: its ledger trees are
// built beside the window, their sections join its tree when they are.
void firstQuery(Day &day, Books &b)
{
    const char *name = "查询 (first of the project)";
    QDir().mkpath(b.workFolder());
    QFile::remove(query::accountLedgerTreeFile(b.workFolder()));
    QFile::remove(query::unitLedgerTreeFile(b.workFolder()));
    QPointer<query::Tzfindf1> w;
    openWindow<query::Tzfindf1>(day, name, w, [&] {
        auto *q = new query::Tzfindf1(b.project.db, b.workFolder());
        q->FormShow();
        return q;
    });
    waitBeside(day, name, "trees beside", [&] { return !w->buildsTrees(); });
    if (!QFileInfo::exists(query::accountLedgerTreeFile(b.workFolder())) ||
        !QFileInfo::exists(query::unitLedgerTreeFile(b.workFolder())))
        day.missed << QStringLiteral("查询: the ledger trees were not written");
    closeWindow(day, name, w, b);
}

void sortedQuery(Day &day, Books &b)
{
    const char *name = "查询 凭证库 按借方金额";
    const QString sql = QStringLiteral("SELECT * FROM PZK ORDER BY JFJE");
    QPointer<ui::DataGrid> grid;
    openWindow<ui::DataGrid>(day, name, grid, [&] {
        auto *g = new ui::DataGrid;
        auto *model = new db::QueryModel(g);
        model->setRandomAccess(true, QStringLiteral("SELECT COUNT(*) FROM PZK"));
        model->setQuery(b.project.db, sql);
        g->setModel(model);
        return g;
    });
    workGrid(day, name, grid,
             plainLastPageSeconds(*b.project.db, "SELECT * FROM PZK ORDER BY JFJE DESC LIMIT 256"));
    closeWindow(day, name, grid, b);
}

void BM_AuditorsDay(benchmark::State &state)
{
    Books &b = books();
    const adbench::PrivateTempFolder temp;
    testkit::ScriptedDialogsGuard dialogs;
    Day day;
    day.temp = &temp;
    QCoreApplication::processEvents();
    const double before = adbench::rssNowMb();
    adbench::resetPeakRss();
    for (auto _ : state) {
        std::fprintf(stderr, "a day on %lld voucher lines (RSS %.0f MB before it):\n", b.lines, adbench::rssNowMb());
        runLedger(day, b, "nine steps");
        voucherQuery(day, b);
        inquiry(day, b);
        counterpartAnalysis(day, b);
        firstQuery(day, b);
        sortedQuery(day, b);
        runLedger(day, b, "nine steps again");
    }
    const double peak = adbench::peakRssSinceMb();
    for (const auto &d : dialogs->shown)
        day.missed << QStringLiteral("a message was shown: %1").arg(d.text);
    state.counters["lines"] = double(b.lines);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    state.counters["worst_action_ui_s"] = day.worstUiSeconds;
    state.counters["worst_page_ui_s"] = day.worstPageSeconds;
    state.counters["worst_held_MB"] = day.worstHeldMb;
    std::fprintf(stderr,
                 "the day: peak resident memory %.0f MB (goal <= %.0f MB; %.0f MB before it); slowest grid action "
                 "%.3f s of the interface thread (goal <= %.0f s), slowest page %.3f s (goal <= %.2f s); most held "
                 "after a close %.1f MB (goal <= %.0f MB)\n",
                 peak, kPeakGoalMb, before, day.worstUiSeconds, kActionGoalSeconds, day.worstPageSeconds,
                 kPageGoalSeconds, day.worstHeldMb, kHeldGoalMb);
    if (peak > kPeakGoalMb)
        day.missed << QStringLiteral("peak resident memory %1 MB").arg(peak, 0, 'f', 0);
    std::fprintf(stderr, "each window's longest turn of the event loop (goal <= %.1f s of the interface thread):\n",
                 kTurnGoalSeconds);
    for (const QString &w : day.windows) {
        const double t = day.longestTurn.value(w);
        std::fprintf(stderr, "  %-28s %7.3f s%s\n", w.toUtf8().constData(), t, t > kTurnGoalSeconds ? "  NOT met" : "");
        if (t > kTurnGoalSeconds)
            day.missed << QStringLiteral("%1: a turn of %2 s").arg(w).arg(t, 0, 'f', 3);
    }
    state.counters["worst_turn_s"] = day.worstTurnSeconds;
    std::fprintf(stderr, "goals: %s\n",
                 day.missed.isEmpty() ? "all met" : ("NOT met: " + day.missed.join("; ")).toUtf8().constData());
}

int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariable("AD_BENCH_RUNS").toInt(&ok);
    return ok && n > 0 ? n : 1;
}

BENCHMARK(BM_AuditorsDay)->Iterations(runs())->Unit(benchmark::kSecond);

} // namespace
