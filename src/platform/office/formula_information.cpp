// Conditions, logicals and what a value is (IF, AND, ISERROR, …).
#include "platform/office/formula_args.h"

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

// Texts and blanks in references are passed over; typed as arguments only
// TRUE and FALSE are logicals. No logical at all is #VALUE!.
Val allOrAny(Call &c, bool all)
{
    bool acc = all, any = false;
    auto take = [&](bool b) {
        acc = all ? acc && b : acc || b;
        any = true;
    };
    for (const auto &arg : c.a) {
        if (!arg.isRange) {
            bool b;
            if (arg.v.type == CellValue::Empty)
                continue;
            if (!toLogical(arg.v, b, c.error))
                return {c.error};
            take(b);
            continue;
        }
        for (Worksheet *ws : c.sheetsOf(arg)) {
            CellValue firstError;
            Call::forEachStored(ws, arg.range, [&](int r, int col) {
                const CellValue v = c.cell(ws, r, col);
                if (v.type == CellValue::Error && firstError.type != CellValue::Error)
                    firstError = v;
                else if (v.type == CellValue::Number || v.type == CellValue::Boolean)
                    take(v.number != 0);
                return firstError.type != CellValue::Error;
            });
            if (firstError.type == CellValue::Error)
                return {firstError};
        }
    }
    if (!any)
        return {err("#VALUE!")};
    return {CellValue::fromBool(acc)};
}

Val andFunction(Call &c) { return allOrAny(c, true); }
Val orFunction(Call &c) { return allOrAny(c, false); }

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

const FunctionDef kFunctions[] = {
    {"AND", andFunction}, {"IF", ifFunction},      {"IFERROR", ifError}, {"ISBLANK", isBlank}, {"ISERROR", isError},
    {"ISNUMBER", isNumber}, {"ISTEXT", isText}, {"NOT", notFunction},  {"OR", orFunction},
};

} // namespace

const std::span<const FunctionDef> kInformationFunctions = kFunctions;

} // namespace ad::office
