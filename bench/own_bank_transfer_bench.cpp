// The own bank-account transfer check on a large generated book against one
// plain GROUP BY month, account scan of PZK in the same run (medians of
// three, warmed). Goal: <= 3x; peak RSS under 500 MB.
#include "analysis/bank_transfer.h"
#include "bench_support.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace ad;

namespace {

struct Books {
    testkit::InstalledProject p{QStringLiteral("基准公司202301202312")};
    sampledata::Summary summary;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        summary = sampledata::writeProjectBooks(*p.db, o).summary;
    }
};

using adbench::median;

void BM_OwnBankTransfers(benchmark::State &state)
{
    Books b;
    const QString reference = "SELECT substr(PZRQ, 1, 6), KMBH, SUM(JFJE), SUM(DFJE) FROM PZK GROUP BY 1, 2";
    adbench::querySeconds(*b.p.db, reference);  // warm
    std::vector<double> refs, runs;
    int pairs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            refs.push_back(adbench::querySeconds(*b.p.db, reference));
            runs.push_back(adbench::timeSeconds([&] {
                const QVector<analysis::BankAccount> list = analysis::bankSubAccounts(*b.p.db);
                pairs = analysis::runBankTransferCheck(*b.p.db, list, 0, "20230101", "20231231").rows;
            }));
        }
    }
    const double ref = median(refs), m = median(runs);
    state.counters["lines"] = double(b.summary.lines);
    state.counters["pairs"] = pairs;
    state.counters["reference_s"] = ref;
    state.counters["analysis_s"] = m;
    state.counters["ratio"] = m / ref;
    state.counters["goal"] = 3;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}

} // namespace

BENCHMARK(BM_OwnBankTransfers)->Iterations(1)->Unit(benchmark::kSecond);
