// Ledger build (monthly sums at every level, openings, balances, detail
// ledger) on a million generated voucher lines, against one plain
// GROUP BY month, account scan of the same vouchers on the same connection,
// paired with each build. The scan's figure is also taken by the sqlite3
// shell on the same file, and both are printed.
// Goal: ratio <= 2, peak RSS under 500 MB.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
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

constexpr double kGoal = 2.0;

void BM_LedgerBuild(benchmark::State &state)
{
    Books &b = books();
    std::vector<double> ratios, ledgerSeconds;
    std::vector<adbench::Yardstick> yardsticks;
    double stepSeconds[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        const adbench::Yardstick y = adbench::measureYardstick(*b.project.db, QString::fromLatin1(adbench::kVoucherScanSql));

        Quiet host;
        ledger::LedgerExecutor ex(*b.project.db, {b.templateName, {}, b.project.key, {}}, &host);
        QElapsedTimer t;
        t.start();
        // The ledger build proper: the first four steps, as `adtool ledger --steps 1,2,3,4` runs them.
        if (!ex.prepare()) {
            state.SkipWithError("没有定义科目长度");
            break;
        }
        for (int i = 0; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, i < 4);
        auto report = ex.run();
        const double seconds = t.nsecsElapsed() / 1e9;
        ledgerSeconds.push_back(seconds);
        yardsticks.push_back(y);
        ratios.push_back(seconds / y.seconds);
        std::fprintf(stderr, "ledger steps 1-4: scan %.3f s (unwarmed %.3f s, shell %.3f s), ledger %.3f s, ratio %.2f\n",
                     y.seconds, y.firstSeconds, y.shellSeconds, seconds, ratios.back());
        for (const auto &s : report.steps)
            if (s.index < 4)
                stepSeconds[s.index] += s.milliseconds / 1000.0;
        if (report.failed)
            state.SkipWithError(report.error.toStdString().c_str());
    }
    const double n = double(state.iterations());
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
    state.counters["ratio"] = adbench::median(ratios);
    state.counters["goal"] = kGoal;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
    for (int i = 0; i < 4; ++i)
        state.counters[QStringLiteral("step%1_s").arg(i + 1).toStdString()] = stepSeconds[i] / n;
    adbench::reportRatio("ledger steps 1-4", ratios, kGoal, yardsticks, adbench::kVoucherScanSql);
}
BENCHMARK(BM_LedgerBuild)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
