#pragma once
// What the formula functions share: a formula's values (a single value or
// a reference), the conversions between figures, texts and logicals as a
// spreadsheet makes them, and the call through which a function reads its
// arguments. Which kinds an argument may hold, and how a kind is read
// typed as an argument or met in a reference, is decided here only.

#include "platform/office/formula_engine.h"

#include <QRegularExpression>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ad::office {

struct FormulaParser;

// A value in a formula: a single value, or a reference to a range (of one
// sheet, or through several sheets).
struct Val {
    CellValue v;
    Worksheet *sheet = nullptr;
    Worksheet *lastSheet = nullptr; // set for a range through several sheets
    CellRange range{};
    bool isRange = false;
    // An array: a constant {1,2;3,4}, or what an operator or a function
    // made of ranges where a function takes arrays
    // (SUMPRODUCT((A1:A9="x")*B1:B9)). Its values row by row; `v` holds
    // the first.
    std::shared_ptr<const std::vector<CellValue>> array;
    int arrayRows = 0, arrayCols = 0;
    // An array of references on `sheet` (OFFSET with arrays of offsets),
    // one range for each element, row by row; a range of row 0 is an
    // element OFFSET could not make (#REF!). N and T read it; to every
    // other function it is the #VALUE! that `v` holds.
    std::shared_ptr<const std::vector<CellRange>> areas;
    Val() = default;
    Val(const CellValue &value) : v(value) {}
    bool isMany() const { return array && array->size() > 1; }
};

// An array of rows × cols values, row by row.
Val arrayVal(int rows, int cols, std::vector<CellValue> values);

Val rangeVal(Worksheet *ws, CellRange range);

CellValue err(const char *code);

// Spreadsheets compare figures and floor them on the digits a user sees:
// results within the last bits of 15 significant digits are one figure
// (0.1+0.2 is 0.3, 4.35*100 is 435).
bool approxEqual(double a, double b);
// A sum whose terms cancel but for their last bits is nought.
double approxAdd(double a, double b);
// The figure with 15 significant digits, as shown.
double shown(double x);
inline double approxFloor(double x) { return std::floor(shown(x)); }
// Rounds half away from zero on the decimal digits a user sees (2.675 → 2.68).
double roundTo(double x, int digits, int mode /*0 round, 1 up, -1 down*/);

// A figure as a formula turns it into text: the General format.
QString numberText(double x);
QString textOf(const CellValue &v);

// Excel's serial of a day (1900 system): serial 1 is 1900-01-01 and 60 the
// 29 February 1900 that the system counts. Months beyond 1–12 and days
// beyond the month carry over.
std::optional<double> serialOfDay(qint64 year, qint64 month, qint64 day);
struct Ymd {
    int year, month, day;
};
// The day of a serial; serial 0 is "1900-01-00" as Excel has it.
std::optional<Ymd> dayOfSerial(double serial);
int daysInMonth(int year, int month);
// A date or time typed as text: 2024-03-15, 2024/3/15, 2024年3月15日, with
// or without a time after it, or a time alone (12:30, 12:30:15).
std::optional<double> dateTimeText(const QString &text, bool dateOnly = false);
// A text a formula reads as a figure, as a spreadsheet does: "12", " 1,234.5 ",
// "-1E3", "50%", "(100)", "1 1/4", a date or a time. Words such as "TRUE"
// are no figure.
std::optional<double> textNumber(const QString &text);

// A value typed as an argument read as a figure: blanks are 0, logicals 1
// and 0, texts that read as figures those figures; other texts #VALUE!.
bool toNumber(const CellValue &v, double &out, CellValue &error);
// A condition as IF, AND, OR and NOT take it: a figure, a logical, or the
// words TRUE and FALSE; other texts are #VALUE!.
bool toLogical(const CellValue &v, bool &out, CellValue &error);

// A text with the wildcards * and ?, ~ before either (or before ~) taking
// it as itself, as a pattern matching whole texts whatever their case.
QRegularExpression wildcardPattern(const QString &t);

// How a function takes the values of its arguments as figures.
enum class Figures {
    // Typed as arguments: figures, logicals, texts that read as figures
    // (other texts #VALUE!). In references: figures only.
    Plain,
    // As Plain, but in references logicals count as 1 and 0 and texts as
    // 0 (MAXA, AVERAGEA).
    All,
    // Figures only, typed or referenced; other kinds are passed over.
    Only,
};

// A function's arguments, evaluated, and the ways of reading them.
class Call {
public:
    Call(FormulaParser &parser, std::vector<Val> args) : p(parser), a(std::move(args)) {}

