// 算全年 on the ledger of the large sample (AD_BENCH_LINES voucher lines),
// after 初始化: recreating, registering and computing the twelve month
// statements from the project's template, against a yardstick in the same
// run. The yardstick copies the template's bytes to twelve files and opens
// each through the workbook layer (which reads every sheet, its comments and
// recalculates); its save writes nothing, as nothing changed. Goal: at most
// 3×.
#include "bench_support.h"
#include "fetch_books.h"
#include "fetch/fetch_session.h"
#include "import/delivered_templates.h"
#include "flow/flow_runner.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "projects/project_registration.h"
#include "reports/fetch_hooks.h"
#include "reports/statements.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace ad;

namespace {

struct StatementBooks : adbench::FetchProject {
    StatementBooks() : FetchProject(sampledata::kLargeLines)
    {
        project->attach(install.dataPath() + "mhsys.db", "mhsys");
        reports::installFetchHooks();
        // 初始化 first, as the auditor does: every timed run is then the
        // same 算全年, not the first one building the template as well.
        office::Appbook excel;
        fetch::FetchContext ctx = context();
        fetch::Tzworkf1 engine(*project, excel, ctx);
        engine.confirm = [](const QString &) { return true; };
        engine.zini();
        reports::initialiseStatements(engine, install.sourcePath());
        excel.closeAll(office::Appbook::CloseMode::Save);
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

// Wall and processor seconds of f: on a shared machine the processor
// seconds show what waiting for other programs hides in the wall time.
struct Spent {
    double wall = 0, cpu = 0;
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <class F>
void measure(Spent &spent, F &&f)
{
    const double cpu = cpuSeconds();
    spent.wall += adbench::timeSeconds(f);
    spent.cpu += cpuSeconds() - cpu;
}

void BM_YearRecompute(benchmark::State &state)
{
    StatementBooks &b = books();
    const fetch::FetchContext base = b.context();
    const int months = int(base.months.size());
    Spent run, copy;
    for (auto _ : state) {
        measure(run, [&] {
            office::Appbook excel;
            reports::YearRun year{*b.project, excel, base, b.install.sourcePath(), {}, {}};
            reports::recomputeYear(year);
            excel.closeAll(office::Appbook::CloseMode::Save);
        });
        measure(copy, [&] {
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
    state.counters["run_s"] = run.wall / n;
    state.counters["copy_s"] = copy.wall / n;
    state.counters["s_per_month"] = months > 0 ? run.wall / n / months : 0;
    state.counters["ratio"] = run.wall / copy.wall;
    state.counters["cpu_ratio"] = run.cpu / copy.cpu;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_YearRecompute)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
