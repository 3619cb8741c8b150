#pragma once

#include <sys/resource.h>

#include "platform/db/database.h"

#include <QElapsedTimer>
#include <QString>
#include <benchmark/benchmark.h>

#include <chrono>

namespace adbench {

// Peak resident memory of this process so far, in MB.
inline double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Voucher lines of the run: AD_BENCH_LINES, or the benchmark's own default.
inline qint64 benchLines(qint64 fallback)
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable("AD_BENCH_LINES").toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

// Wall-clock seconds one call of f takes.
template <class F>
double timeSeconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of one plain GROUP BY month, account scan of the vouchers, read
// to the end: the yardstick the ledger benchmarks measure against.
inline double voucherScanSeconds(ad::db::Database &db)
{
    QElapsedTimer t;
    t.start();
    auto scan = db.prepare("SELECT substr(PZRQ, 1, 6), KMBH, SUM(JFJE), SUM(DFJE) FROM PZK "
                           "GROUP BY substr(PZRQ, 1, 6), KMBH");
    qint64 groups = 0;
    while (scan.next())
        ++groups;
    benchmark::DoNotOptimize(groups);
    return t.nsecsElapsed() / 1e9;
}

} // namespace adbench
