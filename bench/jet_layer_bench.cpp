// The Jet layer against plain SQLite on a million voucher lines: opening a
// grid (lazy model vs. reading every row), the Jet LEFT roll-up vs. SUBSTR,
// the Jet LIKE vs. SQLite's LIKE. Each figure is a ratio to its reference
// measured in the same run.
#include "bench_support.h"
#include "platform/db/jet_translator.h"
#include "platform/db/query_model.h"

#include <QApplication>
#include <functional>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ad::db;

namespace {

constexpr int kRows = 1000000;

// The table is built on the first call and shared by the benchmarks after it, so they must only
// read it. The directory is static too, because the database file inside it has to last as long as
// the connection.
DatabasePtr vouchers()
{
    static QTemporaryDir dir;
    static DatabasePtr db;
    if (db)
        return db;
    db = Database::open(dir.path() + "/bench.db", Database::Mode::Create);
    db->exec("CREATE TABLE PZK (PZRQ TEXT, KMBH TEXT, ZY TEXT, JFJE REAL, DFJE REAL)");
    // One transaction spans the whole fill; otherwise SQLite would commit each of the million
    // inserts on its own.
    Transaction tx(*db);
    Statement ins = db->prepare("INSERT INTO PZK VALUES (?, ?, ?, ?, ?)");
    const char *codes[] = {"1001", "100201", "100202", "1122010001", "2202030002", "6001", "660201"};
    for (int i = 0; i < kRows; ++i) {
        // Row 13 gets date 20030214, code 660201 and amount 13. Days stop at 28, so the date is
        // valid in every month.
        ins.bindAll({QStringLiteral("2003%1%2").arg(i % 12 + 1, 2, 10, QChar('0')).arg(i % 28 + 1, 2, 10, QChar('0')),
                     QString::fromLatin1(codes[i % 7]), QStringLiteral("摘要%1").arg(i % 1000), double(i % 997),
                     0.0});
        ins.run();
    }
    tx.commit();
    return db;
}


void readAll(Database &db, const QString &sql)
{
    Statement st = db.prepare(sql);
    while (st.next())
        benchmark::DoNotOptimize(st.row());
}

void BM_OpenGridLazily(benchmark::State &state)
{
    auto db = vouchers();
    const QString sql = "SELECT * FROM PZK";
    // Timed after vouchers() has returned, so building the table doesn't inflate the reference.
    const double reference = adbench::timeSeconds([&] { readAll(*db, sql); });
    double total = 0;
    for (auto _ : state) {
        // The model lives inside the timed lambda, so its construction and destruction count as
        // well.
        total += adbench::timeSeconds([&] {
            QueryModel model;
            model.setQuery(db, sql);
            benchmark::DoNotOptimize(model.rowCount());
        });
    }
    // Mean time per iteration over the reference: 0.5 s for 5 iterations against 2 s gives 0.05.
    state.counters["ratio_to_reading_all_rows"] = total / state.iterations() / reference;
}
BENCHMARK(BM_OpenGridLazily)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both queries fold the seven codes into six groups, since 100201 and 100202 share the prefix
// 1002.
void BM_JetLeftRollUp(benchmark::State &state)
{
    auto db = vouchers();
    const double reference = adbench::timeSeconds([&] {
        readAll(*db, "SELECT substr(KMBH,1,4), SUM(JFJE) FROM PZK GROUP BY substr(KMBH,1,4)");
    });
    double total = 0;
    for (auto _ : state)
        total += adbench::timeSeconds([&] {
            benchmark::DoNotOptimize(jet::rows(*db, "SELECT LEFT(KMBH,4), SUM(JFJE) FROM PZK GROUP BY LEFT(KMBH,4)"));
        });
    state.counters["ratio_to_substr"] = total / state.iterations() / reference;
}
BENCHMARK(BM_JetLeftRollUp)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_JetLike(benchmark::State &state)
{
    auto db = vouchers();
    const double reference = adbench::timeSeconds([&] { readAll(*db, "SELECT COUNT(*) FROM PZK WHERE KMBH LIKE '1002__'"); });
    double total = 0;
    for (auto _ : state)
        total += adbench::timeSeconds([&] {
            benchmark::DoNotOptimize(jet::rows(*db, "SELECT COUNT(*) FROM PZK WHERE KMBH LIKE '1002?\?'"));
        });
    state.counters["ratio_to_sqlite_like"] = total / state.iterations() / reference;
}
BENCHMARK(BM_JetLike)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
