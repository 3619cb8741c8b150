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

// OFFSET's range from a base, or none when it would leave the sheet.
std::optional<CellRange> offsetRange(const CellRange &base, double rows, double cols, double height, double width)
{
    const double r1 = base.first.row + rows, c1 = base.first.col + cols;
    const double r2 = r1 + height - 1, c2 = c1 + width - 1;
    if (height < 1 || width < 1 || r1 < 1 || c1 < 1 || r2 > kMaxRows || c2 > kMaxColumns)
        return std::nullopt;
    return CellRange{{int(r1), int(c1)}, {int(r2), int(c2)}};
}

// OFFSET with arrays of offsets or sizes (OFFSET(D1,{1,3,5},0)): an array
// of references, one for each element.
Val offsetAreas(Call &c)
{
    int rows = 1, cols = 1;
    for (size_t k = 1; k < c.size(); ++k)
        if (c[k].array) {
            rows = std::max(rows, c[k].arrayRows);
            cols = std::max(cols, c[k].arrayCols);
        }
    const CellRange &base = c[0].range;
    // Element (r, col) of argument k as a whole figure; a single row or
    // column stretches over the other way.
    auto at = [&](size_t k, int r, int col, double fallback, double &out) {
        if (k >= c.size() || !c.given(k)) {
            out = fallback;
            return true;
        }
        CellValue v = c[k].v;
        if (c[k].array) {
            const int rr = c[k].arrayRows == 1 ? 0 : r, cc = c[k].arrayCols == 1 ? 0 : col;
            if (rr >= c[k].arrayRows || cc >= c[k].arrayCols)
                return false;
            v = (*c[k].array)[size_t(rr) * size_t(c[k].arrayCols) + size_t(cc)];
        } else if (c[k].isRange) {
            v = c.scalar(k);
        }
        CellValue error;
        if (!toNumber(v, out, error))
            return false;
        out = std::trunc(out);
        return true;
    };
    auto areas = std::make_shared<std::vector<CellRange>>();
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            double dr, dc, h, w;
            std::optional<CellRange> one;
            if (at(1, r, col, 0, dr) && at(2, r, col, 0, dc) && at(3, r, col, base.rows(), h)
                && at(4, r, col, base.cols(), w))
                one = offsetRange(base, dr, dc, h, w);
            areas->push_back(one.value_or(CellRange{}));
        }
    Val out{err("#VALUE!")};
    out.sheet = c[0].sheet;
    out.areas = std::move(areas);
    out.arrayRows = rows;
    out.arrayCols = cols;
    return out;
}

Val offset(Call &c)
{
    if (c.size() < 3 || !c[0].isRange || c[0].lastSheet)
        return {err("#VALUE!")};
    for (size_t k = 1; k < c.size(); ++k)
        if (c[k].isMany())
            return offsetAreas(c);
    const CellRange &base = c[0].range;
    double rows, cols, height = base.rows(), width = base.cols();
    if (!c.integer(1, rows) || !c.integer(2, cols))
        return c.fail();
    if (c.size() > 3 && c[3].v.type != CellValue::Empty && !c.integer(3, height))
        return c.fail();
    if (c.size() > 4 && c[4].v.type != CellValue::Empty && !c.integer(4, width))
        return c.fail();
    const auto range = offsetRange(base, rows, cols, height, width);
    if (!range)
        return {err("#REF!")};
    return rangeVal(c[0].sheet, *range);
}

