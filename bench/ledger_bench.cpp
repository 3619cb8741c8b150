// Ledger build on a million generated voucher lines, against one plain
// GROUP BY month, account scan of the same vouchers on the same connection,
// paired with each build. The scan's figure is also taken by the sqlite3
// shell on the same file, and both are printed.
// Two builds: the first four steps (monthly sums at every level, openings,
// balances, detail ledger) and all nine steps, each with the goal ratio <= 2
// to the scan. The nine steps are also set against their floor: the scan
// plus a plain copy of the detail ledger's rows (MXZ, a table of every
// voucher line) into a new file with its readers' index, goal <= 0.6 and
// bound <= 0.8. The vouchers' key index is the conversion's: the books
// written here carry it, as converted books do, and no step builds it.
// The peak resident memory of each run, taken from its start (the books'
// generation before it does not count), goal <= 300 MB; each step's peak
// and SQLite's own highwater are printed beside it. After each run: the
// log, deleted files still held open and new temporary files, each <= 64 MB.
// AD_BENCH_SQL_MS=N prints every statement of the builds that takes N ms or
// more, to see where the time goes.
#include "bench_support.h"
#include "plain_copy.h"
#include "process_held.h"
#include "app/voucher_key_index.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <malloc.h>

using namespace ad;

namespace {

// Books written into a project of a fresh installation, built with the
// delivered template's settings.
struct Books {
    testkit::InstalledProject project{QStringLiteral("基准公司202301202312")};
    const QString templateName = import::delivered::Sqlite;
    qint64 lines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        lines = sampledata::writeProjectBooks(*project.db, o).summary.lines;
        app::ensureVoucherKeyIndex(*project.db);
    }
    QString path() const { return project.install.dataPath() + project.key + ".db"; }
};

Books &books()
{
    static Books b;
    return b;
}

// Quiet, and taking each step's peak memory: the process's resident peak
// (its helper threads and their arenas included) and SQLite's own.
struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
    void stepStarted(int) override { adbench::resetPeakRss(); }
    void stepFinished(int index, ledger::StepState) override
    {
        stepRssMb[index] = adbench::peakRssSinceMb();
        stepSqliteMb[index] = adbench::sqliteHighwaterMb();
        runPeakMb = std::max(runPeakMb, stepRssMb[index]);
    }
    double stepRssMb[ledger::LedgerStepCount] = {};
    double stepSqliteMb[ledger::LedgerStepCount] = {};
    double runPeakMb = 0;
};

// Statements of the build slower than AD_BENCH_SQL_MS, printed as they end.
class SlowSqlLog {
public:
    explicit SlowSqlLog(db::Database &db) : m_db(db)
    {
        bool ok = false;
        const int ms = qEnvironmentVariable("AD_BENCH_SQL_MS").toInt(&ok);
        if (!ok)
            return;
        m_thresholdNs = qint64(ms) * 1000000;
        sqlite3_trace_v2(m_db.handle(), SQLITE_TRACE_PROFILE, &SlowSqlLog::onProfile, this);
    }
    ~SlowSqlLog()
    {
        if (m_thresholdNs >= 0)
            sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr);
    }

private:
    static int onProfile(unsigned, void *self, void *stmt, void *ns)
    {
        const auto *log = static_cast<SlowSqlLog *>(self);
        const qint64 took = *static_cast<qint64 *>(ns);
        if (took >= log->m_thresholdNs)
            std::fprintf(stderr, "  sql %8.1f ms  peak RSS %4.0f MB, SQLite %4.0f MB  %.160s\n", took / 1e6,
                         adbench::peakRssSinceMb(), adbench::sqliteHighwaterMb(),
                         sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)));
        return 0;
    }
    db::Database &m_db;
    qint64 m_thresholdNs = -1;
};

// One build of the given steps, timed as the window and adtool run it:
// prepare(), then run() with its registration and the last log sync.
struct Build {
    double seconds = 0;
    double prepareSeconds = 0;
    double stepSeconds[ledger::LedgerStepCount] = {};
    double stepRssMb[ledger::LedgerStepCount] = {};
    double stepSqliteMb[ledger::LedgerStepCount] = {};
    double rssBeforeMb = 0;
    // The heap in use and the heap freed but kept by the allocator, before
    // and after the run, and RSS after it.
    double heapBeforeMb = 0, heapAfterMb = 0, keptAfterMb = 0, rssAfterMb = 0;
    double peakRssMb = 0;  // of the whole run, outside the steps too
    QString error;
};

