#pragma once
// A deterministic generator (xoshiro256**, seeded by splitmix64) with its
// own integer helpers, so that a seed gives the same books on every
// compiler and standard library.

#include <cstdint>

namespace ad::sampledata {

class Random {
public:
    explicit Random(std::uint64_t seed)
    {
        std::uint64_t x = seed;
        for (auto &s : m_state)
            s = splitmix(x);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

    // Uniform in [lo, hi] (inclusive), without modulo bias worth noticing:
    // the high half of a 128-bit product.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        if (hi <= lo)
            return lo;
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        const auto product = static_cast<unsigned __int128>(next()) * span;
        return lo + static_cast<std::int64_t>(product >> 64);
    }

    // True with probability percent / 100.
    bool chance(int percent) { return between(0, 99) < percent; }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix(std::uint64_t &x)
    {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t m_state[4];
};

}  // namespace ad::sampledata
