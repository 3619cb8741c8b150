// Ledger build (monthly sums at every level, openings, balances, detail
// ledger) on a million generated voucher lines, against one plain
// GROUP BY month, account scan of the same vouchers in the same run.
// Goal: ratio <= 4, peak RSS under 500 MB.
#include "ledger_bench_books.h"
#include "ledger/ledger_executor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace ad;

namespace {

using Books = adbench::LedgerBenchBooks;

Books &books()
{
    static Books b;
    return b;
}


struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
};

void BM_LedgerBuild(benchmark::State &state)
{
    Books &b = books();
    double scanSeconds = 0, ledgerSeconds = 0;
    double stepSeconds[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        scanSeconds += adbench::voucherScanSeconds(b.fx.db());
        QElapsedTimer t;

        Quiet host;
        ledger::LedgerExecutor ex(b.fx.db(), {b.fx.templateName(), {}, b.fx.projectKey(), {}}, &host);
        t.start();
        auto report = ex.execute();
        ledgerSeconds += t.nsecsElapsed() / 1e9;
        for (const auto &s : report.steps)
            if (s.index < 4)
                stepSeconds[s.index] += s.milliseconds / 1000.0;
        if (report.failed)
            state.SkipWithError(report.error.toStdString().c_str());
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = scanSeconds / n;
    state.counters["ledger_s"] = ledgerSeconds / n;
    state.counters["ratio"] = ledgerSeconds / scanSeconds;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
    for (int i = 0; i < 4; ++i)
        state.counters[QStringLiteral("step%1_s").arg(i + 1).toStdString()] = stepSeconds[i] / n;
}
BENCHMARK(BM_LedgerBuild)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
