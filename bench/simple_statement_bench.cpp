// 简式报表 on the ledger of the large sample (AD_BENCH_LINES voucher lines):
// both statements computed and shown for all twelve months, against one
// full read of the monthly ledger FLZ in the same run (every row, every
// column). Medians of the runs. Goal: at most 5×; peak memory under 500 MB.
// The run is the window's: the object that computed before computes again,
// and writes only the rows that changed. Beside it, the same run by a new
// object (it reads the stored rows back first) and the first computation
// (every row of every month written, the tables emptied beforehand), each
// with its ratio; and a plain prepared insert of as many rows into a table
// of the same shape, for what the storing alone costs.
#include "bench_support.h"
#include "fetch_books.h"
#include "reports/simple_statement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace ad;

namespace {

struct SimpleBooks : adbench::FetchProject {
    std::unique_ptr<reports::SimpleStatements> statements;
    QStringList months;
    SimpleBooks() : FetchProject(sampledata::kLargeLines)
    {
        statements = std::make_unique<reports::SimpleStatements>(*project, install.dataPath() + "mhsys.db");
        statements->loadTemplate(reports::SimpleStatements::industryTemplate(QStringLiteral("企业会计准则")));
        statements->zsetcfkm();
        for (const QVariantList &r : project->rows("SELECT yf FROM flzyf ORDER BY yf"))
            months << r[0].toString();
    }
};

SimpleBooks &books()
{
    static SimpleBooks b;
    return b;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using adbench::median;

void BM_SimpleStatementsYear(benchmark::State &state)
{
    SimpleBooks &b = books();
    qint64 flzRows = 0;
    auto readLedger = [&] {
        auto st = b.project->prepare("SELECT * FROM FLZ");
        qint64 n = 0;
        while (st.next()) {
            for (int c = 0; c < st.columnCount(); ++c)
                benchmark::DoNotOptimize(st.value(c));
            ++n;
        }
        flzRows = n;
    };
    readLedger();  // warm
    std::vector<double> run, read, compute, write, fileWrite, runCpu, readCpu, fresh, first;
    const int rowsStored = b.project->scalar("SELECT COUNT(*) FROM zjsbb1 WHERE BLX = 1 AND length(cc1) > 0").toInt() *
                           int(b.months.size());
    b.project->exec("CREATE TEMP TABLE plain_rows (yf TEXT, bh INTEGER, kmbh TEXT, a REAL, b REAL)");
    // The same into a table of the project file, indexed as zjsbb2 is.
    b.project->exec("DROP TABLE IF EXISTS main.plain_file_rows; "
                    "CREATE TABLE main.plain_file_rows (yf TEXT, bh INTEGER, kmbh TEXT, a REAL, b REAL); "
                    "CREATE INDEX main.plain_file_rows_yf ON plain_file_rows (yf, bh)");
    auto plainWrite = [&](const QString &table) {
        db::Transaction tx(*b.project);
        b.project->exec("DELETE FROM " + table);
        auto insert = b.project->prepare("INSERT INTO " + table + " VALUES (?1, ?2, ?3, ?4, ?5)");
        for (int i = 0; i < rowsStored; ++i) {
            insert.reset();
            insert.bindAll({QStringLiteral("202301"), i, QStringLiteral("01010101"), 1.5, 2.5}).run();
        }
        tx.commit();
    };
    auto year = [&](reports::SimpleStatements &s) {
        auto balance = s.tree(reports::kBalanceSheet);
        auto income = s.tree(reports::kIncomeStatement);
        s.computeMonths(b.months);
        for (const QString &m : b.months) {
            benchmark::DoNotOptimize(s.zsets(m, *balance));
            s.zsets2(m, *income);
        }
    };
    for (auto _ : state) {
        double cpu = cpuSeconds();
        run.push_back(adbench::timeSeconds([&] { year(*b.statements); }));
        runCpu.push_back(cpuSeconds() - cpu);
        cpu = cpuSeconds();
        read.push_back(adbench::timeSeconds(readLedger));
        readCpu.push_back(cpuSeconds() - cpu);
        compute.push_back(adbench::timeSeconds([&] { b.statements->computeMonths(b.months); }));
        write.push_back(adbench::timeSeconds([&] { plainWrite("plain_rows"); }));
        fileWrite.push_back(adbench::timeSeconds([&] { plainWrite("plain_file_rows"); }));
        {
            reports::SimpleStatements s(*b.project);
            fresh.push_back(adbench::timeSeconds([&] { year(s); }));
        }
        b.project->exec("DELETE FROM zjsbb2; DELETE FROM zjsbb3");
        {
            reports::SimpleStatements s(*b.project);
            first.push_back(adbench::timeSeconds([&] { year(s); }));
        }
        b.statements->computeMonths(b.months);
    }
    const double r = median(run), y = median(read);
    state.counters["lines"] = double(b.lines);
    state.counters["months"] = double(b.months.size());
    state.counters["flz_rows"] = double(flzRows);
    state.counters["run_ms"] = r * 1000;
    state.counters["compute_ms"] = median(compute) * 1000;
    state.counters["rows_stored"] = rowsStored;
    state.counters["plain_write_ms"] = median(write) * 1000;
    state.counters["plain_file_write_ms"] = median(fileWrite) * 1000;
    state.counters["flz_read_ms"] = y * 1000;
    state.counters["ratio"] = y > 0 ? r / y : 0;
    state.counters["fresh_run_ms"] = median(fresh) * 1000;
    state.counters["fresh_ratio"] = y > 0 ? median(fresh) / y : 0;
    state.counters["first_run_ms"] = median(first) * 1000;
    state.counters["first_ratio"] = y > 0 ? median(first) / y : 0;
    state.counters["cpu_ratio"] = median(readCpu) > 0 ? median(runCpu) / median(readCpu) : 0;
    state.counters["goal"] = 5;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_SimpleStatementsYear)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
