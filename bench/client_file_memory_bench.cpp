// Peak memory of reading a large client file through its reader, against
// the file's size: a Paradox table, a UTF-16 export and a GB18030 export,
// each at two sizes four times apart. Each read runs in a child process of
// its own; its peak resident memory is set beside that of a child reading
// the same file in plain 1 MB blocks (the yardstick), and the time of the
// read beside the plain read's. Goals: the reader holds at most 64 MB more
// than the plain read, and that excess grows by at most 16 MB from the
// smaller file to the four times larger one.
#include "bench_support.h"
#include "platform/sources/paradox_source.h"
#include "platform/sources/source_test_support.h"
#include "platform/sources/text_source.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

namespace src = ad::sources;

// File sizes: AD_BENCH_FILE_MB (the smaller; default 64), and four times it.
qint64 smallMegabytes()
{
    bool ok = false;
    const qint64 mb = qEnvironmentVariable("AD_BENCH_FILE_MB").toLongLong(&ok);
    return ok && mb > 0 ? mb : 64;
}

// Peak resident memory in MB of `work` run in a child process.
double childPeakMb(const std::function<void()> &work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void plainRead(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 got; (got = f.read(block.data(), block.size())) > 0;)
        total += got;
    benchmark::DoNotOptimize(total);
}

// Every value of every row, as the conversion reads them.
qint64 readRows(src::DataSource &source, const QString &table)
{
    auto cursor = source.open(table);
    const int n = cursor->columnCount();
    qint64 rows = 0;
    while (cursor->next()) {
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(cursor->value(i));
        ++rows;
    }
    return rows;
}

const QVector<src::ParadoxField> kFields = {
    {0x01, 12, "KMBH"}, {0x01, 40, QStringLiteral("摘要")}, {0x06, 8, "JE"}, {0x02, 4, "RQ"}, {0x04, 4, "PZBH"},
};

QString voucherText(qint64 i)
{
    return QStringLiteral("%1,凭证摘要%2,%3.%4,2023-%5-01\r\n")
        .arg(100000 + i % 900000)
        .arg(i)
        .arg(i % 100000)
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(1 + i % 12, 2, 10, QLatin1Char('0'));
}

// Writes a file of about `megabytes` MB of the kind; returns the table name.
QString writeFile(const QString &kind, const QString &folder, qint64 megabytes)
{
    QDir().mkpath(folder);
    const qint64 bytes = megabytes << 20;
    if (kind == "paradox") {
        QFile f(folder + "/PZ.DB");
        f.open(QIODevice::WriteOnly);
        const qint64 records = bytes / 68;
        src::writeParadoxTable(
            f, kFields, records,
            [](qint64 i) {
                return src::paradoxText(QString::number(100000 + i % 900000), 12)
                       + src::paradoxText(QStringLiteral("凭证摘要%1").arg(i), 40) + src::paradoxDouble(double(i % 100000) / 100)
                       + src::paradoxDate(QDate(2023, 1, 1).addDays(i % 365)) + src::paradoxInteger(i % 5000, 4);
            },
            480, 32);
        return "PZ";
    }
    const bool utf16 = kind == "utf16";
    const QString name = utf16 ? "U.txt" : "T.txt";
    QFile f(folder + "/" + name);
    f.open(QIODevice::WriteOnly);
    QStringEncoder encode(QStringEncoder::Utf16LE);
    const auto write = [&](const QString &text) {
        f.write(utf16 ? QByteArray(encode(text)) : ad::sys::toGb18030(text));
    };
    if (utf16)
        f.write("\xFF\xFE");
    write(QStringLiteral("KMBH,ZY,JE,RQ\r\n"));
    QString chunk;
    for (qint64 i = 0; f.size() < bytes; ++i) {
        chunk += voucherText(i);
        if (chunk.size() > (1 << 18)) {
            write(chunk);
            chunk.clear();
        }
    }
    write(chunk);
    return name;
}

std::unique_ptr<src::DataSource> sourceOf(const QString &kind, const QString &folder)
{
    if (kind == "paradox")
        return std::make_unique<src::ParadoxSource>(folder);
    return std::make_unique<src::TextSource>(folder);
}

struct Figures {
    double fileMb = 0, readerMb = 0, plainMb = 0, readerSeconds = 0, plainSeconds = 0;
    qint64 rows = 0;
    double excess() const { return readerMb - plainMb; }
};

Figures measure(const QString &kind, const QString &folder, qint64 megabytes)
{
    Figures f;
    const QString table = writeFile(kind, folder, megabytes);
    auto source = sourceOf(kind, folder);
    const QString file = kind == "paradox" ? folder + "/PZ.DB" : folder + "/" + table;
    f.fileMb = double(QFileInfo(file).size()) / (1 << 20);
    // Warm the page cache, then time each read three times.
    plainRead(file);
    f.rows = readRows(*source, table);
    std::vector<double> plain, reader;
    for (int i = 0; i < 3; ++i) {
        plain.push_back(adbench::timeSeconds([&] { plainRead(file); }));
        reader.push_back(adbench::timeSeconds([&] { benchmark::DoNotOptimize(readRows(*source, table)); }));
    }
    f.plainSeconds = adbench::median(plain);
    f.readerSeconds = adbench::median(reader);
    f.plainMb = childPeakMb([&] { plainRead(file); });
    f.readerMb = childPeakMb([&] { readRows(*source, table); });
    QDir(folder).removeRecursively();
    return f;
}

void BM_ClientFilePeakMemory(benchmark::State &state, const char *kind)
{
    QTemporaryDir dir;
    const qint64 small = smallMegabytes();
    Figures a, b;
    for (auto _ : state) {
        a = measure(kind, dir.path() + "/small", small);
        b = measure(kind, dir.path() + "/large", 4 * small);
        state.SetIterationTime(b.readerSeconds);
    }
    const double growth = b.excess() - a.excess();
    const bool met = a.excess() <= 64 && b.excess() <= 64 && growth <= 16;
    for (const Figures *f : {&a, &b})
        std::fprintf(stderr,
                     "%s: file %.0f MB, %lld rows: reader peak RSS %.1f MB, plain read %.1f MB (excess %.1f MB); "
                     "read %.3f s, plain read %.3f s (ratio %.2f, median of 3, warmed)\n",
                     kind, f->fileMb, static_cast<long long>(f->rows), f->readerMb, f->plainMb, f->excess(),
                     f->readerSeconds, f->plainSeconds, f->readerSeconds / f->plainSeconds);
    std::fprintf(stderr, "%s: excess grows by %.1f MB for a file 4x larger; goal excess <= 64 MB, growth <= 16 MB: %s\n",
                 kind, growth, met ? "met" : "NOT met");
    state.counters["file_mb"] = b.fileMb;
    state.counters["excess_rss_mb_small"] = a.excess();
    state.counters["excess_rss_mb_large"] = b.excess();
    state.counters["excess_growth_mb"] = growth;  // goal <= 16
    state.counters["ratio_to_plain_read"] = b.readerSeconds / b.plainSeconds;
}

} // namespace

BENCHMARK_CAPTURE(BM_ClientFilePeakMemory, paradox, "paradox")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClientFilePeakMemory, utf16_text, "utf16")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClientFilePeakMemory, gb18030_text, "gb18030")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
