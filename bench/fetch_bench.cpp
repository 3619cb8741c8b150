// 取数 on one paper holding 10,000 single-cell formulas (AD_BENCH_FORMULAS)
// over the ledger of the large sample (AD_BENCH_LINES voucher lines),
// against the same sums as plain prepared SQL in the same run.
// Goal: at least 1,000 formulas a second; the ratio says what the formula
// layer (dictionary look-ups, WHERE builder, translation) costs on top.
#include "fetch_books.h"
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/wizard_papers.h"

#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct FetchBooks : adbench::FetchProject {
    QString book = QStringLiteral("取数基准");
    QStringList accounts;
    QString month;
    int formulas = 0;

    FetchBooks() : FetchProject(sampledata::kLargeLines)
    {
        month = projects::ledgerMonths(*project).value(0);
        for (const QVariantList &a : project->rows("SELECT DISTINCT KMBH FROM flz ORDER BY KMBH"))
            accounts << a[0].toString();

        papers::PaperAdder(*project, site).addWorkbook(book, "A");
        bool ok = false;
        formulas = qEnvironmentVariable("AD_BENCH_FORMULAS").toInt(&ok);
        if (!ok || formulas <= 0)
            formulas = 10000;
        auto wb = office::Workbook::open(site.file(book, papers::PaperKind::ExcelBook));
        office::Worksheet *ws = wb->sheet(0);
        for (int i = 0; i < formulas; ++i)
            ws->setComment(i / 10 + 1, i % 10 + 1,
                           fetch::joinLines({"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                             "+,n,y,本期借方发生额", "-,n,y,本期贷方发生额", "条件：------",
                                             "and,0,科目编号,=," + accounts[i % accounts.size()] + ",0",
                                             "and,0,月份,月份字段,,0"}));
        wb->save();
    }
};

FetchBooks &books()
{
    static FetchBooks b;
    return b;
}

void BM_FetchRun(benchmark::State &state)
{
    FetchBooks &b = books();
    double run = 0, plain = 0;
    for (auto _ : state) {
        run += adbench::timeSeconds([&] {
            office::Appbook excel;
            fetch::FetchContext c = b.paperContext(b.book);
            fetch::Tzworkf1 engine(*b.project, excel, c);
            engine.zini();
            const fetch::RunReport r = engine.RUN();
            if (r.formulas != b.formulas)
                state.SkipWithError("not every formula ran");
        });
        plain += adbench::timeSeconds([&] {
            auto q = b.project->prepare("SELECT TOTAL(JFFSE) - TOTAL(DFFSE) FROM flz WHERE KMBH = ?1 AND YF LIKE ?2 "
                                        "AND YF NOT LIKE '%导入' AND YF NOT LIKE '%继承'");
            double sum = 0;
            for (int i = 0; i < b.formulas; ++i) {
                q.reset();
                q.bindAll({b.accounts[i % b.accounts.size()], b.month + "%"});
                if (q.next())
                    sum += q.real(0);
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["formulas"] = b.formulas;
    state.counters["formulas_per_s"] = b.formulas / (run / n);
    state.counters["plain_s"] = plain / n;
    state.counters["run_s"] = run / n;
    state.counters["ratio"] = run / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_FetchRun)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