Build build(Books &b, int stepCount)
{
    Build r;
    Quiet host;
    SlowSqlLog log(*b.project.db);
    r.rssBeforeMb = adbench::rssNowMb();
    r.heapBeforeMb = double(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0);
    adbench::resetPeakRss();
    ledger::LedgerExecutor ex(*b.project.db, {b.templateName, {}, b.project.key, {}}, &host);
    QElapsedTimer t;
    t.start();
    if (!ex.prepare()) {
        r.error = QStringLiteral("没有定义科目长度");
        return r;
    }
    r.prepareSeconds = t.nsecsElapsed() / 1e9;
    for (int i = 0; i < ledger::LedgerStepCount; ++i)
        ex.setSelected(i, i < stepCount);
    const auto report = ex.run();
    r.seconds = t.nsecsElapsed() / 1e9;
    for (int i = 0; i < ledger::LedgerStepCount; ++i) {
        r.stepRssMb[i] = host.stepRssMb[i];
        r.stepSqliteMb[i] = host.stepSqliteMb[i];
    }
    r.peakRssMb = std::max(host.runPeakMb, adbench::peakRssSinceMb());
    r.rssAfterMb = adbench::rssNowMb();
    r.heapAfterMb = double(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0);
    r.keptAfterMb = double(mallinfo2().fordblks) / (1024.0 * 1024.0);
    for (const auto &s : report.steps)
        r.stepSeconds[s.index] = s.milliseconds / 1000.0;
    if (report.failed)
        r.error = report.error;
    return r;
}

constexpr double kFloorGoal = 0.6, kFloorBound = 0.8;
constexpr double kRssGoalMb = 300;

