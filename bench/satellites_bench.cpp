// The satellite programs at benchmark size (1,000,000 voucher lines by
// default, AD_BENCH_LINES to change), in one run:
// - textload (all three steps) on the 浪潮 export against one read of its
//   export files through the platform's text reader, with the column types
//   that schema.ini gives them (as the loader reads them); goal ≤ 3×;
// - vouchchain on the 九章 ZHENG folder against a plain copy of its voucher
//   files; goal ≤ 2×.
// Each figure is the median of three warmed runs; the peak resident memory
// must stay under 500 MB.

#include "bench_support.h"
#include "platform/sources/text_source.h"
#include "sampledata/sample_books.h"
#include "satellites/textload/textload.h"
#include "satellites/vouchchain/vouchchain.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace ad;
namespace sd = ad::sampledata;

namespace {

template <class F>
double median3(F &&f)
{
    f();  // warm the files into the page cache
    std::vector<double> t;
    for (int i = 0; i < 3; ++i)
        t.push_back(adbench::timeSeconds(f));
    std::sort(t.begin(), t.end());
    return t[1];
}

struct Books {
    testkit::TempInstall config{testkit::TempInstall::ConfigOnly};
    QTemporaryDir dir;
    QString lc = dir.path() + "/lc", jz = dir.path() + "/jz";
    qint64 lines = 0;
    Books()
    {
        sd::Options o;
        o.lines = adbench::benchLines(sd::kLargeLines);
        lines = sd::generateFolder(o, sd::Format::Langchao, lc).summary.lines;
        sd::generateFolder(o, sd::Format::Jiuzhang, jz);
    }
};

Books &books()
{
    static Books b;
    return b;
}

void BM_Textload(benchmark::State &state)
{
    Books &b = books();
    // Each export file with the layout the loader reads its copy with.
    satellites::textload::allSteps(b.lc);
    const auto schema = sources::readSchemaIni(b.lc);
    QFile guide(b.lc + "/LSTABLE.TXT");
    guide.open(QIODevice::ReadOnly);
    const auto g = satellites::textload::zgetlctext(guide.readAll());
    QVector<QPair<QString, sources::TextLayout>> exports;
    for (int i = 0; i < g.voucherFiles.size(); ++i)
        exports.push_back({g.voucherFiles[i], schema.value(QStringLiteral("LSPZK%1.TXT").arg(i))});
    for (int i = 0; i < g.accountFiles.size(); ++i)
        exports.push_back({g.accountFiles[i], schema.value(QStringLiteral("LSKMK%1.TXT").arg(i))});
    for (auto _ : state) {
        const double read = median3([&] {
            qint64 values = 0;
            for (const auto &[file, layout] : exports) {
                auto cursor = sources::TextFileReader(b.lc + "/" + file, layout).cursor();
                while (cursor->next())
                    for (int c = 0; c < cursor->columnCount(); ++c)
                        values += cursor->value(c).isNull() ? 0 : 1;
            }
            benchmark::DoNotOptimize(values);
        });
        bool ok = true;
        const double load = median3([&] { ok = ok && satellites::textload::allSteps(b.lc).ok; });
        state.SetIterationTime(load);
        state.counters["lines"] = double(b.lines);
        state.counters["textload_s"] = load;
        state.counters["read_s"] = read;
        state.counters["ratio"] = load / read;
        state.counters["goal"] = 3;
        state.counters["ok"] = ok ? 1 : 0;
        state.counters["peak_rss_MB"] = adbench::peakRssMb();
    }
}

void BM_Vouchchain(benchmark::State &state)
{
    Books &b = books();
    const QString zheng = b.jz + "/ZHENG";
    QStringList months;
    for (const QString &kind : satellites::vouchchain::voucherKinds())
        months += satellites::vouchchain::voucherFiles(QDir(zheng).entryList(QDir::Files, QDir::Name), kind);
    for (auto _ : state) {
        QTemporaryDir copies;
        const double copy = median3([&] {
            for (const QString &m : months) {
                QFile::remove(copies.path() + "/" + m);
                QFile::copy(zheng + "/" + m, copies.path() + "/" + m);
            }
        });
        bool ok = true;
        const double chain = median3([&] { ok = ok && satellites::vouchchain::Button2Click(zheng, false).ok; });
        state.SetIterationTime(chain);
        state.counters["files"] = double(months.size());
        state.counters["vouchchain_s"] = chain;
        state.counters["copy_s"] = copy;
        state.counters["ratio"] = chain / copy;
        state.counters["goal"] = 2;
        state.counters["ok"] = ok ? 1 : 0;
        state.counters["peak_rss_MB"] = adbench::peakRssMb();
    }
}

} // namespace

BENCHMARK(BM_Textload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vouchchain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
