// Looking values up in tables, and references made by formulas.
#include "platform/office/formula_args.h"

#include <algorithm>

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

// The values of a one-row or one-column range (or a single value), blank
// cells included, in order.
bool vectorOf(Call &c, const Val &v, std::vector<CellValue> &out)
{
    if (!v.isRange) {
        out.push_back(v.v);
        return true;
    }
    if (v.lastSheet || (v.range.rows() > 1 && v.range.cols() > 1))
        return false;
    // Past the last stored cell every cell is blank: a whole column costs
    // no more than what it holds.
    const auto &rows = v.sheet->rows();
    CellRange r = v.range;
    if (r.cols() == 1) {
        const auto last = rows.upper_bound(r.last.row);
        r.last.row = last == rows.begin() ? r.first.row : std::clamp(std::prev(last)->first, r.first.row, r.last.row);
    }
    for (int row = r.first.row; row <= r.last.row; ++row)
        for (int col = r.first.col; col <= r.last.col; ++col)
            out.push_back(c.cell(v.sheet, row, col));
    return true;
}

// Where a value stands in keys: exactly (texts with wildcards), or in
// sorted keys the last not above it (ascending) or not below it
// (descending). Keys of another kind are passed over. -1 when nowhere.
int position(const std::vector<CellValue> &keys, const CellValue &want, int how)
{
    const QRegularExpression pattern =
        how == 0 && want.type == CellValue::Text ? wildcardPattern(want.text) : QRegularExpression();
    int found = -1;
    if (want.type == CellValue::Empty)
        return found;
    for (int k = 0; k < int(keys.size()); ++k) {
        const CellValue &key = keys[size_t(k)];
        if (key.type != want.type)
            continue;
        if (how == 0) {
            if (want.type == CellValue::Text ? pattern.match(key.text).hasMatch() : Call::compare(key, want) == 0)
                return k;
            continue;
        }
        const int cmp = Call::compare(key, want);
        if (how > 0 ? cmp > 0 : cmp < 0)
            break;
        found = k;
    }
    return found;
}

Val match(Call &c)
{
    if (c.size() < 2)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double how = 1;
    if (c.given(2) && !c.number(2, how))
        return c.fail();
    std::vector<CellValue> keys;
    if (!vectorOf(c, c[1], keys))
        return {err("#N/A")};
    const int k = position(keys, want, how > 0 ? 1 : how < 0 ? -1 : 0);
    if (k < 0)
        return {err("#N/A")};
    return {CellValue::fromNumber(k + 1)};
}

// INDEX(range, row[, column]): a cell, or with 0 a whole row or column, as
// a reference; a range of one row takes its one number as the column.
Val index(Call &c)
{
    if (c.size() < 2)
        return {err("#VALUE!")};
    double row = 0, col = 0;
    if ((c.given(1) && !c.integer(1, row)) || (c.given(2) && !c.integer(2, col)))
        return c.fail();
    const Val &from = c[0];
    if (!from.isRange) {
        if ((row == 0 || row == 1) && (col == 0 || col == 1))
            return {from.v};
        return {err("#REF!")};
    }
    if (from.lastSheet)
        return {err("#VALUE!")};
    const CellRange &r = from.range;
    if (c.size() == 2 && r.rows() == 1 && r.cols() > 1)
        std::swap(row, col);
    if (row < 0 || col < 0)
        return {err("#VALUE!")};
    if (row > r.rows() || col > r.cols())
        return {err("#REF!")};
    CellRange out = r;
    if (row > 0)
        out.first.row = out.last.row = r.first.row + int(row) - 1;
    if (col > 0)
        out.first.col = out.last.col = r.first.col + int(col) - 1;
    if (row == 0 && col == 0 && c.size() > 2 && r.rows() > 1 && r.cols() > 1)
        return {err("#VALUE!")};
    return rangeVal(from.sheet, out);
}

Val choose(Call &c)
{
    double k;
    if (!c.integer(0, k))
        return c.fail();
    if (k < 1 || k >= double(c.size()))
        return {err("#VALUE!")};
    return c[size_t(k)];
}