void runBuilds(benchmark::State &state, int stepCount, double goal, const char *name)
{
    Books &b = books();
    std::vector<double> ratios, ledgerSeconds, outside, floorRatios;
    std::vector<adbench::Yardstick> yardsticks, floors;
    std::vector<double> stepSeconds[ledger::LedgerStepCount];
    const bool withFloor = stepCount == ledger::LedgerStepCount;
    double logMb = 0, heldMb = 0;
    std::vector<double> runPeaks, stepPeaks[ledger::LedgerStepCount];
    const adbench::PrivateTempFolder temp;
    adbench::PlainCopy detailCopy;
    for (auto _ : state) {
        const adbench::Yardstick y = adbench::measureYardstick(*b.project.db, QString::fromLatin1(adbench::kVoucherScanSql));
        adbench::Yardstick floor;
        if (withFloor) {
            // The copy takes MXZ as a run left it: a first run makes one.
            if (!detailCopy.prepared()) {
                if (b.project.db->scalar("SELECT count(*) FROM MXZ").toLongLong() == 0)
                    build(b, stepCount);
                detailCopy.prepareTables(b.path(), b.path(), {"MXZ"}, false, b.project.install.tempPath());
            }
            const adbench::Yardstick copy = detailCopy.measure();
            floor.seconds = y.seconds + copy.seconds;
            floor.firstSeconds = y.firstSeconds + copy.firstSeconds;
            if (y.shellSeconds >= 0 && copy.shellSeconds >= 0)
                floor.shellSeconds = y.shellSeconds + copy.shellSeconds;
            floor.shellNote = copy.shellNote.isEmpty() ? y.shellNote : copy.shellNote;
            std::fprintf(stderr, "%s: floor %.3f s = scan %.3f s + copy of MXZ %.3f s (shell %.3f s)\n", name,
                         floor.seconds, y.seconds, copy.seconds, copy.shellSeconds);
        }
        const Build r = build(b, stepCount);
        if (!r.error.isEmpty()) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
        double inSteps = 0;
        for (int i = 0; i < stepCount; ++i) {
            stepSeconds[i].push_back(r.stepSeconds[i]);
            inSteps += r.stepSeconds[i];
        }
        ledgerSeconds.push_back(r.seconds);
        outside.push_back(r.seconds - inSteps);
        yardsticks.push_back(y);
        ratios.push_back(r.seconds / y.seconds);
        if (withFloor) {
            floors.push_back(floor);
            floorRatios.push_back(r.seconds / floor.seconds);
        }
        QString steps;
        for (int i = 0; i < stepCount; ++i)
            steps += QStringLiteral(" %1").arg(r.stepSeconds[i], 0, 'f', 3);
        std::fprintf(stderr,
                     "%s: scan %.3f s (unwarmed %.3f s, shell %.3f s), ledger %.3f s, ratio %.2f; "
                     "steps%s; outside the steps %.3f s (prepare %.3f s)\n",
                     name, y.seconds, y.firstSeconds, y.shellSeconds, r.seconds, ratios.back(),
                     steps.toUtf8().constData(), outside.back(), r.prepareSeconds);
        logMb = double(QFileInfo(b.project.db->walFile() + "-wal").size()) / (1024.0 * 1024.0);
        const adbench::HeldDisk held = adbench::heldDisk(temp);
        heldMb = std::max(heldMb, held.deletedOpenMb + held.tempFilesMb);
        runPeaks.push_back(r.peakRssMb);
        QString stepRss;
        for (int i = 0; i < stepCount; ++i) {
            stepRss += QStringLiteral(" %1/%2").arg(r.stepRssMb[i], 0, 'f', 0).arg(r.stepSqliteMb[i], 0, 'f', 0);
            stepPeaks[i].push_back(r.stepRssMb[i]);
        }
        std::fprintf(stderr,
                     "%s: peak RSS of the run %.0f MB (goal <= %.0f MB; %.0f MB before it, %.0f MB after; heap "
                     "in use %.0f MB before, %.0f MB after, %.0f MB freed and kept), each step's peak RSS/SQLite's MB%s\n",
                     name, r.peakRssMb, kRssGoalMb, r.rssBeforeMb, r.rssAfterMb, r.heapBeforeMb, r.heapAfterMb,
                     r.keptAfterMb,
                     stepRss.toUtf8().constData());
        std::fprintf(stderr,
                     "%s: held after the run: log %.1f MB, deleted files still open %.1f MB, "
                     "new temporary files %.1f MB (goal each <= 64 MB)%s%s\n",
                     name, logMb, held.deletedOpenMb, held.tempFilesMb, held.names.isEmpty() ? "" : ": ",
                     held.names.join(", ").toUtf8().constData());
    }
    std::vector<double> scans, shell;
    for (const auto &y : yardsticks) {
        scans.push_back(y.seconds);
        if (y.shellSeconds >= 0)
            shell.push_back(y.shellSeconds);
    }
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = adbench::median(scans);
    state.counters["shell_scan_s"] = shell.empty() ? -1 : adbench::median(shell);
    state.counters["ledger_s"] = adbench::median(ledgerSeconds);
    state.counters["outside_steps_s"] = adbench::median(outside);
    state.counters["ratio"] = adbench::median(ratios);
    state.counters["goal"] = goal;
    state.counters["peak_rss_MB"] = runPeaks.empty() ? 0 : *std::max_element(runPeaks.begin(), runPeaks.end());
    state.counters["process_peak_rss_MB"] = adbench::peakRssMb();
    state.counters["log_after_MB"] = logMb;
    state.counters["held_after_MB"] = heldMb;
    for (int i = 0; i < stepCount; ++i)
        if (!stepPeaks[i].empty())
            state.counters[QStringLiteral("step%1_rss_MB").arg(i + 1).toStdString()] =
                *std::max_element(stepPeaks[i].begin(), stepPeaks[i].end());
    for (int i = 0; i < stepCount; ++i)
        state.counters[QStringLiteral("step%1_s").arg(i + 1).toStdString()] = adbench::median(stepSeconds[i]);
    adbench::reportRatio(name, ratios, goal, yardsticks, adbench::kVoucherScanSql);
    if (withFloor && !floorRatios.empty()) {
        state.counters["ratio_to_floor"] = adbench::median(floorRatios);
        state.counters["floor_s"] = adbench::median([&] {
            std::vector<double> v;
            for (const auto &f : floors)
                v.push_back(f.seconds);
            return v;
        }());
        const std::string floorName = std::string(name) + " / floor (scan + copy of MXZ)";
        adbench::reportRatio(floorName.c_str(), floorRatios, kFloorGoal, floors,
                             "the scan above, plus CREATE TABLE MXZ + INSERT … SELECT of its rows into a new file "
                             "and its readers' index, one transaction");
        const double m = adbench::median(floorRatios);
        std::fprintf(stderr, "%s: bound %.2f: %s\n", floorName.c_str(), kFloorBound, m <= kFloorBound ? "met" : "NOT met");
    }
}

void BM_LedgerBuild(benchmark::State &state)
{
    // The ledger build proper, as `adtool ledger --steps 1,2,3,4` runs it.
    runBuilds(state, 4, 2.0, "ledger steps 1-4");
}
// AD_BENCH_RUNS=N runs each build N times instead of five, to look at one
// step of a large book; the ratios want three at least.
int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariable("AD_BENCH_RUNS").toInt(&ok);
    return ok && n > 0 ? n : 5;
}

BENCHMARK(BM_LedgerBuild)->Iterations(runs())->Unit(benchmark::kMillisecond);

void BM_LedgerNineSteps(benchmark::State &state)
{
    runBuilds(state, ledger::LedgerStepCount, 2.0, "ledger, nine steps");
}
BENCHMARK(BM_LedgerNineSteps)->Iterations(runs())->Unit(benchmark::kMillisecond);

} // namespace
