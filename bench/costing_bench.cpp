// Costing 100,000 movements of one item by each of the five methods, against
// one plain ordered scan of the item's rows in CHK in the same run.
// Goal: ratio <= 3 for every method; peak memory under 500 MB.
#include "bench_support.h"

#include "analysis/analysis_schema.h"
#include "analysis/costing.h"
#include "platform/db/schema.h"

#include <QDate>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace ad;

namespace {

struct Books {
    // Declared before db, so it is destroyed after it: the connection goes first, then the folder
    // holding its file.
    QTemporaryDir dir;
    db::DatabasePtr db;
    qint64 rows = 0;
    Books()
    {
        db = db::Database::open(dir.filePath("p.db"), db::Database::Mode::Create);
        db::ensureTables(*db, analysis::projectTables());
        rows = adbench::benchLines(100000);
        // One transaction around all inserts; otherwise each row would commit on its own.
        db::Transaction tx(*db);
        auto ins = db->prepare("INSERT INTO CHK (CHRQ, CHXH, CHMC, CHSL, CHDJ, CHJE, CHLX, JZBZ) "
                               "VALUES (?1, ?2, '钢材', ?3, ?4, ?5, ?6, ' ')");
        // Receipts and issues alternate over three years; issues never exceed stock.
        double stock = 0;
        for (qint64 i = 0; i < rows; ++i) {
            // Integer division spreads the rows over day offsets 0 to 1094, the last being
            // 2023-12-31, and dates never go backwards as i grows.
            const int day = int(i * 1095 / rows);
            const QString date = QDate(2021, 1, 1).addDays(day).toString("yyyyMMdd");
            // Rows 0 and 1 receive 10 and 11, so row 2 finds 21 in stock and issues 17, leaving 4.
            // An issue needs at least 20 in stock and takes at most 19.
            const bool receipt = i % 3 != 2 || stock < 20;
            const double qty = receipt ? 10 + i % 7 : std::min(stock, 15.0 + i % 5);
            const double price = 5 + (i % 11) * 0.25;
            stock += receipt ? qty : -qty;
            ins.reset();
            // CHXH is unique and rising, so it settles the order within a day. Issues carry an
            // amount of 0.
            ins.bindAll({date, i + 1, qty, price, receipt ? QVariant(qty * price) : QVariant(0.0),
                         receipt ? QStringLiteral("转入") : QStringLiteral("发出")});
            ins.run();
        }
        tx.commit();
    }
};

Books &books()
{
    // Built on the first call, then shared by the runs of all five methods.
    static Books b;
    return b;
}

double scanSeconds(db::Database &db)
{
    return adbench::timeSeconds([&] {
        auto s = db.prepare("SELECT * FROM CHK WHERE CHMC = ?1 ORDER BY CHRQ, CHXH");
        s.bind(1, QStringLiteral("钢材"));
        qint64 n = 0;
        double sum = 0;
        while (s.next()) {
            ++n;
            sum += s.real(4);
        }
        // Keeps the compiler from dropping the reads as unused.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(n);
    });
}

using adbench::median;

void BM_Costing(benchmark::State &state)
{
    Books &b = books();
    // The argument is both the enum value and the index into costingMethodNames(), so their orders
    // must agree.
    const auto method = analysis::CostingMethod(state.range(0));
    scanSeconds(*b.db);  // warm
    std::vector<double> plain, cost;
    for (auto _ : state) {
        // Scan and costing alternate, so drift in machine load touches both.
        plain.push_back(scanSeconds(*b.db));
        cost.push_back(adbench::timeSeconds([&] { analysis::runCosting(*b.db, "钢材", method); }));
    }
    state.SetLabel(analysis::costingMethodNames().at(state.range(0)).toStdString());
    state.counters["rows"] = double(b.rows);
    state.counters["scan_s"] = median(plain);
    state.counters["cost_s"] = median(cost);
    state.counters["ratio"] = median(cost) / median(plain);
    state.counters["goal"] = 3;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
// DenseRange includes both ends: methods 0 to 4, three pairs each.
BENCHMARK(BM_Costing)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
