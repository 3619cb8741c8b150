// The counterpart analysis of two busy base accounts (1122 and 1002) over
// the year, on the sample books at N and 3N voucher lines (N from
// AD_BENCH_LINES, default 1,000,000). Every run is a child process of its
// own (this program again), so that its peak resident memory is its own;
// beside each analysis a child reads the same rows - every line of every
// voucher that touches the base - by one plain SQL statement. Each figure is
// the median of 3 runs after an untimed warming run.
// Goals: peak memory of the analysis <= 300 MB at both sizes, growing from N
// to 3N by at most 3x; its time grows from N to 3N no faster than the plain
// read's (growth / the read's growth <= 1.2: linear, as the read is), which
// holds also on a busy machine where the 3N figures of both run slower.
#include "bench_support.h"
#include "platform/sys/heap_arenas.h"
#include "books/counterpart_analysis.h"
#include "ledger/account_levels.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace ad;

namespace {

const char *const kFrom = "20230101";
const char *const kTo = "20231231";

// Every line of every voucher that touches the base in the year: the rows
// the analysis reads, by one statement.
QString plainReadSql(const QString &base)
{
    return QStringLiteral("SELECT PZRQ, PZBH, PZLX, KMBH, ZY, JFJE, DFJE FROM pzk WHERE (PZRQ, PZBH, PZLX) IN "
                          "(SELECT PZRQ, PZBH, PZLX FROM pzk WHERE PZRQ >= '%1' AND PZRQ <= '%2' "
                          "AND substr(KMBH, 1, 4) = '%3' AND (JFJE <> 0 OR DFJE <> 0))")
        .arg(kFrom, kTo, base);
}

double highWaterMb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The child: "--child analysis|read DB BASE" prints "seconds peak_MB rows".
int child(const QStringList &args)
{
    auto db = db::Database::open(args.value(3));
    const QString base = args.value(4);
    qint64 rows = 0;
    const double seconds = args.value(2) == "analysis"
                               ? adbench::timeSeconds([&] {
                                     rows = books::CounterpartAnalysis(*db).run(base, kFrom, kTo).rows;
                                 })
                               : adbench::timeSeconds([&] {
                                     auto st = db->prepare(plainReadSql(base));
                                     while (st.next()) {
                                         for (int i = 0; i < st.columnCount(); ++i)
                                             benchmark::DoNotOptimize(st.value(i));
                                         ++rows;
                                     }
                                 });
    std::printf("%.6f %.1f %lld\n", seconds, highWaterMb(), static_cast<long long>(rows));
    return 0;
}

struct Figures {
    double seconds = 0, peakMb = 0;
    qint64 rows = 0;
};

Figures runChild(const QString &what, const QString &dbPath, const QString &base)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--child", what, dbPath, base});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(what), p.readAllStandardError().constData());
        return {-1, -1, 0};
    }
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    return {f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toLongLong()};
}

// Median of 3 runs after a warming run, time and memory each.
Figures measure(const QString &what, const QString &dbPath, const QString &base)
{
    runChild(what, dbPath, base);
    std::vector<double> seconds, peaks;
    Figures f;
    for (int i = 0; i < 3; ++i) {
        f = runChild(what, dbPath, base);
        seconds.push_back(f.seconds);
        peaks.push_back(f.peakMb);
    }
    return {adbench::median(seconds), adbench::median(peaks), f.rows};
}

struct Books {
    ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    explicit Books(qint64 target)
    {
        sampledata::Options o;
        o.lines = target;
        fx.setLengths(ledger::AccountLevels(sampledata::codeLevels()).text());
        ledger::AccountLevels::copyToProject(fx.db(), fx.templateName());
        lines = sampledata::writeProjectBooks(fx.db(), o).summary.lines;
    }
    QString path() const { return fx.folder() + "/" + fx.projectKey() + ".db"; }
};

void BM_CounterpartMemory(benchmark::State &state)
{
    const qint64 small = adbench::benchLines(sampledata::kLargeLines);
    const QStringList bases{"1122", "1002"};
    std::map<std::pair<QString, qint64>, Figures> analysis, reads;
    bool met = true;
    for (auto _ : state) {
        for (const qint64 target : {small, 3 * small}) {
            Books books(target);
            books.fx.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
            for (const QString &base : bases) {
                const Figures a = measure("analysis", books.path(), base);
                const Figures read = measure("read", books.path(), base);
                analysis[{base, target}] = a;
                reads[{base, target}] = read;
                std::fprintf(stderr,
                             "counterpart --base %s, %lld lines: analysis %.2f s, peak %.0f MB (%lld sheet rows); "
                             "plain read of the same %lld rows %.2f s, peak %.0f MB; time ratio %.2f; "
                             "memory goal <= 300 MB: %s\n",
                             qPrintable(base), static_cast<long long>(books.lines), a.seconds, a.peakMb,
                             static_cast<long long>(a.rows), static_cast<long long>(read.rows), read.seconds,
                             read.peakMb, a.seconds / read.seconds, a.peakMb <= 300 ? "met" : "NOT met");
                met = met && a.peakMb > 0 && a.peakMb <= 300;
                state.counters[qPrintable(QStringLiteral("peak_MB_%1_%2").arg(base).arg(target))] = a.peakMb;
                state.counters[qPrintable(QStringLiteral("s_%1_%2").arg(base).arg(target))] = a.seconds;
            }
        }
    }
    for (const QString &base : bases) {
        const Figures &one = analysis[{base, small}], &three = analysis[{base, 3 * small}];
        const double time = three.seconds / one.seconds, memory = three.peakMb / one.peakMb;
        const double read = reads[{base, 3 * small}].seconds / reads[{base, small}].seconds;
        std::fprintf(stderr,
                     "counterpart --base %s from %lld to %lld lines: time x%.2f beside the plain read's x%.2f "
                     "(x%.2f of it, goal <= 1.2: %s), peak memory x%.2f (goal <= 3: %s)\n",
                     qPrintable(base), static_cast<long long>(small), static_cast<long long>(3 * small), time, read,
                     time / read, time / read <= 1.2 ? "met" : "NOT met", memory, memory <= 3 ? "met" : "NOT met");
        met = met && time / read <= 1.2 && memory <= 3;
    }
    state.counters["goals_met"] = met ? 1 : 0;
}
BENCHMARK(BM_CounterpartMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    ad::sys::boundHeapArenas();  // the allocator as the program sets it
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--child")
        return child(args);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
