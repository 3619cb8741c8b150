// 算全年 on the ledger of the large sample (AD_BENCH_LINES voucher lines):
// recreating, registering and computing the twelve month statements from
// the delivered industry template, against copying and saving the same
// twelve books without computing them, in the same run. Goal: at most 3×.
#include "bench_support.h"
#include "fetch_books.h"
#include "fetch/fetch_session.h"
#include "import/delivered_templates.h"
#include "import/flow_runner.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "projects/project_registration.h"
#include "reports/fetch_hooks.h"
#include "reports/statements.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>

#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct StatementBooks : adbench::FetchProject {
    StatementBooks() : FetchProject(sampledata::kLargeLines)
    {
        project->attach(install.dataPath() + "mhsys.db", "mhsys");
        reports::installFetchHooks();
    }

    fetch::FetchContext context() const
    {
        return fetch::projectContext(*system, *project, install.root(), key);
    }
};

StatementBooks &books()
{
    static StatementBooks b;
    return b;
}

void BM_YearRecompute(benchmark::State &state)
{
    StatementBooks &b = books();
    const fetch::FetchContext base = b.context();
    const int months = int(base.months.size());
    double run = 0, copy = 0;
    for (auto _ : state) {
        run += adbench::timeSeconds([&] {
            office::Appbook excel;
            reports::YearRun year{*b.project, excel, base, b.install.sourcePath(), {}, {}};
            reports::recomputeYear(year);
            excel.closeAll(office::Appbook::CloseMode::Save);
        });
        copy += adbench::timeSeconds([&] {
            office::Appbook excel;
            fetch::FetchContext ctx = base;
            fetch::Tzworkf1 engine(*b.project, excel, ctx);
            engine.zini();
            QFile templ(reports::statementFile(engine, reports::kTemplateBook));
            templ.open(QIODevice::ReadOnly);
            const QByteArray bytes = templ.readAll();
            for (const QString &m : base.months) {
                const QString file = reports::statementFile(engine, reports::monthBook(m) + "-复制");
                QFile out(file);
                out.open(QIODevice::WriteOnly | QIODevice::Truncate);
                out.write(bytes);
                out.close();
                office::Workbook *wb = excel.item(excel.open(file));
                wb->setSaved(false);
                excel.save(wb);
                excel.close(wb, office::Appbook::CloseMode::Save);
            }
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["months"] = months;
    state.counters["run_s"] = run / n;
    state.counters["copy_s"] = copy / n;
    state.counters["s_per_month"] = months > 0 ? run / n / months : 0;
    state.counters["ratio"] = run / copy;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_YearRecompute)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
