// The account picker's tree build on a large chart against reading the same
// accounts from KMK: nesting by the code rule and writing the cache file
// should cost a small multiple of the read. A second chart puts thousands of
// accounts under one top-level code, the widest walk the rule makes.
#include "app/account_picker.h"
#include "bench_support.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

// A 4-2-2 chart: `tops` top-level codes with `mid` sub-accounts of
// `leaves` accounts each.
db::DatabasePtr chart(const QString &path, int tops, int mid, int leaves)
{
    auto db = db::Database::open(path, db::Database::Mode::Create);
    db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT)");
    db::Transaction tx(*db);
    db::Statement ins = db->prepare("INSERT INTO KMK (KMBH, KMMC) VALUES (?1, ?2)");
    auto add = [&](const QString &code) {
        ins.reset();
        ins.bind(1, code).bind(2, QStringLiteral("科目") + code).run();
    };
    for (int t = 0; t < tops; ++t) {
        const QString top = QString::number(1001 + t);
        add(top);
        for (int m = 0; m < mid; ++m) {
            const QString sub = top + QStringLiteral("%1").arg(m + 1, 2, 10, QChar('0'));
            add(sub);
            for (int l = 0; l < leaves; ++l)
                add(sub + QStringLiteral("%1").arg(l + 1, 2, 10, QChar('0')));
        }
    }
    tx.commit();
    return db;
}

void run(benchmark::State &state, int tops, int mid, int leaves)
{
    QTemporaryDir dir;
    auto db = chart(dir.filePath("p.db"), tops, mid, leaves);
    const double reference = adbench::timeSeconds([&] {
        benchmark::DoNotOptimize(db->rows("SELECT DISTINCT KMBH, KMMC FROM KMK ORDER BY KMBH"));
    });
    double total = 0;
    for (auto _ : state)
        total += adbench::timeSeconds([&] {
            const app::AccountTreeBuild b = app::buildAccountTree(*db, dir.path() + "/");
            benchmark::DoNotOptimize(b.ok);
        });
    state.counters["accounts"] = tops * (1 + mid * (1 + leaves));
    state.counters["ratio_to_reading_kmk"] = total / state.iterations() / reference;
}

void BM_AccountTreeDeepChart(benchmark::State &state) { run(state, 200, 10, 10); }
void BM_AccountTreeWideRoot(benchmark::State &state) { run(state, 1, 99, 50); }

} // namespace

BENCHMARK(BM_AccountTreeDeepChart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AccountTreeWideRoot)->Unit(benchmark::kMillisecond)->Iterations(3);
