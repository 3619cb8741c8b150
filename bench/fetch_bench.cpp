// 取数 on one paper holding 2,500, 10,000 and 40,000 single-cell formulas
// over the ledger of the large sample (AD_BENCH_LINES voucher lines),
// against the same sums as plain prepared SQL in the same run (medians of
// three runs after a warm one).
// Goals: at least 5,000 formulas a second, and the time per formula at
// 40,000 within 1.3 times that at 2,500 (the run grows linearly). Wall and
// CPU seconds are both shown: the ratio per formula is taken on CPU time,
// which a busy shared machine does not inflate.
#include "bench_support.h"
#include "fetch_books.h"
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/wizard_papers.h"

#include <benchmark/benchmark.h>

#include <ctime>

#include <algorithm>
#include <vector>

using namespace ad;

namespace {

struct FetchBooks : adbench::FetchProject {
    QStringList accounts;
    QString month;
    QHash<int, QString> papers;    // formulas → book
    QHash<int, double> perFormula; // formulas → seconds a formula

    FetchBooks() : FetchProject(sampledata::kLargeLines)
    {
        month = projects::ledgerMonths(*project).value(0);
        for (const QVariantList &a : project->rows("SELECT DISTINCT KMBH FROM flz ORDER BY KMBH"))
            accounts << a[0].toString();
    }

    // A paper of n formulas, ten to a row.
    QString paper(int n)
    {
        if (papers.contains(n))
            return papers[n];
        const QString book = QStringLiteral("取数基准%1").arg(n);
        papers::PaperAdder(*project, site).addWorkbook(book, "A");
        auto wb = office::Workbook::open(site.file(book, papers::PaperKind::ExcelBook));
        office::Worksheet *ws = wb->sheet(0);
        for (int i = 0; i < n; ++i)
            ws->setComment(i / 10 + 1, i % 10 + 1,
                           fetch::joinLines({"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                             "+,n,y,本期借方发生额", "-,n,y,本期贷方发生额", "条件：------",
                                             "and,0,科目编号,=," + accounts[i % accounts.size()] + ",0",
                                             "and,0,月份,月份字段,,0"}));
        wb->save();
        papers[n] = book;
        return book;
    }
};

FetchBooks &books()
{
    static FetchBooks b;
    return b;
}

using adbench::cpuSeconds;

using adbench::median;

void BM_FetchRun(benchmark::State &state)
{
    FetchBooks &b = books();
    const int formulas = int(state.range(0));
    const QString book = b.paper(formulas);
    auto runOnce = [&] {
        office::Appbook excel;
        fetch::FetchContext c = b.paperContext(book);
        fetch::Tzworkf1 engine(*b.project, excel, c);
        engine.zini();
        const fetch::RunReport r = engine.RUN();
        if (r.formulas != formulas)
            state.SkipWithError("not every formula ran");
    };
    auto plainOnce = [&] {
        auto q = b.project->prepare("SELECT TOTAL(JFFSE) - TOTAL(DFFSE) FROM flz WHERE KMBH = ?1 AND YF LIKE ?2 "
                                    "AND YF NOT LIKE '%导入' AND YF NOT LIKE '%继承'");
        double sum = 0;
        for (int i = 0; i < formulas; ++i) {
            q.reset();
            q.bindAll({b.accounts[i % b.accounts.size()], b.month + "%"});
            if (q.next())
                sum += q.real(0);
        }
        benchmark::DoNotOptimize(sum);
    };
    runOnce();  // warm: the paper's file and the ledger's pages are in memory
    plainOnce();
    std::vector<double> run, plain, runCpu, plainCpu;
    for (auto _ : state) {
        runCpu.push_back(cpuSeconds([&] { run.push_back(adbench::timeSeconds(runOnce)); }));
        plainCpu.push_back(cpuSeconds([&] { plain.push_back(adbench::timeSeconds(plainOnce)); }));
    }
    const double runS = median(run), plainS = median(plain);
    state.counters["cpu_run_s"] = median(runCpu);
    state.counters["cpu_plain_s"] = median(plainCpu);
    state.counters["cpu_formulas_per_s"] = formulas / median(runCpu);
    b.perFormula[formulas] = median(runCpu) / formulas;
    state.counters["lines"] = double(b.lines);
    state.counters["formulas"] = formulas;
    state.counters["run_s"] = runS;
    state.counters["plain_s"] = plainS;
    state.counters["ratio"] = runS / plainS;
    state.counters["formulas_per_s"] = formulas / runS;
    state.counters["goal_per_s"] = 5000;
    state.counters["us_per_formula"] = runS / formulas * 1e6;
    if (b.perFormula.contains(2500)) {
        state.counters["cpu_vs_2500"] = (median(runCpu) / formulas) / b.perFormula[2500];
        state.counters["goal_vs_2500"] = 1.3;
    }
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_FetchRun)->Arg(2500)->Arg(10000)->Arg(40000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
