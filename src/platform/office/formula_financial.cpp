// Loans, annuities, cash flows and depreciation. Money paid out is
// negative, money received positive; `type` 1 pays at the start of each
// period, 0 at its end.
#include "platform/office/formula_args.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ad::office {

namespace {

CellValue figure(double x)
{
    return std::isfinite(x) ? CellValue::fromNumber(x) : err("#NUM!");
}

// Arguments [0, n) as figures, optional ones (absent or left empty) as
// their defaults.
bool figuresOf(Call &c, std::initializer_list<double> defaults, size_t required, double *out)
{
    size_t k = 0;
    for (double d : defaults) {
        if (k < required || c.given(k)) {
            if (!c.number(k, out[k]))
                return false;
        } else {
            out[k] = d;
        }
        ++k;
    }
    return true;
}

double futureValue(double rate, double nper, double pmt, double pv, bool atStart)
{
    if (rate == 0)
        return -(pv + pmt * nper);
    const double g = std::pow(1 + rate, nper);
    return -(pv * g + pmt * (1 + rate * (atStart ? 1 : 0)) * (g - 1) / rate);
}

double payment(double rate, double nper, double pv, double fv, bool atStart)
{
    if (rate == 0)
        return -(pv + fv) / nper;
    const double g = std::pow(1 + rate, nper);
    return -(rate * (pv * g + fv)) / ((1 + rate * (atStart ? 1 : 0)) * (g - 1));
}

// PMT(rate, nper, pv, [fv 0], [type 0])
Val pmt(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 0}, 3, v))
        return c.fail();
    if (v[1] == 0)
        return {err("#NUM!")};
    return {figure(payment(v[0], v[1], v[2], v[3], v[4] != 0))};
}

// FV(rate, nper, pmt, [pv 0], [type 0])
Val fv(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 0}, 3, v))
        return c.fail();
    return {figure(futureValue(v[0], v[1], v[2], v[3], v[4] != 0))};
}

// PV(rate, nper, pmt, [fv 0], [type 0])
Val pv(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 0}, 3, v))
        return c.fail();
    const double rate = v[0], nper = v[1], pmt = v[2], fv = v[3];
    if (rate == 0)
        return {figure(-(fv + pmt * nper))};
    const double g = std::pow(1 + rate, nper);
    return {figure(-(fv + pmt * (1 + rate * (v[4] != 0 ? 1 : 0)) * (g - 1) / rate) / g)};
}

// NPER(rate, pmt, pv, [fv 0], [type 0])
Val nper(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 0}, 3, v))
        return c.fail();
    const double rate = v[0], pmt = v[1], pv = v[2], fv = v[3];
    if (rate == 0) {
        if (pmt == 0)
            return {err("#NUM!")};
        return {figure(-(pv + fv) / pmt)};
    }
    const double due = pmt * (1 + rate * (v[4] != 0 ? 1 : 0));
    const double ratio = (due - fv * rate) / (due + pv * rate);
    if (ratio <= 0 || rate <= -1)
        return {err("#NUM!")};
    return {figure(std::log(ratio) / std::log(1 + rate))};
}

// The interest part of payment `per`: the balance after per − 1 payments
// times the rate (discounted a period when paid at the start).
bool interestPart(Call &c, double &out, double &pmtOut)
{
    double v[6];
    if (!figuresOf(c, {0, 0, 0, 0, 0, 0}, 4, v))
        return false;
    const double rate = v[0], per = v[1], nper = v[2], pv = v[3], fv = v[4];
    const bool atStart = v[5] != 0;
    if (per < 1 || per > nper || nper <= 0) {
        c.error = err("#NUM!");
        return false;
    }
    pmtOut = payment(rate, nper, pv, fv, atStart);
    if (atStart && per < 2) {
        out = 0;
        return true;
    }
    double interest = futureValue(rate, per - 1, pmtOut, pv, atStart) * rate;
    if (atStart)
        interest /= 1 + rate;
    out = interest;
    return true;
}

// IPMT(rate, per, nper, pv, [fv 0], [type 0])
Val ipmt(Call &c)
{
    double interest, payment;
    if (!interestPart(c, interest, payment))
        return c.fail();
    return {figure(interest)};
}

// PPMT(rate, per, nper, pv, [fv 0], [type 0]): the payment less its interest.
Val ppmt(Call &c)
{
    double interest, payment;
    if (!interestPart(c, interest, payment))
        return c.fail();
    return {figure(payment - interest)};
}

// NPV(rate, value1, …): the values at the ends of periods 1, 2, …
// discounted to now. Figures in references count; their texts, logicals
// and blanks do not.
Val npv(Call &c)
{
    double rate;
    std::vector<double> values;
    if (c.size() < 2 || !c.number(0, rate) || !c.figures(values, Figures::Plain, 1))
        return c.fail();
    if (rate == -1)
        return {err("#DIV/0!")};
    double sum = 0, discount = 1;
    for (double x : values) {
        discount *= 1 + rate;
        sum += x / discount;
    }
    return {figure(sum)};
}

