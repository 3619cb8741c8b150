// A query result window over a voucher table of a million lines: building the
// statement from the condition rows, opening the lazy model (row count and
// the first page) and the footer sums, against stepping through a plain
// SQLite SELECT of the same rows in the same order, in the same run.
// Goal: ratio <= 2, peak memory under 500 MB.
#include "query_books.h"
#include "platform/db/schema.h"
#include "platform/ui/data_grid.h"
#include "query/query_engine.h"
#include "query/query_schema.h"
#include "query/result_window.h"
#include "platform/db/query_model.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

adbench::QueryBooks &books()
{
    static adbench::QueryBooks b;
    return b;
}

void BM_QueryResultOpen(benchmark::State &state)
{
    adbench::QueryBooks &b = books();
    double plain = 0, open = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        plain += adbench::timeSeconds([&] {
            auto st = b.db->prepare("SELECT PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE FROM PZK "
                                    "WHERE NOT (substr(KMBH, 1, 4) = '2221') ORDER BY PZRQ, PZBH");
            qint64 n = 0;
            while (st.next())
                ++n;
            rows = n;
        });
        open += adbench::timeSeconds([&] {
            query::Tzfindf2 w(b.db);
            w.zfind2_knamec = QStringLiteral("凭证库");
            w.zfind2_klx = 0;
            w.zfind2_tzpz = 0;
            w.zfind2ini();
            benchmark::DoNotOptimize(w.Query1->row(0));
            if (w.Edit1->text().toLongLong() != rows || w.DBGridEh1->footerText(6).isEmpty())
                state.SkipWithError("wrong row count or no footer");
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["rows"] = double(rows);
    state.counters["plain_s"] = plain / n;
    state.counters["open_s"] = open / n;
    state.counters["ratio"] = open / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_QueryResultOpen)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
