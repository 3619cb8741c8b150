// Account processing of a million generated voucher lines whose codes are
// written with separators: the rewrite of chart, vouchers and openings
// (with duplicates and multi-level names), against one plain UPDATE of every
// voucher code in the same run. Goal: ratio <= 3.
#include "bench_support.h"
#include "ledger/account_levels.h"
#include "ledger/account_processing.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct Books {
    ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        o.variants = sampledata::Separators;
        fx.setLengths(ledger::AccountLevels(sampledata::codeLevels()).text());
        for (const char *step : {"科目去分隔符", "去除重复科目", "科目内容含多级"})
            fx.db().execute("INSERT INTO mhsys.KMMB1 (MBMC, BH, BJ, BJCHECK, BHSM) VALUES (?1, 1, ?2, '是', '.')",
                            {fx.templateName(), QString::fromUtf8(step)});
        lines = sampledata::writeProjectBooks(fx.db(), o).summary.lines;
    }
};

struct Quiet : ledger::AccountProcessor::Host {
    void message(const QString &) override {}
};

void BM_AccountProcessing(benchmark::State &state)
{
    static Books b;
    auto &db = b.fx.db();
    double referenceSeconds = 0, runSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        {
            db::Transaction undo(db);  // every iteration starts from the same books
            t.start();
            db.exec("UPDATE PZK SET KMBH = replace(KMBH, '.', '')");
            referenceSeconds += t.nsecsElapsed() / 1e9;
        }
        db::Transaction undo(db);
        Quiet host;
        ledger::AccountProcessor p(db, {b.fx.templateName(), {}, b.fx.projectKey()}, &host);
        t.restart();
        const auto report = p.execute();
        runSeconds += t.nsecsElapsed() / 1e9;
        if (report.failed)
            state.SkipWithError(report.error.toStdString().c_str());
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["reference_s"] = referenceSeconds / n;
    state.counters["accounts_s"] = runSeconds / n;
    state.counters["ratio"] = runSeconds / referenceSeconds;
}
BENCHMARK(BM_AccountProcessing)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