// The rate at which f is nought, from `guess`: Newton's steps while they
// keep to rates above −1, else halving a bracket the steps found.
template <class F>
std::optional<double> solveRate(F f, double guess)
{
    double r = guess;
    for (int i = 0; i < 100; ++i) {
        const double h = std::max(1e-7, std::fabs(r) * 1e-7);
        const double y = f(r), slope = (f(r + h) - f(r - h)) / (2 * h);
        if (!std::isfinite(y) || !std::isfinite(slope) || slope == 0)
            break;
        const double next = r - y / slope;
        if (!std::isfinite(next) || next <= -1)
            break;
        if (std::fabs(next - r) < 1e-12 * std::max(1.0, std::fabs(r)))
            return next;
        r = next;
    }
    // A bracket with a change of sign between −1 and a large rate.
    double lo = -0.999999, hi = std::max(1.0, guess * 2);
    while (hi < 1e6 && std::isfinite(f(hi)) && (f(lo) > 0) == (f(hi) > 0))
        hi *= 2;
    double ylo = f(lo), yhi = f(hi);
    if (!std::isfinite(ylo) || !std::isfinite(yhi) || (ylo > 0) == (yhi > 0))
        return std::nullopt;
    for (int i = 0; i < 300 && hi - lo > 1e-15; ++i) {
        const double mid = (lo + hi) / 2, y = f(mid);
        if ((y > 0) == (ylo > 0)) {
            lo = mid;
            ylo = y;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

// IRR(values, [guess 0.1]): the rate at which the values' NPV is nought;
// they need an inflow and an outflow.
Val irr(Call &c)
{
    std::vector<double> values;
    double guess = 0.1;
    if (c.size() < 1 || !c.figures(values, Figures::Only, 0, 1) || (c.given(1) && !c.number(1, guess)))
        return c.fail();
    const bool in = std::any_of(values.begin(), values.end(), [](double x) { return x > 0; });
    const bool out = std::any_of(values.begin(), values.end(), [](double x) { return x < 0; });
    if (!in || !out || guess <= -1)
        return {err("#NUM!")};
    const auto npvAt = [&](double r) {
        double sum = 0, discount = 1;
        for (double x : values) {
            sum += x / discount;
            discount *= 1 + r;
        }
        return sum;
    };
    const auto r = solveRate(npvAt, guess);
    return {r ? figure(*r) : err("#NUM!")};
}

// The figures of XNPV's and XIRR's values and dates: as many of each, every
// one a figure, the dates whole days none before the first.
bool datedFlows(Call &c, size_t values, size_t dates, std::vector<double> &v, std::vector<double> &d)
{
    auto all = [&](size_t k, std::vector<double> &out) {
        std::vector<CellValue> cells;
        const Val &arg = c[k];
        if (arg.array || !arg.isRange) {
            if (arg.array)
                cells = *arg.array;
            else
                cells.push_back(arg.v);
        } else {
            if (arg.lastSheet)
                return false;
            for (int r = arg.range.first.row; r <= arg.range.last.row; ++r)
                for (int col = arg.range.first.col; col <= arg.range.last.col; ++col)
                    cells.push_back(c.cell(arg.sheet, r, col));
        }
        for (const CellValue &x : cells) {
            if (x.type == CellValue::Error) {
                c.error = x;
                return false;
            }
            if (x.type != CellValue::Number) {
                c.error = err("#VALUE!");
                return false;
            }
            out.push_back(x.number);
        }
        return true;
    };
    if (!all(values, v) || !all(dates, d))
        return false;
    if (v.size() != d.size() || v.empty()) {
        c.error = err("#NUM!");
        return false;
    }
    for (double &day : d) {
        day = std::floor(day);
        if (day < d.front() || day < 0) {
            c.error = err("#NUM!");
            return false;
        }
    }
    return true;
}

double datedValue(const std::vector<double> &v, const std::vector<double> &d, double rate)
{
    double sum = 0;
    for (size_t k = 0; k < v.size(); ++k)
        sum += v[k] / std::pow(1 + rate, (d[k] - d.front()) / 365);
    return sum;
}

// XNPV(rate, values, dates): each value discounted by the days since the first.
Val xnpv(Call &c)
{
    double rate;
    std::vector<double> v, d;
    if (c.size() != 3 || !c.number(0, rate) || !datedFlows(c, 1, 2, v, d))
        return c.fail();
    if (rate <= -1)
        return {err("#NUM!")};
    return {figure(datedValue(v, d, rate))};
}

// XIRR(values, dates, [guess 0.1]): the rate at which XNPV is nought.
Val xirr(Call &c)
{
    double guess = 0.1;
    std::vector<double> v, d;
    if (c.size() < 2 || !datedFlows(c, 0, 1, v, d) || (c.given(2) && !c.number(2, guess)))
        return c.fail();
    const bool in = std::any_of(v.begin(), v.end(), [](double x) { return x > 0; });
    const bool out = std::any_of(v.begin(), v.end(), [](double x) { return x < 0; });
    if (!in || !out || guess <= -1)
        return {err("#NUM!")};
    const auto r = solveRate([&](double rate) { return datedValue(v, d, rate); }, guess);
    return {r ? figure(*r) : err("#NUM!")};
}

// RATE(nper, pmt, pv, [fv 0], [type 0], [guess 0.1])
Val rate(Call &c)
{
    double v[6];
    if (!figuresOf(c, {0, 0, 0, 0, 0, 0.1}, 3, v))
        return c.fail();
    const double nper = v[0], pmt = v[1], pv = v[2], fv = v[3];
    const bool atStart = v[4] != 0;
    if (nper <= 0)
        return {err("#NUM!")};
    const auto balance = [&](double r) {
        if (std::fabs(r) < 1e-12)
            return pv + pmt * nper + fv;
        const double g = std::pow(1 + r, nper);
        return pv * g + pmt * (1 + r * (atStart ? 1 : 0)) * (g - 1) / r + fv;
    };
    const auto r = solveRate(balance, v[5]);
    return {r ? figure(*r) : err("#NUM!")};
}

// SLN(cost, salvage, life): the same each period.
Val sln(Call &c)
{
    double v[3];
    if (!figuresOf(c, {0, 0, 0}, 3, v))
        return c.fail();
    if (v[2] == 0)
        return {err("#DIV/0!")};
    return {figure((v[0] - v[1]) / v[2])};
}

// SYD(cost, salvage, life, per): by the sum of the years' digits.
Val syd(Call &c)
{
    double v[4];
    if (!figuresOf(c, {0, 0, 0, 0}, 4, v))
        return c.fail();
    const double cost = v[0], salvage = v[1], life = v[2], per = v[3];
    if (life <= 0 || per <= 0 || per > life)
        return {err("#NUM!")};
    return {figure((cost - salvage) * (life - per + 1) * 2 / (life * (life + 1)))};
}

// DDB(cost, salvage, life, period, [factor 2]): declining balance at
// factor / life, never below the salvage.
Val ddb(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 2}, 4, v))
        return c.fail();
    const double cost = v[0], salvage = v[1], life = v[2], period = v[3], factor = v[4];
    if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || factor <= 0 || period > life)
        return {err("#NUM!")};
    double rate = factor / life, before;
    if (rate >= 1) {
        rate = 1;
        before = period == 1 ? cost : 0;
    } else {
        before = cost * std::pow(1 - rate, period - 1);
    }
    const double after = cost * std::pow(1 - rate, period);
    const double d = after < salvage ? before - salvage : before - after;
    return {figure(std::max(d, 0.0))};
}

