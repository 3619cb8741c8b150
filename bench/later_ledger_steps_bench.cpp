// The later ledger steps on a million generated voucher lines: the cash and
// bank journals with their contra accounts (step 6), the finished-goods
// ledger (7) and the current-account ledger (8), each against one plain
// GROUP BY month, account scan of the same vouchers in the same run.
// Goals: step 6 at most half the scan, step 8 at most a quarter; peak RSS
// under 500 MB.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
};

// Books written into a project of a fresh installation and the first four
// steps run on them with the delivered template, as the flow leaves them.
struct Books {
    testkit::InstalledProject project{QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    QString error;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        lines = sampledata::writeProjectBooks(*project.db, o).summary.lines;
        const auto report = run({0, 1, 2, 3});
        if (report.failed)
            error = report.error;
    }
    ledger::LedgerRunReport run(const QList<int> &steps)
    {
        Quiet host;
        ledger::LedgerExecutor ex(*project.db, {import::delivered::Sqlite, {}, project.key, {}}, &host);
        if (!ex.prepare())
            return {};
        for (int i = 0; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, steps.contains(i));
        return ex.run();
    }
};

void BM_LaterLedgerSteps(benchmark::State &state)
{
    static Books b;
    if (!b.error.isEmpty()) {
        state.SkipWithError(b.error.toStdString().c_str());
        return;
    }
    double scanSeconds = 0, stepSeconds[3] = {0, 0, 0};
    for (auto _ : state) {
        scanSeconds += adbench::voucherScanSeconds(*b.project.db);
        const auto report = b.run({5, 6, 7});
        if (report.failed) {
            state.SkipWithError(report.error.toStdString().c_str());
            return;
        }
        for (const auto &s : report.steps)
            stepSeconds[s.index - 5] += s.milliseconds / 1000.0;
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = scanSeconds / n;
    for (int i = 0; i < 3; ++i) {
        state.counters[QStringLiteral("step%1_s").arg(i + 6).toStdString()] = stepSeconds[i] / n;
        state.counters[QStringLiteral("step%1_ratio").arg(i + 6).toStdString()] = stepSeconds[i] / scanSeconds;
    }
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
}
BENCHMARK(BM_LaterLedgerSteps)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
