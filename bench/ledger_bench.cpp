// Ledger build (monthly sums at every level, openings, balances, detail
// ledger) on a million generated voucher lines, against one plain
// GROUP BY month, account scan of the same vouchers in the same run.
// Goal: ratio <= 2.5, peak RSS under 500 MB.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "ledger/ledger_executor.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace ad;

namespace {

// Books written into a project of a fresh installation, built with the
// delivered template's settings.
struct Books {
    testkit::InstalledProject project{QStringLiteral("基准公司202301202312")};
    const QString templateName = import::delivered::Sqlite;
    qint64 lines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        lines = sampledata::writeProjectBooks(*project.db, o).summary.lines;
    }
};

Books &books()
{
    static Books b;
    return b;
}


struct Quiet : ledger::LedgerExecutor::Host {
    void message(const QString &) override {}
};

void BM_LedgerBuild(benchmark::State &state)
{
    Books &b = books();
    double scanSeconds = 0, ledgerSeconds = 0;
    double stepSeconds[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto scan = b.project.db->prepare("SELECT substr(PZRQ, 1, 6), KMBH, SUM(JFJE), SUM(DFJE) FROM PZK "
                                      "GROUP BY substr(PZRQ, 1, 6), KMBH");
        qint64 groups = 0;
        while (scan.next())
            ++groups;
        benchmark::DoNotOptimize(groups);
        scanSeconds += t.nsecsElapsed() / 1e9;

        Quiet host;
        ledger::LedgerExecutor ex(*b.project.db, {b.templateName, {}, b.project.key, {}}, &host);
        t.restart();
        // The ledger build proper: the first four steps, as `adtool ledger --steps 1,2,3,4` runs them.
        if (!ex.prepare()) {
            state.SkipWithError("没有定义科目长度");
            break;
        }
        for (int i = 0; i < ledger::LedgerStepCount; ++i)
            ex.setSelected(i, i < 4);
        auto report = ex.run();
        ledgerSeconds += t.nsecsElapsed() / 1e9;
        for (const auto &s : report.steps)
            if (s.index < 4)
                stepSeconds[s.index] += s.milliseconds / 1000.0;
        if (report.failed)
            state.SkipWithError(report.error.toStdString().c_str());
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["scan_s"] = scanSeconds / n;
    state.counters["ledger_s"] = ledgerSeconds / n;
    state.counters["ratio"] = ledgerSeconds / scanSeconds;
    state.counters["peak_rss_MB"] = adbench::peakRssMb();
    for (int i = 0; i < 4; ++i)
        state.counters[QStringLiteral("step%1_s").arg(i + 1).toStdString()] = stepSeconds[i] / n;
}
BENCHMARK(BM_LedgerBuild)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