// The reference's first row or column; without one, the formula's own.
Val rowOrColumn(Call &c, bool row)
{
    if (c.size() == 0)
        return {CellValue::fromNumber(row ? c.at().row : c.at().col)};
    if (!c[0].isRange)
        return {c[0].v.type == CellValue::Error ? c[0].v : err("#VALUE!")};
    return {CellValue::fromNumber(row ? c[0].range.first.row : c[0].range.first.col)};
}
Val row(Call &c) { return rowOrColumn(c, true); }
Val column(Call &c) { return rowOrColumn(c, false); }

Val rowsOrColumns(Call &c, bool rows)
{
    if (c.size() != 1)
        return {err("#VALUE!")};
    if (!c[0].isRange)
        return {c[0].v.type == CellValue::Error ? c[0].v : CellValue::fromNumber(1)};
    return {CellValue::fromNumber(rows ? c[0].range.rows() : c[0].range.cols())};
}
Val rows(Call &c) { return rowsOrColumns(c, true); }
Val columns(Call &c) { return rowsOrColumns(c, false); }

// LOOKUP(value, keys[, results]): the last key not above the value in
// sorted keys; without results, a table wider than high is looked up in
// its first row and gives its last, else in its first column and gives its last.
Val lookup(Call &c)
{
    if (c.size() < 2)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    Val keysFrom = c[1], resultsFrom = c.given(2) ? c[2] : c[1];
    if (!c.given(2) && keysFrom.isRange && keysFrom.range.rows() > 1 && keysFrom.range.cols() > 1) {
        const bool across = keysFrom.range.cols() > keysFrom.range.rows();
        CellRange k = keysFrom.range, r = keysFrom.range;
        if (across) {
            k.last.row = k.first.row;
            r.first.row = r.last.row;
        } else {
            k.last.col = k.first.col;
            r.first.col = r.last.col;
        }
        keysFrom = rangeVal(keysFrom.sheet, k);
        resultsFrom = rangeVal(resultsFrom.sheet, r);
    }
    std::vector<CellValue> keys, results;
    if (!vectorOf(c, keysFrom, keys) || !vectorOf(c, resultsFrom, results))
        return {err("#N/A")};
    const int k = position(keys, want, 1);
    if (k < 0)
        return {err("#N/A")};
    if (k >= int(results.size())) {
        // A result range shorter than the keys goes on past its end.
        if (!resultsFrom.isRange)
            return {err("#N/A")};
        const CellRange &r = resultsFrom.range;
        const bool down = r.cols() == 1;
        return {c.cell(resultsFrom.sheet, down ? r.first.row + k : r.first.row, down ? r.first.col : r.first.col + k)};
    }
    return {results[size_t(k)]};
}

Val hLookup(Call &c)
{
    if (c.size() < 3 || !c[1].isRange || c[1].lastSheet)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double row;
    if (!c.integer(2, row))
        return c.fail();
    const CellRange &t = c[1].range;
    if (row < 1)
        return {err("#VALUE!")};
    if (row > t.rows())
        return {err("#REF!")};
    bool approximate = true;
    if (c.given(3) && !c.logical(3, approximate))
        return c.fail();
    std::vector<CellValue> keys;
    vectorOf(c, rangeVal(c[1].sheet, {t.first, {t.first.row, t.last.col}}), keys);
    const int k = position(keys, want, approximate ? 1 : 0);
    if (k < 0)
        return {err("#N/A")};
    return {c.cell(c[1].sheet, t.first.row + int(row) - 1, t.first.col + k)};
}

const FunctionDef kFunctions[] = {
    {"CHOOSE", choose}, {"COLUMN", column},   {"COLUMNS", columns}, {"HLOOKUP", hLookup}, {"INDEX", index},
    {"INDIRECT", indirect}, {"LOOKUP", lookup}, {"MATCH", match},   {"OFFSET", offset},   {"ROW", row},
    {"ROWS", rows},     {"VLOOKUP", vLookup},
};

} // namespace

const std::span<const FunctionDef> kLookupFunctions = kFunctions;

} // namespace ad::office
