// PPS sampling over a voucher table of a million lines: the whole run
// (population copy, totals, one walk, marks, sample table, registration,
// summary) against a plain SQLite copy of the same rows (CREATE TABLE … AS
// SELECT) in the same run. Goal: ratio <= 3, peak memory under 500 MB.
#include "voucher_books.h"
#include "query/query_engine.h"
#include "query/sampling.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Books : adbench::VoucherBooks {
    Books()
    {
        // Amounts that vary, so the walk marks key and general items.
        db->exec("UPDATE PZK SET JFJE = (rowid * 7919 % 100000) / 100.0 + CASE WHEN rowid % 5000 = 0 THEN 1e7 ELSE 0 END "
                 "WHERE JFJE <> 0");
    }
};

Books &books()
{
    static Books b;
    return b;
}

void BM_PpsSampling(benchmark::State &state)
{
    Books &b = books();
    query::SamplingEngine::install();
    b.db->exec("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
               "VALUES ('凭证库', 0, 1, 'and', '0', '0', '借方金额', 'PPS', '风险=5%,误差=5%')");
    double plain = 0, pps = 0;
    for (auto _ : state) {
        plain += adbench::timeSeconds([&] {
            b.db->exec("DROP TABLE IF EXISTS plaincopy");
            b.db->exec("CREATE TABLE plaincopy AS SELECT * FROM PZK");
        });
        pps += adbench::timeSeconds([&] {
            query::SamplingEngine::nextSeed() = 1234u;
            const query::BuiltQuery q = query::queryBuilder().zgetsql(*b.db, 0, 0, QStringLiteral("凭证库"));
            if (q.knamec != QStringLiteral("PPS抽样0"))
                state.SkipWithError("no sample");
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["sample"] = b.db->scalar("SELECT COUNT(*) FROM zfindppstempa0").toDouble();
    state.counters["plain_s"] = plain / n;
    state.counters["pps_s"] = pps / n;
    state.counters["ratio"] = pps / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_PpsSampling)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
