#pragma once

#include <sys/resource.h>

#include <chrono>

namespace adbench {

// Peak resident memory of this process so far, in MB.
inline double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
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
