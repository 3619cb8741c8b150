// The entry check, the database search and the text search on a million
// generated voucher lines, each against a reference measured in the same
// run: one plain GROUP BY month, account scan of PZK; reading the rows of
// the SQLite sample's PZK through the same source; reading the text
// sample's PZK.TXT line by line.
// Goals: entry check with three two-member groups <= 3x, database search
// <= 3x, text search <= 2x, peak RSS under 500 MB.
#include "bench_support.h"
#include "books/database_search.h"
#include "books/entry_check.h"
#include "books/text_search.h"
#include "import/client_source.h"
#include "import/data_source_connector.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

qint64 lines() { return adbench::benchLines(sampledata::kLargeLines); }

// Times the reference and the work back to back in each iteration, so a slow spell of the machine
// tends to hit both. The iteration count cancels out of the ratio: references of 1.0 and 1.2 s
// with work of 2.0 and 2.4 s give 4.4 / 2.2 = 2. The time the library itself prints covers both
// sides together, so read the goals from the counters.
template <class Reference, class Work>
void ratio(benchmark::State &state, Reference &&reference, Work &&work, qint64 lineCount)
{
    double refSeconds = 0, workSeconds = 0;
    for (auto _ : state) {
        refSeconds += adbench::timeSeconds(reference);
        workSeconds += adbench::timeSeconds(work);
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(lineCount);
    state.counters["reference_s"] = refSeconds / n;
    state.counters["work_s"] = workSeconds / n;
    state.counters["ratio"] = workSeconds / refSeconds;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
}

void BM_EntryCheck(benchmark::State &state)
{
    // Static, so the books are built once per process and the capture-free lambdas below can still
    // reach them. It must stand before count, whose initialiser writes into this database.
    static ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    static qint64 count = [] {
        sampledata::Options o;
        o.lines = lines();
        const qint64 n = sampledata::writeProjectBooks(fx.db(), o).summary.lines;
        books::EntryCheck check(fx.db());
        // Each pair is an account code and whether it stands on the debit side: the first group is
        // 1001 on credit against 6602 on debit.
        const std::pair<const char *, bool> groups[3][2] = {{{"1001", false}, {"6602", true}},
                                                            {{"100201", false}, {"100202", true}},
                                                            {{"1122", true}, {"6001", false}}};
        for (const auto &g : groups) {
            const int number = check.addGroup();
            for (const auto &[code, debit] : g) {
                const int member = check.addMember(number, code, {});
                check.setSide(number, member, debit);
            }
        }
        return n;
    }();
    ratio(
        state, [] { adbench::voucherScanSeconds(fx.db()); },
        [] {
            // A new object runs the check and shares only the database with the one that added the
            // groups, so the groups have to come from there.
            const auto out = books::EntryCheck(fx.db()).run(false);
            benchmark::DoNotOptimize(out.lines);
        },
        count);
}
BENCHMARK(BM_EntryCheck)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_DatabaseSearch(benchmark::State &state)
{
    // Declared before count because the generator writes into it; static keeps the folder on disk
    // until the process ends.
    static QTemporaryDir dir;
    static qint64 count = [] {
        sampledata::Options o;
        o.lines = lines();
        return sampledata::generateFolder(o, sampledata::Format::Sqlite, dir.path()).summary.lines;
    }();
    import::DataSourceSettings settings;
    settings.type = import::kinds::Access;
    settings.path = dir.filePath("books.db");
    const auto factory = books::dbsearch::sourceOf(settings, {}, {});
    ratio(
        state,
        [&] {
            // Each side makes its own source from the factory, so that cost falls on both.
            auto source = factory();
            auto cursor = source->open("PZK", nullptr);
            // Reading every field of every row makes the reference fetch the whole table; the
            // count of non-null cells only gives the optimiser a result it can't drop.
            qint64 cells = 0;
            while (cursor->next())
                for (int i = 0; i < cursor->fields().size(); ++i)
                    cells += cursor->value(i).isNull() ? 0 : 1;
            benchmark::DoNotOptimize(cells);
        },
        [&] {
            auto source = factory();
            std::atomic_bool stop{false};
            qint64 hits = 0;
            books::dbsearch::Sink sink;
            // Hits are counted, not kept or shown, so the figure leaves out the cost of a result
            // list.
            sink.hit = [&](const QString &) { ++hits; };
            books::dbsearch::search(*source, {"PZK"}, QStringLiteral("办公"), stop, sink);
            benchmark::DoNotOptimize(hits);
        },
        count);
}
BENCHMARK(BM_DatabaseSearch)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_TextSearch(benchmark::State &state)
{
    static QTemporaryDir dir;
    static qint64 count = [] {
        sampledata::Options o;
        o.lines = lines();
        return sampledata::generateFolder(o, sampledata::Format::Text, dir.path()).summary.lines;
    }();
    const QString file = dir.filePath("PZK.TXT");
    ratio(
        state,
        [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            qint64 n = 0;
            // readLine gives raw bytes with the line end included, so n adds up to the file size,
            // and the reference pays for no decoding or matching.
            while (!f.atEnd())
                n += f.readLine().size();
            benchmark::DoNotOptimize(n);
        },
        [&] {
            std::atomic_bool stop{false};
            qint64 hits = 0;
            books::textsearch::Sink sink;
            sink.hit = [&](const QString &) { ++hits; };
            books::textsearch::search({file}, QStringLiteral("办公"), stop, sink);
            benchmark::DoNotOptimize(hits);
        },
        count);
}
BENCHMARK(BM_TextSearch)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
