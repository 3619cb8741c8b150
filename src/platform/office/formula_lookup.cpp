// Looking values up in tables, and references made by formulas.
#include "platform/office/formula_args.h"

namespace ad::office {

namespace {

Val indirect(Call &c)
{
    const CellValue t = c.scalar(0);
    if (t.type == CellValue::Error)
        return {t};
    bool a1 = true;
    if (c.size() > 1 && !c.logical(1, a1))
        return c.fail();
    return c.reference(t.toString().trimmed(), !a1);
}

Val offset(Call &c)
{
    if (c.size() < 3 || !c[0].isRange || c[0].lastSheet)
        return {err("#VALUE!")};
    const CellRange &base = c[0].range;
    double rows, cols, height = base.rows(), width = base.cols();
    if (!c.integer(1, rows) || !c.integer(2, cols))
        return c.fail();
    if (c.size() > 3 && c[3].v.type != CellValue::Empty && !c.integer(3, height))
        return c.fail();
    if (c.size() > 4 && c[4].v.type != CellValue::Empty && !c.integer(4, width))
        return c.fail();
    const double r1 = base.first.row + rows, c1 = base.first.col + cols;
    const double r2 = r1 + height - 1, c2 = c1 + width - 1;
    if (height < 1 || width < 1 || r1 < 1 || c1 < 1 || r2 > kMaxRows || c2 > kMaxColumns)
        return {err("#REF!")};
    return rangeVal(c[0].sheet, {{int(r1), int(c1)}, {int(r2), int(c2)}});
}

Val vLookup(Call &c)
{
    if (c.size() < 3 || !c[1].isRange || c[1].lastSheet)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double col;
    if (!c.integer(2, col))
        return c.fail();
    const CellRange &t = c[1].range;
    if (col < 1)
        return {err("#VALUE!")};
    if (col > t.cols())
        return {err("#REF!")};
    bool exact = false;
    if (c.size() > 3) {
        bool approximate;
        if (!toLogical(c.scalar(3), approximate, c.error))
            return {c.error};
        exact = !approximate;
    }
    // An exact text looks up with the wildcards * and ? (~ takes them as themselves).
    const QRegularExpression pattern =
        exact && want.type == CellValue::Text ? wildcardPattern(want.text) : QRegularExpression();
    // Stored cells of the first column, in order.
    int found = 0;
    Worksheet *ws = c[1].sheet;
    const auto &rows = ws->rows();
    for (auto it = rows.lower_bound(t.first.row); it != rows.end() && it->first <= t.last.row; ++it) {
        const CellValue key = c.cell(ws, it->first, t.first.col);
        if (key.type != want.type)
            continue;
        if (exact) {
            const bool same =
                want.type == CellValue::Text ? pattern.match(key.text).hasMatch() : Call::compare(key, want) == 0;
            if (same) {
                found = it->first;
                break;
            }
            continue;
        }
        // Sorted keys: the last one not above the value.
        if (Call::compare(key, want) > 0)
            break;
        found = it->first;
    }
    if (found == 0)
        return {err("#N/A")};
    return {c.cell(ws, found, t.first.col + int(col) - 1)};
}

const FunctionDef kFunctions[] = {{"INDIRECT", indirect}, {"OFFSET", offset}, {"VLOOKUP", vLookup}};

} // namespace

const std::span<const FunctionDef> kLookupFunctions = kFunctions;

} // namespace ad::office