// The cells of a one-row or one-column range, or a single value, read as
// they are asked for. Past the last stored row every cell of a column is
// blank: a whole column costs no more than what it holds.
class Line {
public:
    Line(Call &c, const Val &v) : m_call(c), m_val(v)
    {
        if (v.array) {
            m_ok = v.arrayRows == 1 || v.arrayCols == 1;
            m_size = m_full = int(v.array->size());
            return;
        }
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
    bool ok() const { return m_ok || (!m_val.isRange && !m_val.array); }
    int size() const { return m_size; }
    CellValue at(int k) const
    {
        if (m_val.array)
            return k < m_full ? (*m_val.array)[size_t(k)] : err("#N/A");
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
    if (c.size() < 3 || !(c[1].isRange || c[1].array) || c[1].lastSheet)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double index;
    if (!c.integer(2, index))
        return c.fail();
    const Val &table = c[1];
    const int rows = table.array ? table.arrayRows : table.range.rows();
    const int cols = table.array ? table.arrayCols : table.range.cols();
    if (index < 1)
        return {err("#VALUE!")};
    if (index > (vertical ? cols : rows))
        return {err("#REF!")};
    bool approximate = true;
    if (c.size() > 3 && !c.logical(3, approximate))
        return c.fail();
    if (table.array) {
        std::vector<CellValue> keys;
        for (int k = 0; k < (vertical ? rows : cols); ++k)
            keys.push_back((*table.array)[size_t(vertical ? k * cols : k)]);
        const int n = int(keys.size());
        const int k = position(Line(c, arrayVal(1, n, std::move(keys))), want, approximate ? 1 : 0);
        if (k < 0)
            return {err("#N/A")};
        const int along = int(index) - 1;
        return {(*table.array)[size_t(vertical ? k * cols + along : along * cols + k)]};
    }
    const CellRange &t = table.range;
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
    if (from.array) {
        int rows = from.arrayRows, cols = from.arrayCols;
        if (c.size() == 2 && (rows == 1 || cols == 1)) {
            // One number along a row or a column of values.
            if (rows == 1)
                std::swap(row, col);
            else
                col = 0;
        }
        if (row < 0 || col < 0)
            return {err("#VALUE!")};
        if (row > rows || col > cols)
            return {err("#REF!")};
        std::vector<CellValue> out;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k)
                if ((row == 0 || r == row - 1) && (col == 0 || k == col - 1))
                    out.push_back((*from.array)[size_t(r) * size_t(cols) + size_t(k)]);
        if (out.size() == 1)
            return {out.front()};
        return arrayVal(row > 0 ? 1 : rows, col > 0 ? 1 : cols, std::move(out));
    }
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
    // Where ranges are arrays, every row (column) of the range has its number.
    const CellRange &r = c[0].range;
    if (c.arrayContext() && (row ? r.rows() : r.cols()) > 1) {
        std::vector<CellValue> numbers;
        for (int k = row ? r.first.row : r.first.col; k <= (row ? r.last.row : r.last.col); ++k)
            numbers.push_back(CellValue::fromNumber(k));
        const int n = int(numbers.size());
        return arrayVal(row ? n : 1, row ? 1 : n, std::move(numbers));
    }
    return {CellValue::fromNumber(row ? c[0].range.first.row : c[0].range.first.col)};
}
Val row(Call &c) { return rowOrColumn(c, true); }
Val column(Call &c) { return rowOrColumn(c, false); }

Val rowsOrColumns(Call &c, bool rows)
{
    if (c.size() != 1)
        return {err("#VALUE!")};
    if (c[0].array)
        return {CellValue::fromNumber(rows ? c[0].arrayRows : c[0].arrayCols)};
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
    if (!c.given(2) && keysFrom.array && keysFrom.arrayRows > 1 && keysFrom.arrayCols > 1) {
        const int rows = keysFrom.arrayRows, cols = keysFrom.arrayCols;
        const bool across = cols > rows;
        std::vector<CellValue> k, r;
        for (int n = 0; n < (across ? cols : rows); ++n) {
            const int first = across ? n : n * cols, last = across ? (rows - 1) * cols + n : n * cols + cols - 1;
            k.push_back((*keysFrom.array)[size_t(first)]);
            r.push_back((*keysFrom.array)[size_t(last)]);
        }
        const int n = int(k.size());
        keysFrom = arrayVal(1, n, std::move(k));
        resultsFrom = arrayVal(1, n, std::move(r));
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

// XLOOKUP(value, keys, results, [if not found], [match 0], [search 1]):
// match 0 exact, −1 exact or the next smaller, 1 exact or the next larger,
// 2 wildcards; search 1 first to last, −1 last to first, 2 and −2 sorted
// keys (ascending, descending), read as first to last and last to first.
Val xLookup(Call &c)
{
    if (c.size() < 3)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(0);
    if (want.type == CellValue::Error)
        return {want};
    double how = 0, search = 1;
    if ((c.given(4) && !c.integer(4, how)) || (c.given(5) && !c.integer(5, search)))
        return c.fail();
    if ((how != 0 && how != -1 && how != 1 && how != 2) || (search != 1 && search != -1 && search != 2 && search != -2))
        return {err("#VALUE!")};
    const Line keys(c, c[1]);
    if (!keys.ok())
        return {err("#VALUE!")};
    // The results run along the keys: as many rows (or columns) as they.
    const Val &results = c[2];
    const bool down = c[1].array ? c[1].arrayCols == 1 : c[1].isRange && c[1].range.cols() == 1;
    const int along = results.array ? (down ? results.arrayRows : results.arrayCols)
                      : results.isRange ? (down ? results.range.rows() : results.range.cols())
                                        : 1;
    const int length = c[1].array ? int(c[1].array->size()) : c[1].isRange ? (down ? c[1].range.rows() : c[1].range.cols()) : 1;
    if (along != length)
        return {err("#VALUE!")};
    const QRegularExpression pattern =
        how == 2 && want.type == CellValue::Text ? wildcardPattern(want.text) : QRegularExpression();
    int found = -1;
    const bool backwards = search < 0;
    for (int n = 0; n < keys.size(); ++n) {
        const int k = backwards ? keys.size() - 1 - n : n;
        const CellValue key = keys.at(k);
        if (key.type != want.type)
            continue;
        if (how == 2 && want.type == CellValue::Text) {
            if (pattern.match(key.text).hasMatch()) {
                found = k;
                break;
            }
            continue;
        }
        const int cmp = Call::compare(key, want);
        if (cmp == 0) {
            found = k;
            break;
        }
        // The nearest on the side asked for; of equals, the first met.
        if ((how == -1 && cmp < 0) || (how == 1 && cmp > 0)) {
            const int nearer = found < 0 ? 1 : Call::compare(key, keys.at(found)) * (how == -1 ? 1 : -1);
            if (nearer > 0)
                found = k;
        }
    }
    if (found < 0)
        return c.given(3) ? c[3] : Val{err("#N/A")};
    if (results.array) {
        const int rows = results.arrayRows, cols = results.arrayCols;
        std::vector<CellValue> out;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col)
                if ((down ? r : col) == found)
                    out.push_back((*results.array)[size_t(r) * size_t(cols) + size_t(col)]);
        if (out.size() == 1)
            return {out.front()};
        return arrayVal(down ? 1 : rows, down ? cols : 1, std::move(out));
    }
    if (!results.isRange)
        return results;
    // A reference to the row (column) of the results found.
    CellRange r = results.range;
    if (down)
        r.first.row = r.last.row = r.first.row + found;
    else
        r.first.col = r.last.col = r.first.col + found;
    return rangeVal(results.sheet, r);
}

const FunctionDef kFunctions[] = {
    {"CHOOSE", choose, "v+a"}, {"COLUMN", column, "r"},   {"COLUMNS", columns, "a"}, {"HLOOKUP", hLookup, "vavv"}, {"INDEX", index, "avv"},
    {"INDIRECT", indirect, "r"}, {"LOOKUP", lookup, "vaa"}, {"MATCH", match, "vav"},   {"OFFSET", offset, "ra"},   {"ROW", row, "r"},
    {"ROWS", rows, "a"},     {"VLOOKUP", vLookup, "vavv"}, {"XLOOKUP", xLookup, "vaavvv"},
};

} // namespace

const std::span<const FunctionDef> kLookupFunctions = kFunctions;

} // namespace ad::office