// Arrays in formulas: array constants, the elements of ranges and arrays
// that operators and functions work through, and functions of single
// values computed element by element over arrays.
#include "platform/office/formula_parser.h"

#include <algorithm>
#include <cmath>

namespace ad::office {

// Brings ranges, arrays and written constants into one row-by-row form, and computes functions of
// single values once for each element. For a call, the function's parameter letters decide which
// arguments stay whole; the others that count as arrays are split into elements, fed one position
// at a time to a second Call, and the results are gathered into a new array. The parser's `arrays`
// counter is the shared switch: while it is above 0, a range of several cells counts as an array
// too. An array's values must number rows × cols, which is not checked here.
Val arrayVal(int rows, int cols, std::vector<CellValue> values)
{
    Val out;
    out.arrayRows = rows;
    out.arrayCols = cols;
    out.v = values.empty() ? CellValue() : values.front();
    out.array = std::make_shared<const std::vector<CellValue>>(std::move(values));
    return out;
}

// With "v+ar", argument 0 is v, 1 is a, 2 is r and 3 is a again; with "va" every argument from 1
// on is a. A "+" needs at least one letter after it, since their count is the divisor.
Param paramKind(const FunctionDef &def, size_t k)
{
    const char *spec = def.params ? def.params : "v";
    const size_t n = strlen(spec);
    const char *plus = strchr(spec, '+');
    char letter;
    if (plus) {
        const size_t head = size_t(plus - spec), cycle = n - head - 1;
        letter = k < head ? spec[k] : spec[head + 1 + (k - head) % cycle];
    } else {
        letter = spec[std::min(k, n - 1)];
    }
    return letter == 'a' ? Param::Array : letter == 'r' ? Param::AsIs : Param::Value;
}

bool Call::arrayContext() const
{
    return p.arrays > 0;
}

// An array counts wherever it stands, even with one element. A range of a single cell on one sheet
// does not, so it is still read as a plain value.
bool FormulaParser::isArray(const Val &v) const
{
    return v.array || (arrays > 0 && v.isRange && (v.lastSheet || v.range.first != v.range.last));
}

Elements FormulaParser::elementsOf(const Val &v)
{
    Elements e;
    if (v.array) {
        e.rows = v.arrayRows;
        e.cols = v.arrayCols;
        e.values = v.array;
    } else if (v.isRange && v.lastSheet) {
        // A range through several sheets has no single grid of rows and columns to work through.
        e.one = err("#VALUE!");
    } else if (v.isRange && v.range.first != v.range.last) {
        e.rows = v.range.rows();
        e.cols = v.range.cols();
        // The grid has a slot for each cell of the range, and those not stored stay blank. In
        // B2:C3, C2 goes to slot 0 * 2 + 1 = 1 and B3 to slot 1 * 2 + 0 = 2.
        auto values = std::make_shared<std::vector<CellValue>>(size_t(e.rows) * size_t(e.cols));
        // Only stored cells are looked up: a whole column costs what it holds.
        Call::forEachStored(v.sheet, v.range, [&](int r, int c) {
            (*values)[size_t(r - v.range.first.row) * size_t(e.cols) + size_t(c - v.range.first.col)] =
                eng.cellValue(v.sheet, r, c);
            return true;
        });
        e.values = std::move(values);
    } else {
        e.one = scalar(v);
    }
    return e;
}

// Stricter than scalar: a range of several cells is #VALUE! here, not the cell in the formula's
// row or column, because one element of a result has room for one value only.
CellValue FormulaParser::single(const Val &v)
{
    if (v.array)
        return v.array->size() == 1 ? v.array->front() : err("#VALUE!");
    if (v.isRange && (v.lastSheet || v.range.first != v.range.last))
        return err("#VALUE!");
    return scalar(v);
}

// Gives nullopt, without having called the function, when no argument has to be split.
std::optional<Val> FormulaParser::lifted(const FunctionDef &def, Call &c)
{
    std::vector<std::pair<size_t, Elements>> over;
    int rows = 0, cols = 0;
    for (size_t k = 0; k < c.a.size(); ++k) {
        const Val &arg = c.a[k];
        const Param kind = paramKind(def, k);
        if (kind == Param::Array || !isArray(arg))
            continue;
        // A function that takes a reference there takes a range as it is,
        // and can make nothing of an array.
        if (kind == Param::AsIs) {
            if (arg.isMany())
                return Val{err("#VALUE!")};
            continue;
        }
        over.emplace_back(k, elementsOf(arg));
        // The result is as large as the largest extents: a 3×1 argument with a 1×2 one gives 3×2,
        // so six calls.
        rows = std::max(rows, over.back().second.rows);
        cols = std::max(cols, over.back().second.cols);
    }
    if (over.empty())
        return std::nullopt;
    std::vector<CellValue> values;
    values.reserve(size_t(rows) * size_t(cols));
    // A copy, so that `c` keeps its arguments; those not split stay in it unchanged for each
    // element.
    Call each(*this, c.a);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            for (const auto &[k, e] : over)
                each.a[k] = Val{e.at(r, col)};
            // fail() returns whatever error is held, so one left by the previous element could
            // show up in this one.
            each.error = CellValue();
            values.push_back(single(def.fn(each)));
        }
    return arrayVal(rows, cols, std::move(values));
}

