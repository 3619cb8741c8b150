// The inquiry's detail ledger of one bank account on a detail ledger of a
// million voucher lines: opening it (first screen of the lazy model) and
// locating a voucher late in the year, against one plain scan of the whole
// detail ledger (a COUNT over every row) in the same run.
// Each runs with the sequential lazy model (/0) and with the random-access
// one the inquiry uses (/1).
// Goal: opening well below the scan (ratio < 0.5). The sequential model reads
// every row before the voucher, so its locate grows with the voucher's
// position (a voucher late in the year is the worst case). The random-access
// model counts the rows before the voucher on the index and reads only the
// rows around it from its sort key; finding the first match walks the
// account's entries of the detail ledger's index, which holds the typed
// fields, so no table row is read for the rows before it. The index also
// holds the view's whole order, so the last page is reached by skipping
// index entries (BM_DetailLedgerLastPage).
#include "bench_support.h"
#include "platform/sys/heap_arenas.h"
#include "books/ledger_tabs.h"
#include "ledger/ledger_fixture.h"
#include "ledger/ledger_schema.h"
#include "platform/db/query_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Ledger {
    ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    Ledger()
    {
        lines = adbench::benchLines(1000000);
        auto &db = fx.db();
        db.exec("DROP INDEX IF EXISTS MXZ_KMBH_PZRQ");
        // Voucher lines over eight accounts and the year, two lines a voucher.
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                   "INSERT INTO MXZ (KMBH, KMMC, PZRQ, PZLX, PZBH, ZY, JFJE, DFJE, BZ, KMBH1, KMMC1, RQ1) "
                   "SELECT k, '科目', d, '记', CAST(i / 2 % 900 + 1 AS TEXT), '摘要', "
                   "  CASE WHEN i % 2 = 0 THEN 100.5 ELSE 0 END, CASE WHEN i % 2 = 1 THEN 100.5 ELSE 0 END, 2, "
                   "  k, '科目', d "
                   "FROM (SELECT i, CASE i % 8 WHEN 0 THEN '100201' WHEN 1 THEN '100202' WHEN 2 THEN '1122' "
                   "  WHEN 3 THEN '2202' WHEN 4 THEN '6001' WHEN 5 THEN '6602' WHEN 6 THEN '1403' ELSE '2221' END AS k, "
                   "  printf('2023%02d%02d', i * 12 / ?1 + 1, i % 28 + 1) AS d FROM n)",
                   {lines});
        for (const char *k : {"1002", "100201"})
            for (int m = 1; m <= 12; ++m)
                db.execute("INSERT INTO MXZ (KMBH, KMMC, PZRQ, ZY, JFJE, DFJE, BZ, KMBH1, KMMC1, RQ1) "
                           "VALUES (?1, '银行存款', ?2, '  本期合计', 1, 1, 3, ?1, '银行存款', ?3)",
                           {k, QStringLiteral("2023%1合计").arg(m, 2, 10, QChar('0')),
                            QStringLiteral("2023%1").arg(m, 2, 10, QChar('0'))});
        db.exec(ledger::mxzIndexSql());
    }
};

Ledger &ledgerBooks()
{
    static Ledger l;
    return l;
}

double scanSeconds(db::Database &db)
{
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(db.scalar("SELECT COUNT(*), SUM(JFJE) FROM MXZ").toLongLong());
    return t.nsecsElapsed() / 1e9;
}

void BM_DetailLedgerOpen(benchmark::State &state)
{
    Ledger &l = ledgerBooks();
    double scan = 0, open = 0;
    for (auto _ : state) {
        scan += scanSeconds(l.fx.db());
        QElapsedTimer t;
        t.start();
        const books::LedgerQuery q = books::detailQuery("100201", books::isLeafAccount(l.fx.db(), "100201"));
        books::MoneyModel model;
        model.setRandomAccess(state.range(0) != 0, q.countSql());
        model.setQuery(l.fx.project(), q.sql(), q.params);
        benchmark::DoNotOptimize(model.row(0));
        open += t.nsecsElapsed() / 1e9;
        if (!model.isRandomAccess() && model.isComplete())
            state.SkipWithError("the whole detail ledger was loaded");
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(l.lines);
    state.counters["scan_s"] = scan / n;
    state.counters["open_s"] = open / n;
    state.counters["ratio"] = open / scan;
}
BENCHMARK(BM_DetailLedgerOpen)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DetailLedgerLocate(benchmark::State &state)
{
    Ledger &l = ledgerBooks();
    double scan = 0, locate = 0;
    for (auto _ : state) {
        scan += scanSeconds(l.fx.db());
        const books::LedgerQuery q = books::detailQuery("100201", books::isLeafAccount(l.fx.db(), "100201"));
        books::MoneyModel model;
        model.setRandomAccess(state.range(0) != 0, q.countSql());
        model.setQuery(l.fx.project(), q.sql(), q.params);
        QElapsedTimer t;
        t.start();
        const int row = books::locateRow(l.fx.db(), q, model, {{"RQ1", "20231213"}, {"PZBH", "1"}});
        benchmark::DoNotOptimize(model.row(row));  // what the grid shows there
        locate += t.nsecsElapsed() / 1e9;
        if (row < 0)
            state.SkipWithError("voucher not found");
        state.counters["row"] = row;
    }
    const double n = double(state.iterations());
    state.counters["scan_s"] = scan / n;
    state.counters["locate_s"] = locate / n;
    state.counters["ratio"] = locate / scan;
}
BENCHMARK(BM_DetailLedgerLocate)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Scrolling to the end of the account's detail ledger: the grid asks for the
// last page, which the model reads by its position.
void BM_DetailLedgerLastPage(benchmark::State &state)
{
    Ledger &l = ledgerBooks();
    double scan = 0, page = 0;
    for (auto _ : state) {
        scan += scanSeconds(l.fx.db());
        const books::LedgerQuery q = books::detailQuery("100201", books::isLeafAccount(l.fx.db(), "100201"));
        books::MoneyModel model;
        model.setRandomAccess(true, q.countSql());
        model.setQuery(l.fx.project(), q.sql(), q.params);
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(model.row(model.rowCount() - 1));
        page += t.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["scan_s"] = scan / n;
    state.counters["page_s"] = page / n;
    state.counters["ratio"] = page / scan;
}
BENCHMARK(BM_DetailLedgerLastPage)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ad::sys::boundHeapArenas();  // the allocator as the program sets it
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