    size_t size() const { return a.size(); }
    const Val &operator[](size_t k) const { return a[k]; }
    // Whether argument k is there and not left empty ("ROUND(1,)").
    bool given(size_t k) const
    {
        return k < a.size() && (a[k].isRange || a[k].array || a[k].v.type != CellValue::Empty);
    }
    // Whether the function is called where ranges are taken as arrays
    // (within SUMPRODUCT's arguments, an array formula).
    bool arrayContext() const;

    // The single value of argument k (blank when absent): a range gives
    // the cell in the formula's row or column.
    CellValue scalar(size_t k);
    CellValue scalar(const Val &v);
    // Argument k as a figure, a whole figure (truncated), a text or a
    // logical; on failure `error` holds the error to give.
    bool number(size_t k, double &out);
    bool integer(size_t k, double &out);
    bool text(size_t k, QString &out);
    bool logical(size_t k, bool &out);
    // The error met, or #VALUE!.
    Val fail() const;
    CellValue error;

    // Every figure of arguments [from, to) in order, read as `rule` says;
    // false with `error` set at the first error met (or a text typed as an
    // argument that is no figure).
    bool figures(std::vector<double> &out, Figures rule, size_t from = 0, size_t to = size_t(-1));

    // The value of a cell, computed first if it holds a formula.
    CellValue cell(Worksheet *ws, int row, int col);
    FormulaEngine::RangeSummary summary(Worksheet *ws, const CellRange &range);
    // The sheets a range runs through: one, or several for "表1:表3!A1".
    std::vector<Worksheet *> sheetsOf(const Val &v) const;
    // Calls visit(value) for the values of a range's stored cells or of an
    // array, row by row, until it returns false; false when it did. Blank
    // cells of a range are passed over.
    template <class Visit>
    bool forEachValue(const Val &arg, Visit visit)
    {
        if (arg.array) {
            for (const CellValue &v : *arg.array)
                if (!visit(v))
                    return false;
            return true;
        }
        bool ok = true;
        for (Worksheet *ws : sheetsOf(arg)) {
            forEachStored(ws, arg.range, [&](int r, int col) { return ok = visit(cell(ws, r, col)); });
            if (!ok)
                return false;
        }
        return true;
    }
    // Calls visit(row, col) for the stored cells of a range, row by row,
    // until it returns false.
    template <class Visit>
    static void forEachStored(Worksheet *ws, const CellRange &range, Visit visit)
    {
        const auto &rows = ws->rows();
        for (auto it = rows.lower_bound(range.first.row); it != rows.end() && it->first <= range.last.row; ++it)
            for (auto c = it->second.cells.lower_bound(range.first.col);
                 c != it->second.cells.end() && c->first <= range.last.col; ++c)
                if (!visit(it->first, c->first))
                    return;
    }
    // The cell the formula stands in.
    CellPos at() const;
    // The reference a text names, read as in a formula of this cell.
    Val reference(const QString &text, bool r1c1);
    // Orders values as comparisons do: figures before texts before
    // logicals; a blank is 0, "" or FALSE to whatever it meets.
    static int compare(const CellValue &x, const CellValue &y);

    FormulaParser &p;
    std::vector<Val> a;
};

// SUM, AVERAGE, MIN, MAX and COUNT: figures, logicals and texts that read
// as figures typed as arguments count, other texts and errors there are
// #VALUE! or the error (COUNT passes over them); in references only figures
// count and the first error ends them (COUNT counts on).
enum class Aggregate { Sum, Average, Min, Max, Count };
Val aggregate(Call &c, Aggregate kind);

using FormulaFunction = Val (*)(Call &);
struct FunctionDef {
    const char *name;
    FormulaFunction fn;
    // What each parameter takes, a letter each, the last repeated (or,
    // after a "+", the letters after it in turn):
    //   v  a single value: over an array (or, where ranges are arrays, a
    //      range of several cells) the function is computed element by
    //      element and gives an array; the default for every parameter;
    //   a  an array or a range, taken whole; operators and functions in
    //      the argument work element by element over ranges;
    //   r  a reference or a value, taken as it is (OFFSET's base,
    //      INDIRECT's text): an array there is #VALUE!.
    const char *params = nullptr;
};

enum class Param { Value, Array, AsIs };
Param paramKind(const FunctionDef &def, size_t k);

// The families of functions; formula_functions.cpp joins them into the
// one table the parser looks names up in.
extern const std::span<const FunctionDef> kMathFunctions;
extern const std::span<const FunctionDef> kStatisticsFunctions;
extern const std::span<const FunctionDef> kLookupFunctions;
extern const std::span<const FunctionDef> kTextFunctions;
extern const std::span<const FunctionDef> kDateFunctions;
extern const std::span<const FunctionDef> kFinancialFunctions;
extern const std::span<const FunctionDef> kInformationFunctions;

// The function of a name (upper case), or null when none is computed.
const FunctionDef *findFunction(const QString &name);

} // namespace ad::office
