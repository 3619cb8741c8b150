// The ageing and the summary analysis on a large generated book, each against
// one plain GROUP BY of the same table in the same run (medians of three,
// warmed). Goals: ageing <= 3x one GROUP BY unit, account, month scan of WLK;
// the summary of PZK by account with every value chosen <= 4x one GROUP BY
// KMBH scan of PZK; peak RSS under 500 MB.
#include "analysis/ageing_engine.h"
#include "analysis/summary_analysis.h"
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
        // The vouchers as the conversion registers them in the query dictionary.
        p.db->exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (1, '凭证库', 'PZK', 0, '转入库')");
        p.db->exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxint) VALUES "
                   "(0, '凭证库', 'PZK', 1, '科目编码', 'KMBH', 1), (0, '凭证库', 'PZK', 2, '借方金额', 'JFJE', 2), "
                   "(0, '凭证库', 'PZK', 3, '贷方金额', 'DFJE', 2)");
    }
};

Books &books()
{
    static Books b;
    return b;
}

using adbench::median;

void report(benchmark::State &state, const std::vector<double> &reference, const std::vector<double> &measured,
            double goal)
{
    const double ref = median(reference), m = median(measured);
    state.counters["reference_s"] = ref;
    state.counters["analysis_s"] = m;
    state.counters["ratio"] = m / ref;
    state.counters["goal"] = goal;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}

void BM_Ageing(benchmark::State &state)
{
    Books &b = books();
    const QString reference = "SELECT dwbh, kmbh, substr(rq, 1, 6), SUM(jf), SUM(df) FROM WLK GROUP BY 1, 2, 3";
    adbench::querySeconds(*b.p.db, reference);  // warm
    std::vector<double> refs, runs;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            refs.push_back(adbench::querySeconds(*b.p.db, reference));
            runs.push_back(adbench::timeSeconds([&] {
                analysis::AgeingEngine(*b.p.db).zrun("202301", "202312", analysis::AgeingGrouping::UnitAccount);
            }));
        }
    }
    state.counters["wlk_lines"] = double(b.summary.wlkLines);
    report(state, refs, runs, 3);
}

void BM_SummaryOfVouchersByAccount(benchmark::State &state)
{
    Books &b = books();
    const QString reference = "SELECT KMBH, SUM(JFJE), SUM(DFJE) FROM PZK GROUP BY KMBH";
    adbench::querySeconds(*b.p.db, reference);
    analysis::SummaryAnalysis s(*b.p.db);
    std::vector<double> refs, runs;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            refs.push_back(adbench::querySeconds(*b.p.db, reference));
            runs.push_back(adbench::timeSeconds([&] {
                s.generateItems(QStringLiteral("转入库-凭证库"), QStringLiteral("科目编码"), {});
                for (const char *f : {"科目编码", "借方金额", "贷方金额"})
                    s.addReportField(QStringLiteral("转入库-凭证库"), QString::fromUtf8(f));
                s.generateReport(false);
            }));
        }
    }
    state.counters["lines"] = double(b.summary.lines);
    state.counters["values"] = double(s.chosenMainValues().size());
    report(state, refs, runs, 4);
}

} // namespace

BENCHMARK(BM_Ageing)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SummaryOfVouchersByAccount)->Iterations(1)->Unit(benchmark::kSecond);
