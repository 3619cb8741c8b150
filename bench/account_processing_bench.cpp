// Account processing of a million generated voucher lines whose codes are
// written with separators: the rewrite of chart, vouchers and openings
// (with duplicates and multi-level names), against one plain UPDATE of every
// voucher code in the same run. Goal: ratio <= 3.
#include "bench_support.h"
#include "import/delivered_templates.h"
#include "ledger/account_template_store.h"
#include "ledger/account_processing.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

// Books in a project of a fresh installation; the delivered template's
// steps ticked and the separator set as a user does in its editor.
struct Books {
    testkit::InstalledProject project{QStringLiteral("基准公司202301202312")};
    const QString templateName = import::delivered::Sqlite;
    qint64 lines = 0;
    Books()
    {
        sampledata::Options o;
        o.lines = adbench::benchLines(sampledata::kLargeLines);
        o.variants = sampledata::Separators;
        ledger::AccountTemplateStore settings(*project.db, templateName, "mhsys");
        using S = ledger::AccountTemplateStore;
        for (const QString &step : {S::Separators, S::Duplicates, S::MultiLevel})
            settings.setTicked(step, true);
        settings.setParameter(S::Separators, ".");
        lines = sampledata::writeProjectBooks(*project.db, o).summary.lines;
    }
};

struct Quiet : ledger::AccountProcessor::Host {
    void message(const QString &) override {}
};

void BM_AccountProcessing(benchmark::State &state)
{
    static Books b;
    auto &db = *b.project.db;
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
        ledger::AccountProcessor p(db, {b.templateName, {}, b.project.key}, &host);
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
