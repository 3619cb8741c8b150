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

// The cells of a one-row or one-column range, or a single value, read as
// they are asked for. Past the last stored row every cell of a column is
// blank: a whole column costs no more than what it holds.
class Line {
public:
    Line(Call &c, const Val &v) : m_call(c), m_val(v)
    {
        if (!v.isRange) {
            m_size = 1;
            return;
        }
        if (v.lastSheet || (v.range.rows() > 1 && v.range.cols() > 1))
            return;
        m_ok = true;
        const CellRange &r = v.range;
        if (r.cols() > 1) {
            m_size = r.cols();
            return;
        }
        const auto &rows = v.sheet->rows();
        const auto after = rows.upper_bound(r.last.row);
        const int last = after == rows.begin() ? r.first.row - 1 : std::min(std::prev(after)->first, r.last.row);
        m_size = std::max(0, last - r.first.row + 1);
        m_full = r.rows();
    }
    // Whether the value is a single value or a row or column.
    bool ok() const { return m_ok || !m_val.isRange; }
    int size() const { return m_size; }
    CellValue at(int k) const
    {
        if (!m_val.isRange)
            return m_val.v;
        const CellPos &o = m_val.range.first;
        const bool down = m_val.range.cols() == 1;
        if (k >= (down ? m_full : m_val.range.cols()))
            return err("#N/A");
        return m_call.cell(m_val.sheet, down ? o.row + k : o.row, down ? o.col : o.col + k);
    }

private:
    Call &m_call;
    Val m_val;
    bool m_ok = false;
    int m_size = 0, m_full = 1;
};

// Where a value stands in keys: exactly (texts with wildcards), or in
// sorted keys the last not above it (ascending) or not below it
// (descending). Keys of another kind are passed over. -1 when nowhere.
int position(const Line &keys, const CellValue &want, int how)
{
    if (want.type == CellValue::Empty)
        return -1;
    const QRegularExpression pattern =
        how == 0 && want.type == CellValue::Text ? wildcardPattern(want.text) : QRegularExpression();
    int found = -1;
    for (int k = 0; k < keys.size(); ++k) {
        const CellValue key = keys.at(k);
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

// VLOOKUP and HLOOKUP: the key in the first column (or row) of a table,
// and the cell `index` columns (rows) along; approximate unless the fourth
// argument is FALSE or 0.
Val tableLookup(Call &c, bool vertical)
{
    if (c.size() < 3 || !c[1].isRange || c[1].lastSheet)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double index;
    if (!c.integer(2, index))
        return c.fail();
    const CellRange &t = c[1].range;
    if (index < 1)
        return {err("#VALUE!")};
    if (index > (vertical ? t.cols() : t.rows()))
        return {err("#REF!")};
    bool approximate = true;
    if (c.size() > 3 && !c.logical(3, approximate))
        return c.fail();
    const CellRange keys{t.first, vertical ? CellPos{t.last.row, t.first.col} : CellPos{t.first.row, t.last.col}};
    const int k = position(Line(c, rangeVal(c[1].sheet, keys)), want, approximate ? 1 : 0);
    if (k < 0)
        return {err("#N/A")};
    const int along = int(index) - 1;
    return {c.cell(c[1].sheet, t.first.row + (vertical ? k : along), t.first.col + (vertical ? along : k))};
}

Val vLookup(Call &c) { return tableLookup(c, true); }
Val hLookup(Call &c) { return tableLookup(c, false); }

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
    const Line keys(c, c[1]);
    if (!keys.ok())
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
    const Line keys(c, keysFrom), results(c, resultsFrom);
    if (!keys.ok() || !results.ok())
        return {err("#N/A")};
    const int k = position(keys, want, 1);
    if (k < 0)
        return {err("#N/A")};
    // A result range shorter than the keys goes on past its end.
    if (resultsFrom.isRange && k >= results.size()) {
        const CellRange &r = resultsFrom.range;
        const bool down = r.cols() == 1;
        return {c.cell(resultsFrom.sheet, down ? r.first.row + k : r.first.row, down ? r.first.col : r.first.col + k)};
    }
    return {results.at(k)};
}

const FunctionDef kFunctions[] = {
    {"CHOOSE", choose}, {"COLUMN", column},   {"COLUMNS", columns}, {"HLOOKUP", hLookup}, {"INDEX", index},
    {"INDIRECT", indirect}, {"LOOKUP", lookup}, {"MATCH", match},   {"OFFSET", offset},   {"ROW", row},
    {"ROWS", rows},     {"VLOOKUP", vLookup},
};

} // namespace

const std::span<const FunctionDef> kLookupFunctions = kFunctions;

} // namespace ad::office