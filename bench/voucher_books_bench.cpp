// Multi-column ledger of 1002 and counterpart analysis on base 1002 for the
// year, on a million generated voucher lines, each against one plain
// GROUP BY month, account scan of PZK in the same run.
// Goals: multi-column ledger ratio <= 2, counterpart ratio <= 6, peak RSS
// under 500 MB.
#include "bench_support.h"
#include "books/counterpart_analysis.h"
#include "books/multi_column_ledger.h"
#include "ledger/account_levels.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Books {
    ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    // The order matters: the code lengths, the steps, the template row and the vouchers are all in
    // place before the executor computes the ledger. This happens once, when the object is built.
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        // The lengths come from the sample's own code levels, so they fit the account codes that
        // are generated.
        fx.setLengths(ledger::AccountLevels(sampledata::codeLevels()).text());
        fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额")});
        fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
        lines = sampledata::writeProjectBooks(fx.db(), o).summary.lines;
        // Swallows the executor's messages. The host is declared before ex, so the pointer handed
        // over outlives it.
        struct Quiet : ledger::LedgerExecutor::Host {
            void message(const QString &) override {}
        } host;
        ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
        ex.execute();
    }
    // A PZRQ of 20230115 falls into month 202301 of its account. Stepping to the last row makes
    // SQLite deliver every group, not just the first.
    double scan()
    {
        return adbench::timeSeconds([&] {
            auto st = fx.db().prepare("SELECT substr(PZRQ, 1, 6), KMBH, SUM(JFJE), SUM(DFJE) FROM PZK "
                                      "GROUP BY substr(PZRQ, 1, 6), KMBH");
            qint64 groups = 0;
            while (st.next())
                ++groups;
            benchmark::DoNotOptimize(groups);
        });
    }
};

Books &books()
{
    static Books b;
    return b;
}

// scan times itself, so only the work is wrapped in timeSeconds. The books are fetched before the
// loop so that building them on the first call is in neither figure.
template <class F>
void ratioAgainstScan(benchmark::State &state, F &&work)
{
    Books &b = books();
    double scanSeconds = 0, workSeconds = 0;
    for (auto _ : state) {
        scanSeconds += b.scan();
        workSeconds += adbench::timeSeconds(work);
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = scanSeconds / n;
    state.counters["work_s"] = workSeconds / n;
    state.counters["ratio"] = workSeconds / scanSeconds;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
}

void BM_MultiColumnLedger(benchmark::State &state)
{
    ratioAgainstScan(state, [] { books::MultiColumnLedger(books().fx.db()).build("1002", QStringLiteral("银行存款")); });
}
BENCHMARK(BM_MultiColumnLedger)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CounterpartAnalysis(benchmark::State &state)
{
    // The dates span all twelve months of the fixture's project key, 202301 to 202312.
    ratioAgainstScan(state, [] { books::CounterpartAnalysis(books().fx.db()).run("1002", "20230101", "20231231"); });
}
BENCHMARK(BM_CounterpartAnalysis)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