// DB(cost, salvage, life, period, [month 12]): fixed declining balance at
// a rate rounded to three places; the first year has `month` months and a
// last part year the rest.
Val db(Call &c)
{
    double v[5];
    if (!figuresOf(c, {0, 0, 0, 0, 12}, 4, v))
        return c.fail();
    const double cost = v[0], salvage = v[1], life = v[2], period = std::trunc(v[3]), month = std::trunc(v[4]);
    if (cost < 0 || salvage < 0 || life <= 0 || period < 1 || month < 1 || month > 12
        || period > life + (month < 12 ? 1 : 0))
        return {err("#NUM!")};
    if (cost == 0)
        return {CellValue::fromNumber(0)};
    const double rate = roundTo(1 - std::pow(salvage / cost, 1 / life), 3, 0);
    double total = cost * rate * month / 12, d = total;
    for (int p = 2; p <= int(period); ++p) {
        d = (cost - total) * rate;
        if (p == int(life) + 1)
            d = (cost - total) * rate * (12 - month) / 12;
        total += d;
    }
    return {figure(d)};
}

const FunctionDef kFunctions[] = {
    {"DB", db},     {"DDB", ddb},   {"FV", fv},   {"IPMT", ipmt}, {"IRR", irr, "av"}, {"NPER", nper}, {"NPV", npv, "va"},
    {"PMT", pmt},   {"PPMT", ppmt}, {"PV", pv},   {"RATE", rate}, {"SLN", sln}, {"SYD", syd}, {"XIRR", xirr, "aav"}, {"XNPV", xnpv, "vaa"},
};

} // namespace

const std::span<const FunctionDef> kFinancialFunctions = kFunctions;

} // namespace ad::office
