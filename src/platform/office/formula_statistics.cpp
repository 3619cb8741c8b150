// Counts, averages, extremes and the other statistics of a set of figures.
#include "platform/office/formula_criteria.h"

namespace ad::office {

namespace {

Val average(Call &c) { return aggregate(c, Aggregate::Average); }
Val minimum(Call &c) { return aggregate(c, Aggregate::Min); }
Val maximum(Call &c) { return aggregate(c, Aggregate::Max); }
Val count(Call &c) { return aggregate(c, Aggregate::Count); }

Val countA(Call &c)
{
    int n = 0;
    for (const auto &arg : c.a) {
        if (!arg.isRange) {
            n += arg.v.type != CellValue::Empty;
            continue;
        }
        for (Worksheet *ws : c.sheetsOf(arg))
            n += c.summary(ws, arg.range).nonEmpty;
    }
    return {CellValue::fromNumber(n)};
}

Val countIf(Call &c) { return sumOrCountIf(c, true); }

const FunctionDef kFunctions[] = {
    {"AVERAGE", average}, {"COUNT", count}, {"COUNTA", countA}, {"COUNTIF", countIf},
    {"MAX", maximum},     {"MIN", minimum},
};

} // namespace

const std::span<const FunctionDef> kStatisticsFunctions = kFunctions;

} // namespace ad::office
