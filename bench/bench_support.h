#pragma once

#include <sys/resource.h>

#include <QString>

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

} // namespace adbench
