// Conditions, logicals and what a value is (IF, AND, ISERROR, …).
#include "platform/office/formula_args.h"

#include <cmath>

namespace ad::office {

namespace {

Val ifFunction(Call &c)
{
    if (c.size() == 0)
        return {err("#VALUE!")};
    bool b;
    if (!toLogical(c.scalar(0), b, c.error))
        return {c.error};
    // A branch that is a reference stays one: SUM(IF(…,A1:A3)).
    if (b)
        return c.size() > 1 ? c[1] : Val{CellValue::fromBool(true)};
    return c.size() > 2 ? c[2] : Val{CellValue::fromBool(false)};
}

Val ifError(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {c.scalar(1)};
    return {v};
}

enum class Combine { All, Any, Odd };

// AND, OR and XOR. Texts and blanks in references are passed over; typed
// as arguments only TRUE and FALSE are logicals. No logical at all is #VALUE!.
Val logicals(Call &c, Combine how)
{
    int held = 0, seen = 0;
    auto take = [&](bool b) {
        held += b;
        ++seen;
    };
    for (const auto &arg : c.a) {
        if (!arg.isRange && !arg.array) {
            bool b;
            if (arg.v.type == CellValue::Empty)
                continue;
            if (!toLogical(arg.v, b, c.error))
                return {c.error};
            take(b);
            continue;
        }
        CellValue firstError;
        c.forEachValue(arg, [&](const CellValue &v) {
            if (v.type == CellValue::Error)
                firstError = v;
            else if (v.type == CellValue::Number || v.type == CellValue::Boolean)
                take(v.number != 0);
            return firstError.type != CellValue::Error;
        });
        if (firstError.type == CellValue::Error)
            return {firstError};
    }
    if (seen == 0)
        return {err("#VALUE!")};
    switch (how) {
    case Combine::All: return {CellValue::fromBool(held == seen)};
    case Combine::Any: return {CellValue::fromBool(held > 0)};
    case Combine::Odd: return {CellValue::fromBool(held % 2 == 1)};
    }
    return {err("#VALUE!")};
}

Val andFunction(Call &c) { return logicals(c, Combine::All); }
Val orFunction(Call &c) { return logicals(c, Combine::Any); }

Val notFunction(Call &c)
{
    bool b;
    if (c.size() == 0 || !c.logical(0, b))
        return c.fail();
    return {CellValue::fromBool(!b)};
}

Val isKind(Call &c, CellValue::Type want) { return {CellValue::fromBool(c.scalar(0).type == want)}; }
Val isError(Call &c) { return isKind(c, CellValue::Error); }
Val isBlank(Call &c) { return isKind(c, CellValue::Empty); }
Val isNumber(Call &c) { return isKind(c, CellValue::Number); }
Val isText(Call &c) { return isKind(c, CellValue::Text); }

Val ifNa(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error && v.text == QLatin1String("#N/A"))
        return {c.scalar(1)};
    return {v};
}

// IFS(condition, value, …): the value of the first condition that holds.
Val ifs(Call &c)
{
    if (c.size() < 2 || c.size() % 2)
        return {err("#N/A")};
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        bool b;
        if (!c.logical(k, b))
            return c.fail();
        if (b)
            return c[k + 1];
    }
    return {err("#N/A")};
}

// SWITCH(value, match, result, …[, default]).
Val switchFunction(Call &c)
{
    if (c.size() < 3)
        return {err("#VALUE!")};
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {v};
    size_t k = 1;
    for (; k + 1 < c.size(); k += 2) {
        const CellValue m = c.scalar(k);
        if (m.type == CellValue::Error)
            return {m};
        if (m.type == v.type || m.type == CellValue::Empty || v.type == CellValue::Empty)
            if (Call::compare(v, m) == 0)
                return c[k + 1];
    }
    return k < c.size() ? c[k] : Val{err("#N/A")};
}

Val trueFunction(Call &) { return {CellValue::fromBool(true)}; }
Val falseFunction(Call &) { return {CellValue::fromBool(false)}; }
Val na(Call &) { return {err("#N/A")}; }

Val isErr(Call &c)
{
    const CellValue v = c.scalar(0);
    return {CellValue::fromBool(v.type == CellValue::Error && v.text != QLatin1String("#N/A"))};
}
Val isNa(Call &c)
{
    const CellValue v = c.scalar(0);
    return {CellValue::fromBool(v.type == CellValue::Error && v.text == QLatin1String("#N/A"))};
}
Val isLogical(Call &c) { return isKind(c, CellValue::Boolean); }
Val isNonText(Call &c) { return {CellValue::fromBool(c.scalar(0).type != CellValue::Text)}; }
Val isRef(Call &c) { return {CellValue::fromBool(c.size() > 0 && c[0].isRange)}; }

