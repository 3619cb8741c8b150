#pragma once

#include <cmath>
#include <cstdint>

struct sqlite3;

namespace ad::db {

// Money is kept to the cent: sums are added in whole cents, so no figure
// carries the noise of adding binary fractions (136217.179995 for 136217.18).
// A value beyond what whole cents of 64 bits hold, or not finite, is added as
// it is.
inline constexpr double MoneyCentLimit = 9.0e15;  // cents

inline bool inCents(double v)
{
    return std::isfinite(v) && std::fabs(v * 100.0) < MoneyCentLimit;
}

inline std::int64_t toCents(double v)
{
    return std::llround(v * 100.0);
}

// The figure to the cent: the double nearest to the decimal amount.
inline double toCent(double v)
{
    return inCents(v) ? double(toCents(v)) / 100.0 : v;
}

// An exact sum of amounts.
class CentSum {
public:
    void add(double v)
    {
        if (inCents(v))
            m_cents += toCents(v);
        else
            m_rest += v;
    }
    void remove(double v)
    {
        if (inCents(v))
            m_cents -= toCents(v);
        else
            m_rest -= v;
    }
    double value() const { return m_rest == 0 ? double(m_cents) / 100.0 : double(m_cents) / 100.0 + m_rest; }
    std::int64_t cents() const { return m_cents; }

private:
    std::int64_t m_cents = 0;
    double m_rest = 0;
};

// A figure made of several values: amounts to the cent add in whole cents,
// a value with more places (a quantity, a rate) as it is.
class FigureSum {
public:
    void add(double v)
    {
        if (inCents(v) && toCent(v) == v)
            m_cents.add(v);
        else
            m_rest += v;
        m_any = true;
    }
    double value() const { return m_rest == 0 ? m_cents.value() : m_cents.value() + m_rest; }
    bool any() const { return m_any; }

private:
    CentSum m_cents;
    double m_rest = 0;
    bool m_any = false;
};

// a + b as a figure: to the cent where both are.
inline double addFigures(double a, double b)
{
    FigureSum s;
    s.add(a);
    s.add(b);
    return s.value();
}

// SQL on every connection: money(x) is x to the cent (NULL stays NULL);
// money_total(x) sums amounts in whole cents, NULLs left out, 0.0 for no
// rows as TOTAL gives, also as a window function; figure_total(x) sums as
// FigureSum does, NULL for no value as SUM gives.
void registerMoneyFunctions(sqlite3 *db);

} // namespace ad::db
