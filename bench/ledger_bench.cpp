// Ledger build on a million generated voucher lines, against one plain
// GROUP BY month, account scan of the same vouchers on the same connection,
// paired with each build. The scan's figure is also taken by the sqlite3
// shell on the same file, and both are printed.
// Two builds: the first four steps (monthly sums at every level, openings,
// balances, detail ledger) and all nine steps, each with the goal ratio <= 2.
// Peak RSS under 500 MB.
// AD_BENCH_SQL_MS=N prints every statement of the builds that takes N ms or
// more, to see where the time goes.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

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
    }
};

Books &books()
{
    static Books b;
    return b;
}

struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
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
            std::fprintf(stderr, "  sql %8.1f ms  %.160s\n", took / 1e6,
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
    QString error;
};

Build build(Books &b, int stepCount)
{
    Build r;
    Quiet host;
    SlowSqlLog log(*b.project.db);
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
    for (const auto &s : report.steps)
        r.stepSeconds[s.index] = s.milliseconds / 1000.0;
    if (report.failed)
        r.error = report.error;
    return r;
}

void runBuilds(benchmark::State &state, int stepCount, double goal, const char *name)
{
    Books &b = books();
    std::vector<double> ratios, ledgerSeconds, outside;
    std::vector<adbench::Yardstick> yardsticks;
    std::vector<double> stepSeconds[ledger::LedgerStepCount];
    for (auto _ : state) {
        const adbench::Yardstick y = adbench::measureYardstick(*b.project.db, QString::fromLatin1(adbench::kVoucherScanSql));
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
        QString steps;
        for (int i = 0; i < stepCount; ++i)
            steps += QStringLiteral(" %1").arg(r.stepSeconds[i], 0, 'f', 3);
        std::fprintf(stderr,
                     "%s: scan %.3f s (unwarmed %.3f s, shell %.3f s), ledger %.3f s, ratio %.2f; "
                     "steps%s; outside the steps %.3f s (prepare %.3f s)\n",
                     name, y.seconds, y.firstSeconds, y.shellSeconds, r.seconds, ratios.back(),
                     steps.toUtf8().constData(), outside.back(), r.prepareSeconds);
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
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
    for (int i = 0; i < stepCount; ++i)
        state.counters[QStringLiteral("step%1_s").arg(i + 1).toStdString()] = adbench::median(stepSeconds[i]);
    adbench::reportRatio(name, ratios, goal, yardsticks, adbench::kVoucherScanSql);
}

void BM_LedgerBuild(benchmark::State &state)
{
    // The ledger build proper, as `adtool ledger --steps 1,2,3,4` runs it.
    runBuilds(state, 4, 2.0, "ledger steps 1-4");
}
BENCHMARK(BM_LedgerBuild)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LedgerNineSteps(benchmark::State &state)
{
    runBuilds(state, ledger::LedgerStepCount, 2.0, "ledger, nine steps");
}
BENCHMARK(BM_LedgerNineSteps)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
