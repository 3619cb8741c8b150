// Sums, rounding and the arithmetic functions.
#include "platform/office/formula_criteria.h"

#include <cmath>

namespace ad::office {

namespace {

Val sum(Call &c) { return aggregate(c, Aggregate::Sum); }

Val rounding(Call &c, int mode)
{
    double x, d = 0;
    if (!c.number(0, x) || (c.size() > 1 && !c.number(1, d)))
        return c.fail();
    return {CellValue::fromNumber(roundTo(x, int(std::clamp(std::trunc(d), -400.0, 400.0)), mode))};
}

Val round(Call &c) { return rounding(c, 0); }
Val roundUp(Call &c) { return rounding(c, 1); }
Val roundDown(Call &c) { return rounding(c, -1); }

Val integerPart(Call &c)
{
    double x;
    if (!c.number(0, x))
        return c.fail();
    return {CellValue::fromNumber(approxFloor(x))};
}

Val absolute(Call &c)
{
    double x;
    if (!c.number(0, x))
        return c.fail();
    return {CellValue::fromNumber(std::fabs(x))};
}

Val mod(Call &c)
{
    double x, y;
    if (!c.number(0, x) || !c.number(1, y))
        return c.fail();
    if (y == 0)
        return {err("#DIV/0!")};
    double r = approxAdd(x, -approxFloor(x / y) * y);
    // What is left has the divisor's sign and is smaller than it.
    if ((r < 0) != (y < 0) && r != 0)
        r = approxAdd(r, y);
    if (approxEqual(r, y))
        r = 0;
    return {CellValue::fromNumber(r)};
}

Val sumIf(Call &c) { return sumOrCountIf(c, false); }

const FunctionDef kFunctions[] = {
    {"ABS", absolute},    {"INT", integerPart},     {"MOD", mod},   {"ROUND", round}, {"ROUNDDOWN", roundDown},
    {"ROUNDUP", roundUp}, {"SUM", sum},             {"SUMIF", sumIf}, {"TRUNC", roundDown},
};

} // namespace

const std::span<const FunctionDef> kMathFunctions = kFunctions;

} // namespace ad::office
