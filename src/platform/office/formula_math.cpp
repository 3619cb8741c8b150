// Sums, rounding and the arithmetic functions.
#include "platform/office/formula_criteria.h"

#include <cmath>

namespace ad::office {

namespace {

// Works out the arithmetic functions of a sheet, each turning the arguments of a call into one
// figure or an error value. Arguments are read first, and a failed read ends the function with
// c.fail(); then come the cases with an error or result of their own, and the computation last.
// That order matters, as the checks keep zero divisors and figures outside a function's domain
// away from the arithmetic. Functions of one figure share ofOne, and the rounding families share
// helpers that take a direction. The table at the end ties the sheet names to the functions.
Val sum(Call &c) { return aggregate(c, Aggregate::Sum); }

// The mode is 0 for ROUND, 1 for ROUNDUP and −1 for ROUNDDOWN. A missing second argument leaves d
// at 0, which lets TRUNC use roundDown as it is.
Val rounding(Call &c, int mode)
{
    double x, d = 0;
    if (!c.number(0, x) || (c.size() > 1 && !c.number(1, d)))
        return c.fail();
    // The clamp has to come before the cast, since converting a double outside the range of int is
    // undefined. The limit of 400 lies beyond the decimal exponents a double can have, about −324
    // to 308.
    return {CellValue::fromNumber(roundTo(x, int(std::clamp(std::trunc(d), -400.0, 400.0)), mode))};
}

Val round(Call &c) { return rounding(c, 0); }
Val roundUp(Call &c) { return rounding(c, 1); }
Val roundDown(Call &c) { return rounding(c, -1); }

// A function of one figure; `domain` says which figures it takes.
template <class F, class D>
Val ofOne(Call &c, F f, D domain, const char *outside = "#NUM!")
{
    double x;
    if (!c.number(0, x))
        return c.fail();
    // Tested before f runs, so a figure outside the domain gets the error chosen by the caller.
    if (!domain(x))
        return {err(outside)};
    // A figure inside the domain can still overflow: EXP(1000) becomes infinite here and is
    // answered with #NUM!.
    const double r = f(x);
    if (!std::isfinite(r))
        return {err("#NUM!")};
    return {CellValue::fromNumber(r)};
}

constexpr auto anyFigure = [](double) { return true; };
// Leaves out 0 as well, where a logarithm would be minus infinity.
constexpr auto positive = [](double x) { return x > 0; };

Val integerPart(Call &c) { return ofOne(c, approxFloor, anyFigure); }
Val absolute(Call &c)
{
    return ofOne(c, [](double x) { return std::fabs(x); }, anyFigure);
}

Val mod(Call &c)
{
    double x, y;
    if (!c.number(0, x) || !c.number(1, y))
        return c.fail();
    if (y == 0)
        return {err("#DIV/0!")};
    // For MOD(-7,3) the quotient is about −2.33 and its floor −3, so r = −7 + 9 = 2.
    double r = approxAdd(x, -approxFloor(x / y) * y);
    // What is left has the divisor's sign and is smaller than it.
    if ((r < 0) != (y < 0) && r != 0)
        r = approxAdd(r, y);
    // A remainder as large as the divisor means that the quotient just missed a whole number
    // through floating-point error; it counts as divided evenly.
    if (approxEqual(r, y))
        r = 0;
    return {CellValue::fromNumber(r)};
}

Val sumIf(Call &c) { return conditionalOne(c, Reduce::Sum); }
// SUMIFS takes the cells to sum first and SUMIF takes them last, so the two can't share one
// reading of the arguments.
Val sumIfs(Call &c) { return conditionalMany(c, Reduce::Sum); }

// Arrays of the same size multiplied cell by cell and summed; what is not
// a figure in them counts as 0. Operators in the arguments work cell by
// cell: SUMPRODUCT((A1:A9="x")*B1:B9).
Val sumProduct(Call &c)
{
    if (c.size() == 0)
        return {err("#VALUE!")};
    int rows = 1, cols = 1;
    std::vector<double> products;
    for (size_t k = 0; k < c.size(); ++k) {
        const Val &arg = c[k];
        if (arg.lastSheet)
            return {err("#VALUE!")};
        const int r = arg.array ? arg.arrayRows : arg.isRange ? arg.range.rows() : 1;
        const int cl = arg.array ? arg.arrayCols : arg.isRange ? arg.range.cols() : 1;
        // The first argument sets the shape for the rest. Products start at 1 so that multiplying
        // by its cells leaves them unchanged.
        if (k == 0) {
            rows = r;
            cols = cl;
            products.assign(size_t(rows) * cols, 1.0);
        } else if (r != rows || cl != cols) {
            // A single value is not stretched over a range: three cells beside the figure 2 give
            // #VALUE!.
            return {err("#VALUE!")};
        }
        if (arg.array) {
            for (size_t at = 0; at < products.size(); ++at) {
                const CellValue &v = (*arg.array)[at];
                if (v.type == CellValue::Error)
                    return {v};
                // Logicals count as 0 too, so a bare comparison such as A1:A9="x" has to pass
                // through an operator to become figures.
                products[at] *= v.type == CellValue::Number ? v.number : 0;
            }
            continue;
        }
        if (!arg.isRange) {
            if (arg.v.type == CellValue::Error)
                return {arg.v};
            // The shape check has already passed, so there is exactly one product, at index 0.
            products[0] *= arg.v.type == CellValue::Number ? arg.v.number : 0;
            continue;
        }
        // Blank cells are 0: a product through them is 0 whatever the rest.
        std::vector<char> seen(products.size(), 0);
        // The lambda can't return from sumProduct itself, so it leaves the error here for the
        // check after the walk.
        CellValue failed;
        Call::forEachStored(arg.sheet, arg.range, [&](int row, int col) {
            const CellValue v = c.cell(arg.sheet, row, col);
            if (v.type == CellValue::Error) {
                failed = v;
                return false;
            }
            // Row by row, like the arrays: in B2:C4 the cell C3 has index 1 * 2 + 1 = 3.
            const size_t at = size_t(row - arg.range.first.row) * cols + size_t(col - arg.range.first.col);
            seen[at] = 1;
            products[at] *= v.type == CellValue::Number ? v.number : 0;
            return true;
        });
        if (failed.type == CellValue::Error)
            return {failed};
        for (size_t at = 0; at < products.size(); ++at)
            if (!seen[at])
                products[at] = 0;
    }
    double total = 0;
    for (double p : products)
        total = approxAdd(total, p);
    return {CellValue::fromNumber(total)};
}

Val product(Call &c)
{
    std::vector<double> xs;
    if (!c.figures(xs, Figures::Plain))
        return c.fail();
    // Without this, no figures at all would give the starting value 1.
    if (xs.empty())
        return {CellValue::fromNumber(0)};
    double p = 1;
    for (double x : xs)
        p *= x;
    return {CellValue::fromNumber(p)};
}

Val power(Call &c)
{
    double x, y;
    if (!c.number(0, x) || !c.number(1, y))
        return c.fail();
    // Must precede std::pow, which gives 1 for 0 to the power 0.
    if (x == 0 && y == 0)
        return {err("#NUM!")};
    // Also ahead of std::pow, whose infinite result would come out as #NUM!.
    if (x == 0 && y < 0)
        return {err("#DIV/0!")};
    const double r = std::pow(x, y);
    // Catches overflow and also a negative base with a fractional exponent, such as POWER(-8,0.5),
    // which is not a number.
    if (!std::isfinite(r))
        return {err("#NUM!")};
    return {CellValue::fromNumber(r)};
}

Val squareRoot(Call &c)
{
    return ofOne(c, [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; });
}
Val sign(Call &c)
{
    // Each comparison counts as 0 or 1: −3 gives 0 − 1 = −1, and 0 gives 0.
    return ofOne(c, [](double x) { return double((x > 0) - (x < 0)); }, anyFigure);
}
Val naturalLog(Call &c) { return ofOne(c, [](double x) { return std::log(x); }, positive); }
Val log10(Call &c) { return ofOne(c, [](double x) { return std::log10(x); }, positive); }
Val exponential(Call &c) { return ofOne(c, [](double x) { return std::exp(x); }, anyFigure); }

Val logarithm(Call &c)
{
    double x, base = 10;
    if (!c.number(0, x) || (c.given(1) && !c.number(1, base)))
        return c.fail();
    if (x <= 0 || base <= 0)
        return {err("#NUM!")};
    // The logarithm of 1 is 0, and it would be the divisor below.
    if (base == 1)
        return {err("#DIV/0!")};
    return {CellValue::fromNumber(std::log(x) / std::log(base))};
}

Val pi(Call &) { return {CellValue::fromNumber(M_PI)}; }

// Away from zero to the next even (or odd) whole figure.
Val evenOrOdd(Call &c, bool even)
{
    return ofOne(
        c,
        [even](double x) {
            // The size is rounded and the sign put back at the end, so both signs move away from
            // zero. EVEN(-2.5) goes 2.5, 3, 4 and ends as −4; ODD(0) goes from 0 to 1.
            const double a = std::fabs(x);
            double r = std::ceil(shown(a));
            if (even ? std::fmod(r, 2) != 0 : std::fmod(r, 2) == 0)
                r += 1;
            return x < 0 ? -r : r;
        },
        anyFigure);
}
Val even(Call &c) { return evenOrOdd(c, true); }
Val odd(Call &c) { return evenOrOdd(c, false); }

Val quotient(Call &c)
{
    double x, y;
    if (!c.number(0, x) || !c.number(1, y))
        return c.fail();
    if (y == 0)
        return {err("#DIV/0!")};
    // Cuts toward zero, while MOD works from the floor: QUOTIENT(-7,2) is −3 but MOD(-7,2) is 1,
    // so the two don't add back up to −7 when the signs differ.
    return {CellValue::fromNumber(std::trunc(shown(x / y)))};
}

Val mRound(Call &c)
{
    double x, m;
    if (!c.number(0, x) || !c.number(1, m))
        return c.fail();
    // Comes before the sign test, which would take 0 with a negative multiple for differing signs.
    if (m == 0 || x == 0)
        return {CellValue::fromNumber(0)};
    if ((x < 0) != (m < 0))
        return {err("#NUM!")};
    // std::round takes halves away from zero: MROUND(7.5,5) has the quotient 1.5, which becomes 2
    // and gives 10.
    return {CellValue::fromNumber(std::round(shown(x / m)) * m)};
}

// The multiple of `step` next to x: up (toward +∞) or down (toward −∞).
double toMultiple(double x, double step, bool up)
{
    // The direction applies to the quotient, so a negative step turns it round: for −7 and −2 the
    // quotient 3.5 goes up to 4, and the result goes down to −8.
    const double q = shown(x / step);
    return (up ? std::ceil(q) : std::floor(q)) * step;
}

Val ceiling(Call &c)
{
    double x, s;
    if (!c.number(0, x) || !c.number(1, s))
        return c.fail();
    if (x == 0 || s == 0)
        return {CellValue::fromNumber(0)};
    if (x > 0 && s < 0)
        return {err("#NUM!")};
    // A negative figure with a negative step goes away from zero.
    return {CellValue::fromNumber(toMultiple(x, s, true))};
}

Val floorFunction(Call &c)
{
    double x, s;
    if (!c.number(0, x) || !c.number(1, s))
        return c.fail();
    if (x == 0)
        return {CellValue::fromNumber(0)};
    // Reached only when x is not 0, so FLOOR(0,0) is 0. CEILING differs here and gives 0 for a
    // zero step.
    if (s == 0)
        return {err("#DIV/0!")};
    if (x > 0 && s < 0)
        return {err("#NUM!")};
    return {CellValue::fromNumber(toMultiple(x, s, false))};
}

// CEILING.MATH and FLOOR.MATH: the step's sign is ignored; a mode other
// than 0 takes negative figures the other way (away from zero for
// CEILING.MATH, toward it for FLOOR.MATH).
Val mathRounding(Call &c, bool up)
{
    double x, s = 1, mode = 0;
    if (!c.number(0, x) || (c.given(1) && !c.number(1, s)) || (c.given(2) && !c.number(2, mode)))
        return c.fail();
    s = std::fabs(s);
    if (s == 0 || x == 0)
        return {CellValue::fromNumber(0)};
    // The mode matters only below zero: CEILING.MATH(-5.5,2) has the quotient −2.75 and gives −4,
    // while with mode 1 it goes down to −3 and gives −6.
    const bool direction = x < 0 && mode != 0 ? !up : up;
    return {CellValue::fromNumber(toMultiple(x, s, direction))};
}
Val ceilingMath(Call &c) { return mathRounding(c, true); }
Val floorMath(Call &c) { return mathRounding(c, false); }

const FunctionDef kFunctions[] = {
    {"ABS", absolute},
    {"CEILING", ceiling},
    {"CEILING.MATH", ceilingMath},
    {"EVEN", even},
    {"EXP", exponential},
    {"FLOOR", floorFunction},
    {"FLOOR.MATH", floorMath},
    {"INT", integerPart},
    {"LN", naturalLog},
    {"LOG", logarithm},
    {"LOG10", log10},
    {"MOD", mod},
    {"MROUND", mRound},
    {"ODD", odd},
    {"PI", pi},
    {"POWER", power},
    {"PRODUCT", product, "a"},
    {"QUOTIENT", quotient},
    {"ROUND", round},
    {"ROUNDDOWN", roundDown},
    {"ROUNDUP", roundUp},
    {"SIGN", sign},
    {"SQRT", squareRoot},
    {"SUM", sum, "a"},
    {"SUMIF", sumIf, "ava"},
    {"SUMIFS", sumIfs, "a+av"},
    {"SUMPRODUCT", sumProduct, "a"},
    {"TRUNC", roundDown},
};

} // namespace

// A span holds just a pointer and a length; it stays valid because kFunctions lives as long as the
// program, and it takes in new rows by itself.
const std::span<const FunctionDef> kMathFunctions = kFunctions;

} // namespace ad::office