// ISEVEN and ISODD read their argument as a figure (a logical is #VALUE!).
Val isEvenOrOdd(Call &c, bool even)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Boolean)
        return {err("#VALUE!")};
    double x;
    if (!c.number(0, x))
        return c.fail();
    const bool isEven = std::fmod(std::trunc(x), 2) == 0;
    return {CellValue::fromBool(isEven == even)};
}
Val isEven(Call &c) { return isEvenOrOdd(c, true); }
Val isOdd(Call &c) { return isEvenOrOdd(c, false); }

// XOR: whether an odd number of the logicals hold.
Val xorFunction(Call &c) { return logicals(c, Combine::Odd); }

// A function of one value over its argument: a range gives its first
// cell; an array, or an array of references (OFFSET(D1,{1,3,5},0)), gives
// an array of the function of each element (of each reference's first cell).
Val firstOfEach(Call &c, CellValue (*one)(const CellValue &))
{
    if (c.size() == 0)
        return {err("#VALUE!")};
    const Val &arg = c[0];
    if (arg.areas) {
        std::vector<CellValue> out;
        out.reserve(arg.areas->size());
        for (const CellRange &r : *arg.areas)
            out.push_back(r.first.row == 0 ? err("#REF!") : one(c.cell(arg.sheet, r.first.row, r.first.col)));
        return arrayVal(arg.arrayRows, arg.arrayCols, std::move(out));
    }
    if (arg.array) {
        std::vector<CellValue> out;
        out.reserve(arg.array->size());
        for (const CellValue &v : *arg.array)
            out.push_back(one(v));
        return arrayVal(arg.arrayRows, arg.arrayCols, std::move(out));
    }
    if (arg.isRange)
        return {one(c.cell(arg.sheet, arg.range.first.row, arg.range.first.col))};
    return {one(arg.v)};
}

// N: a figure as itself, a logical as 1 or 0, an error as itself, any
// other value 0.
CellValue nOf(const CellValue &v)
{
    switch (v.type) {
    case CellValue::Number:
    case CellValue::Boolean: return CellValue::fromNumber(v.number);
    case CellValue::Error: return v;
    default: return CellValue::fromNumber(0);
    }
}
Val n(Call &c) { return firstOfEach(c, nOf); }

// T: a text as itself, an error as itself, any other value "".
CellValue tOf(const CellValue &v)
{
    if (v.type == CellValue::Text || v.type == CellValue::Error)
        return v;
    return CellValue::fromText(QString());
}
Val t(Call &c) { return firstOfEach(c, tOf); }

// TYPE: 1 figure (and blank), 2 text, 4 logical, 16 error, 64 an array or
// a range of several cells.
Val type(Call &c)
{
    if (c.size() && (c[0].array || c[0].areas || (c[0].isRange && (c[0].lastSheet || c[0].range.first != c[0].range.last))))
        return {CellValue::fromNumber(64)};
    switch (c.scalar(0).type) {
    case CellValue::Text: return {CellValue::fromNumber(2)};
    case CellValue::Boolean: return {CellValue::fromNumber(4)};
    case CellValue::Error: return {CellValue::fromNumber(16)};
    default: return {CellValue::fromNumber(1)};
    }
}

Val errorType(Call &c)
{
    const CellValue v = c.scalar(0);
    const int k = v.type == CellValue::Error ? int(errorCodes().indexOf(v.text)) : -1;
    if (k < 0)
        return {err("#N/A")};
    return {CellValue::fromNumber(k + 1)};
}

const FunctionDef kFunctions[] = {
    {"AND", andFunction, "a"},
    {"ERROR.TYPE", errorType},
    {"FALSE", falseFunction},
    {"IF", ifFunction},
    {"IFERROR", ifError},
    {"IFNA", ifNa},
    {"IFS", ifs},
    {"ISBLANK", isBlank},
    {"ISERR", isErr},
    {"ISERROR", isError},
    {"ISEVEN", isEven},
    {"ISLOGICAL", isLogical},
    {"ISNA", isNa},
    {"ISNONTEXT", isNonText},
    {"ISNUMBER", isNumber},
    {"ISODD", isOdd},
    {"ISREF", isRef, "r"},
    {"ISTEXT", isText},
    {"N", n, "a"},
    {"NA", na},
    {"NOT", notFunction},
    {"OR", orFunction, "a"},
    {"SWITCH", switchFunction},
    {"T", t, "a"},
    {"TRUE", trueFunction},
    {"TYPE", type, "a"},
    {"XOR", xorFunction, "a"},
};

} // namespace

const std::span<const FunctionDef> kInformationFunctions = kFunctions;

} // namespace ad::office