// {1,2;3,4}: figures (with a sign), texts, TRUE, FALSE and error codes;
// "," between the values of a row, ";" between rows, every row as long.
Val FormulaParser::arrayConstant()
{
    // Entered with i on the "{"; on success i ends just past the "}".
    ++i; // {
    std::vector<CellValue> values;
    int cols = 0, rowLength = 0, rows = 1;
    auto bad = [&] {
        // The rest of the constant is skipped, so that the formula reads on.
        while (i < f.size() && f[i] != '}')
            ++i;
        if (i < f.size())
            ++i;
        return Val{err("#VALUE!")};
    };
    for (;;) {
        skipWs();
        CellValue v;
        const QChar ch = peek();
        if (ch == '"') {
            QString s;
            ++i;
            for (; i < f.size(); ++i) {
                // A doubled quote stands for one: "a""b" reads as a"b.
                if (f[i] == '"') {
                    if (i + 1 < f.size() && f[i + 1] == '"') {
                        s += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                s += f[i];
            }
            if (i >= f.size())
                return bad();
            ++i;
            v = CellValue::fromText(s);
        } else if (ch == '#') {
            const QString code = errorLiteral(i);
            if (code.isEmpty())
                return bad();
            i += int(code.size());
            v = CellValue::error(code);
        } else if (take(QStringLiteral("TRUE"))) {
            v = CellValue::fromBool(true);
        } else if (take(QStringLiteral("FALSE"))) {
            v = CellValue::fromBool(false);
        } else {
            const int s = i;
            if (peek() == '-' || peek() == '+')
                ++i;
            while (i < f.size() && (f[i].isDigit() || f[i] == '.'))
                ++i;
            if (i < f.size() && (f[i] == 'E' || f[i] == 'e')) {
                ++i;
                if (i < f.size() && (f[i] == '+' || f[i] == '-'))
                    ++i;
                while (i < f.size() && f[i].isDigit())
                    ++i;
            }
            bool ok = false;
            const double d = f.mid(s, i - s).toDouble(&ok);
            if (!ok || !std::isfinite(d))
                return bad();
            v = CellValue::fromNumber(d);
        }
        values.push_back(v);
        ++rowLength;
        skipWs();
        const QChar sep = peek();
        ++i;
        if (sep == ',')
            continue;
        if (sep != ';' && sep != '}')
            return bad();
        // The first row fixes the width: in {1,2;3} it is 2, and the second row, with one value,
        // makes the constant #VALUE!.
        if (rows == 1)
            cols = rowLength;
        else if (rowLength != cols)
            return bad();
        if (sep == '}')
            break;
        ++rows;
        rowLength = 0;
    }
    return arrayVal(rows, cols, std::move(values));
}

} // namespace ad::office
