// 整理 of the adjusting entries: 2,000 entry comments in 100 workbooks of a
// project, gathered into the entry tables, against a yardstick in the same
// run that opens the same workbooks through the workbook layer and reads
// every comment's text. Median of the runs of each. Goal: at most 2×.
#include "bench_support.h"
#include "fetch_books.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "reports/entry_gathering.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace ad;

namespace {

constexpr int kBooks = 100;
constexpr int kPerBook = 20;

// Papers can only be added to a phase of a project, so this builds on the finished project of the
// base and keeps each workbook's path, letting the yardstick open just the files filled here.
struct GatherBooks : adbench::FetchProject {
    QStringList files;
    GatherBooks() : FetchProject(20000)
    {
        papers::PaperAdder adder(*project, site);
        for (int b = 0; b < kBooks; ++b) {
            const QString book = QStringLiteral("往来%1").arg(b, 3, 10, QLatin1Char('0'));
            adder.addWorkbook(book, QStringLiteral("明细"));
            // The second sheet has to exist before the comments are written, since odd k goes to
            // sheet(1).
            adder.addWorksheet(book, QStringLiteral("汇总"));
            const QString file = site.file(book, papers::PaperKind::ExcelBook);
            auto wb = office::Workbook::open(file);
            for (int k = 0; k < kPerBook; ++k) {
                // Grows from 100.00 at k = 0 to 237.75 at k = 19. The same figure stands in
                // opposite columns of the two lines below, so each entry balances.
                const QString a = QString::number(100 + k * 7.25, 'f', 2);
                const QString text = "---调整分录---\r\n调整分录取数：------\r\n1122,应收账款,调," + a +
                                     ",0\r\n6001,主营业务收入,调,0," + a +
                                     "\r\n调整分录备注：------\r\n补记收入\r\n调整分录有效：------\r\n调整\r\n"
                                     "重分类取数：------\r\n1122,应收账款,调,5,0\r\n2202,应付账款,调,0,5\r\n"
                                     "重分类备注：------\r\n重分类有效：------\r\n调整\r\n已取行数：5\r\n";
                // Even k falls on the first sheet and odd k on the second, ten comments each. Rows
                // run 3, 15, 27 on the first and 9, 21, 33 on the second, so no comment overwrites
                // another.
                wb->sheet(k % 2)->setComment(3 + k * 6, 2, text);
            }
            wb->save();
            files << file;
        }
    }
};

GatherBooks &books()
{
    // Built on the first call, which comes before the timed loop, and shared from then on.
    static GatherBooks b;
    return b;
}

double median(QVector<double> v)
{
    // v is a copy, so the caller's samples keep their order. Five samples give the third smallest;
    // an even count gives the upper of the middle two.
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void BM_GatherEntries(benchmark::State &state)
{
    GatherBooks &b = books();
    QVector<double> run, read;
    int gathered = 0;
    // Warm the file cache and the statements before timing.
    reports::gatherEntries(*b.project, b.site.workpath, b.key);
    // The library's own time per iteration covers the gathering and the yardstick together;
    // compare gather_s with read_s instead.
    for (auto _ : state) {
        run << adbench::timeSeconds([&] {
            gathered = reports::gatherEntries(*b.project, b.site.workpath, b.key).entries;
        });
        read << adbench::timeSeconds([&] {
            qint64 chars = 0;
            for (const QString &f : b.files) {
                auto wb = office::Workbook::open(f);
                for (int k = 0; k < wb->sheetCount(); ++k)
                    for (const office::Comment &c : wb->sheet(k)->comments())
                        chars += c.text.size();
            }
            benchmark::DoNotOptimize(chars);
        });
    }
    const double r = median(run), y = median(read);
    state.counters["comments"] = gathered;
    state.counters["workbooks"] = kBooks;
    state.counters["gather_s"] = r;
    state.counters["read_s"] = y;
    state.counters["ratio"] = y > 0 ? r / y : 0;
    state.counters["goal"] = 2.0;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_GatherEntries)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
