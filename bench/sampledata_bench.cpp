// Generating the sample books at benchmark size (1,000,000 voucher lines by
// default, AD_BENCH_LINES to change) in every client format. Reference: the
// same number of bytes written raw from a ready buffer in the same run, the
// floor any writer of those files has. Reports the ratio, lines per second
// and the peak resident memory, which must stay flat in the size.

#include "bench_support.h"
#include "sampledata/sample_books.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

using namespace ad::sampledata;

namespace {

qint64 benchLines()
{
    return adbench::benchLines(kLargeLines);
}

qint64 folderBytes(const QString &dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}


double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Writes bytes to a file from a 64 KiB buffer of voucher-like text lines.
double rawWrite(const QString &path, qint64 bytes)
{
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += "20230115\t12\t\xbc\xc7\t\xcf\xfa\xca\xdb\xbc\xd7\xb2\xfa\xc6\xb7\t1122\t12345.67\t0.00\r\n";
    const auto start = std::chrono::steady_clock::now();
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return 0;
    for (qint64 left = bytes; left > 0; left -= qint64(chunk.size()))
        std::fwrite(chunk.data(), 1, size_t(std::min<qint64>(left, qint64(chunk.size()))), f);
    std::fclose(f);
    return seconds(start);
}

void BM_SampleBooks(benchmark::State &state)
{
    const Format format = Format(state.range(0));
    const qint64 lines = benchLines();
    for (auto _ : state) {
        QTemporaryDir tmp;
        Options o;
        o.seed = 1;
        o.lines = lines;
        const auto start = std::chrono::steady_clock::now();
        const Oracle oracle = generateFolder(o, format, tmp.path() + "/books");
        const double generate = seconds(start);
        state.SetIterationTime(generate);

        const qint64 bytes = folderBytes(tmp.path() + "/books");
        const double raw = rawWrite(tmp.path() + "/raw.bin", bytes);
        state.counters["lines"] = double(oracle.summary.lines);
        state.counters["MB_written"] = double(bytes) / 1e6;
        state.counters["raw_s"] = raw;
        state.counters["ratio_to_raw"] = raw > 0 ? generate / raw : 0;
        state.counters["lines_per_s"] = double(oracle.summary.lines) / generate;
        state.counters["peak_rss_MB"] = adbench::peakRssMb();
    }
    state.SetLabel(formatName(format).toStdString());
}

}  // namespace

BENCHMARK(BM_SampleBooks)
    ->DenseRange(int(Format::Dbase), int(Format::Jiuzhang))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
