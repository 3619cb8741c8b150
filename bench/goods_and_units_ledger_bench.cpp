// Finished-goods and current-account ledgers (steps 7 and 8) on a million
// generated voucher lines with their WLK and CCPK1 lines, against one plain
// GROUP BY month, account scan of the vouchers in the same run.
// Goal: ratio <= 2, peak RSS under 500 MB.
#include "bench_support.h"
#include "ledger/account_levels.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

// Drops the executor's messages, so printing them adds nothing to the timed run.
struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
};

// The ledger project the benchmark measures on. Building it writes the vouchers and then runs the
// early ledger steps once, so the timed steps find their input ready.
struct Books {
    ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0, wlkLines = 0, goodsLines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        fx.setLengths(ledger::AccountLevels(sampledata::codeLevels()).text());
        fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额"),
                      QStringLiteral("产成品"), QStringLiteral("生成分类往来帐")});
        fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH, a1) VALUES (?1, '是', '是')", {fx.templateName()});
        const auto summary = sampledata::writeProjectBooks(fx.db(), o).summary;
        lines = summary.lines;
        wlkLines = summary.wlkLines;
        goodsLines = summary.goodsLines;
        // The monthly ledger the finished goods take their openings from.
        Quiet host;
        ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
        ex.prepare();
        // Deselects index 3 onwards, leaving steps 1 to 3 to run here; steps 7 and 8 are left for
        // the benchmark.
        for (int i = 3; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, false);
        ex.run();
    }
};

Books &books()
{
    // One set of books serves each call, so the timed steps run again over the same project in
    // every iteration.
    static Books b;
    return b;
}

void BM_GoodsAndUnitLedgers(benchmark::State &state)
{
    Books &b = books();
    double scanSeconds = 0, ledgerSeconds = 0, goodsSeconds = 0, unitsSeconds = 0;
    for (auto _ : state) {
        // The scan is repeated beside each run, so both sides of the ratio meet similar machine
        // load.
        scanSeconds += adbench::voucherScanSeconds(b.fx.db());
        QElapsedTimer t;

        Quiet host;
        ledger::LedgerExecutor ex(b.fx.db(), {b.fx.templateName(), {}, b.fx.projectKey(), {}}, &host);
        ex.prepare();
        // Indexes count from zero: 6 is step 7, the finished goods, and 7 is step 8, the current
        // accounts.
        for (int i = 0; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, i == 6 || i == 7);
        // Started only now, which keeps the executor's construction, prepare() and the selection
        // out of the measured time.
        t.start();
        const auto report = ex.run();
        ledgerSeconds += t.nsecsElapsed() / 1e9;
        // Index 6 adds to the goods time and whatever else the report holds to the units time,
        // which works because only 6 and 7 are selected.
        for (const auto &s : report.steps)
            (s.index == 6 ? goodsSeconds : unitsSeconds) += s.milliseconds / 1000.0;
        if (report.failed)
            state.SkipWithError(report.error.toStdString().c_str());
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["wlk_lines"] = double(b.wlkLines);
    state.counters["goods_lines"] = double(b.goodsLines);
    state.counters["scan_s"] = scanSeconds / n;
    state.counters["steps_s"] = ledgerSeconds / n;
    state.counters["step7_s"] = goodsSeconds / n;
    state.counters["step8_s"] = unitsSeconds / n;
    // A ratio of totals, so the iteration count cancels out: scans of 1 s and 1 s with steps of
    // 1.5 s and 2.5 s give 4 / 2 = 2.
    state.counters["ratio"] = ledgerSeconds / scanSeconds;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
}
BENCHMARK(BM_GoodsAndUnitLedgers)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
