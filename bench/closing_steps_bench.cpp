// The closing ledger steps on a million generated voucher lines: the
// entered trial balance, the per-account registration with the cash and
// bank journals, and the inheritance of one earlier year, against one plain
// GROUP BY month, account scan of the same vouchers in the same run.
// Goal: ratio <= 4, peak RSS under 500 MB.
#include "ledger_bench_books.h"
#include "ledger/entered_trial_balance.h"
#include "ledger/inherited_ledgers.h"
#include "ledger/ledger_executor.h"

#include <QDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
};

// The built ledger of the books, and an earlier year of the same size in
// its own database.
struct Books : adbench::LedgerBenchBooks {
    QString earlierKey = QStringLiteral("基准公司202201202212");
    Books()
    {
        fx.addQueryDictionary();
        Quiet host;
        ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
        ex.execute();
        fx.db().execute("VACUUM INTO ?1", {QDir(fx.folder()).filePath(earlierKey + ".db")});
    }
};

void BM_ClosingSteps(benchmark::State &state)
{
    static Books b;
    double scan = 0, step5 = 0, step6 = 0, step9 = 0;
    for (auto _ : state) {
        scan += adbench::timeSeconds([&] {
            auto st = b.fx.db().prepare("SELECT substr(PZRQ, 1, 6), KMBH, SUM(JFJE), SUM(DFJE) FROM PZK "
                                        "GROUP BY substr(PZRQ, 1, 6), KMBH");
            qint64 groups = 0;
            while (st.next())
                ++groups;
            benchmark::DoNotOptimize(groups);
        });
        step5 += adbench::timeSeconds([&] { ledger::rebuildEnteredTrialBalance(b.fx.db()); });
        step6 += adbench::timeSeconds([&] {
            Quiet host;
            ledger::LedgerExecutor ex(b.fx.db(),
                                      {b.fx.templateName(), QStringLiteral("生成分类明细帐"), b.fx.projectKey(), {}},
                                      &host);
            if (ex.execute().failed)
                state.SkipWithError("step 6 failed");
        });
        step9 += adbench::timeSeconds([&] {
            ledger::inheritEarlierLedgers(b.fx.db(), {b.earlierKey}, b.fx.folder());
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = scan / n;
    state.counters["step5_s"] = step5 / n;
    state.counters["step6_s"] = step6 / n;
    state.counters["step9_s"] = step9 / n;
    state.counters["ratio"] = (step5 + step6 + step9) / scan;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
}
BENCHMARK(BM_ClosingSteps)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
