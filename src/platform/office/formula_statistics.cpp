// Counts, averages, extremes and the other statistics of a set of figures.
#include "platform/office/formula_criteria.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ad::office {

namespace {

Val average(Call &c) { return aggregate(c, Aggregate::Average); }
Val minimum(Call &c) { return aggregate(c, Aggregate::Min); }
Val maximum(Call &c) { return aggregate(c, Aggregate::Max); }
Val count(Call &c) { return aggregate(c, Aggregate::Count); }

// Counts whatever is not empty, errors and empty texts included. An argument may be an array, a
// single value or a range, and each is counted in its own way.
Val countA(Call &c)
{
    int n = 0;
    for (const auto &arg : c.a) {
        if (arg.array) {
            // The comma expression adds to n and then returns true, which keeps the walk going.
            c.forEachValue(arg, [&](const CellValue &v) { return n += v.type != CellValue::Empty, true; });
            continue;
        }
        if (!arg.isRange) {
            n += arg.v.type != CellValue::Empty;
            continue;
        }
        // A reference through several sheets adds up the counts of each.
        for (Worksheet *ws : c.sheetsOf(arg))
            n += c.summary(ws, arg.range).nonEmpty;
    }
    return {CellValue::fromNumber(n)};
}

Val countIf(Call &c) { return conditionalOne(c, Reduce::Count); }

Val averageIf(Call &c) { return conditionalOne(c, Reduce::Average); }
Val averageIfs(Call &c) { return conditionalMany(c, Reduce::Average); }
Val countIfs(Call &c) { return conditionalMany(c, Reduce::Count); }
Val maxIfs(Call &c) { return conditionalMany(c, Reduce::Max); }
Val minIfs(Call &c) { return conditionalMany(c, Reduce::Min); }

// Blank cells, and texts that are empty, of a range.
Val countBlank(Call &c)
{
    // Takes exactly one range on one sheet.
    if (c.size() != 1 || !c[0].isRange || c[0].lastSheet)
        return {err("#VALUE!")};
    const CellRange &r = c[0].range;
    qint64 stored = 0, blank = 0;
    // Visits only stored cells, so a whole column costs no more than what it holds. Cells that
    // were never stored are counted from the area below.
    Call::forEachStored(c[0].sheet, r, [&](int row, int col) {
        const CellValue v = c.cell(c[0].sheet, row, col);
        ++stored;
        // A formula that gives "" is stored and yet counts as blank.
        blank += v.type == CellValue::Empty || (v.type == CellValue::Text && v.text.isEmpty());
        return true;
    });
    // Cells never stored plus stored ones that are blank: of 10 cells with 4 stored, one of them
    // "", 10 − 4 + 1 = 7 are blank. The area is computed in 64 bits because whole rows and columns
    // make it large.
    return {CellValue::fromNumber(double(qint64(r.rows()) * r.cols() - stored + blank))};
}

// Divides by the number of figures, so the caller must rule out an empty set first.
double mean(const std::vector<double> &xs)
{
    double s = 0;
    for (double x : xs)
        s += x;
    return s / double(xs.size());
}

// The sum of squared deviations from the mean, taken in two passes so
// that large figures close together keep their digits.
double squaredDeviations(const std::vector<double> &xs)
{
    // For 2, 4, 6 the mean is 4 and the sum is 4 + 0 + 4 = 8.
    const double m = mean(xs);
    double s = 0;
    for (double x : xs)
        s += (x - m) * (x - m);
    return s;
}

// What the statistics of figures give; kinds of the figures are the
// caller's (the arguments' rule, or SUBTOTAL's cells).
enum class Statistic { Average, Count, CountA, Max, Min, Product, Stdev, StdevP, Sum, Var, VarP, Median };

// Works on figures already chosen; what an empty set gives differs from case to case and is
// settled here for all callers.
CellValue statistic(Statistic s, const std::vector<double> &xs)
{
    const double n = double(xs.size());
    switch (s) {
    case Statistic::Average:
        return xs.empty() ? err("#DIV/0!") : CellValue::fromNumber(mean(xs));
    case Statistic::Count:
    // Both are the number of entries. They differ only in what the caller has put into xs.
    case Statistic::CountA: return CellValue::fromNumber(n);
    case Statistic::Max: return CellValue::fromNumber(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
    case Statistic::Min: return CellValue::fromNumber(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
    case Statistic::Product: {
        // Without figures the product is 0, not the 1 the loop starts from.
        if (xs.empty())
            return CellValue::fromNumber(0);
        double p = 1;
        for (double x : xs)
            p *= x;
        return CellValue::fromNumber(p);
    }
    case Statistic::Sum: {
        double t = 0;
        for (double x : xs)
            t = approxAdd(t, x);
        return CellValue::fromNumber(t);
    }
    case Statistic::Stdev:
    case Statistic::Var:
        // The sample forms divide by n − 1 and so need two figures: 2, 4, 6 give a variance of 8 /
        // 2 = 4.
        if (xs.size() < 2)
            return err("#DIV/0!");
        return CellValue::fromNumber(s == Statistic::Var ? squaredDeviations(xs) / (n - 1)
                                                         : std::sqrt(squaredDeviations(xs) / (n - 1)));
    case Statistic::StdevP:
    case Statistic::VarP:
        // The population forms divide by n, so one figure is enough and gives 0; 2, 4, 6 give 8 /
        // 3.
        if (xs.empty())
            return err("#DIV/0!");
        return CellValue::fromNumber(s == Statistic::VarP ? squaredDeviations(xs) / n
                                                          : std::sqrt(squaredDeviations(xs) / n));
    case Statistic::Median: {
        if (xs.empty())
            return err("#NUM!");
        // Sorted in a copy, since the caller's figures are const.
        std::vector<double> v = xs;
        std::sort(v.begin(), v.end());
        const size_t h = v.size() / 2;
        // An even count takes the middle of the two central figures: 1, 2, 10, 20 give (2 + 10) /
        // 2 = 6.
        return CellValue::fromNumber(v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2);
    }
    }
    return err("#VALUE!");
}

// Collects the figures of all arguments under the given rule and takes one statistic of them. When
// collecting fails, the call's own failure is the result and nothing is computed.
Val ofFigures(Call &c, Statistic s, Figures rule = Figures::Plain)
{
    std::vector<double> xs;
    if (!c.figures(xs, rule))
        return c.fail();
    return {statistic(s, xs)};
}

Val median(Call &c) { return ofFigures(c, Statistic::Median); }
Val stdev(Call &c) { return ofFigures(c, Statistic::Stdev); }
Val stdevP(Call &c) { return ofFigures(c, Statistic::StdevP); }
Val var(Call &c) { return ofFigures(c, Statistic::Var); }
Val varP(Call &c) { return ofFigures(c, Statistic::VarP); }
// The three A forms use the same statistics as their plain namesakes; only the rule for collecting
// figures differs.
Val maxA(Call &c) { return ofFigures(c, Statistic::Max, Figures::All); }
Val minA(Call &c) { return ofFigures(c, Statistic::Min, Figures::All); }
Val averageA(Call &c) { return ofFigures(c, Statistic::Average, Figures::All); }

// LARGE and SMALL: the k-th figure from the top or the bottom.
CellValue kthOf(std::vector<double> xs, double k, bool largest)
{
    // A fraction in k is cut off, not rounded.
    k = std::trunc(shown(k));
    // This also covers an empty set, as each k from 1 on is then too large, and it keeps the
    // iterator below within the figures.
    if (k < 1 || k > double(xs.size()))
        return err("#NUM!");
    const auto at = xs.begin() + qsizetype(k) - 1;
    // Puts only the k-th figure in its sorted place, which is cheaper than a full sort: for 5, 9,
    // 7 and k = 2 the largest-first order has 7 there. xs is a copy, so the caller's order is not
    // disturbed.
    if (largest)
        std::nth_element(xs.begin(), at, xs.end(), std::greater<double>());
    else
        std::nth_element(xs.begin(), at, xs.end());
    return CellValue::fromNumber(*at);
}

// The figures of the first of two arguments and the second as a figure k
// (LARGE, SMALL, PERCENTILE).
bool figuresAndK(Call &c, std::vector<double> &xs, double &k)
{
    // The bounds 0, 1 take the first argument alone. The tests stop at the first failure, so xs
    // and k may be used only after true.
    return c.size() == 2 && c.figures(xs, Figures::Plain, 0, 1) && c.number(1, k);
}

// k has no value until figuresAndK() has succeeded, so the failure must return before it is read.
Val kth(Call &c, bool largest)
{
    std::vector<double> xs;
    double k;
    if (!figuresAndK(c, xs, k))
        return c.fail();
    return {kthOf(std::move(xs), k, largest)};
}
Val large(Call &c) { return kth(c, true); }
Val small(Call &c) { return kth(c, false); }

// A figure's place among the figures of a range: 1 for the largest (or,
// with an order other than 0, the smallest); ties share the best place
// (RANK, RANK.EQ) or the average of the places they hold (RANK.AVG).
Val rankOf(Call &c, bool average)
{
    double x, order = 0;
    // An order that is left out stays 0, which ranks from the largest down.
    if (c.size() < 2 || !c.number(0, x) || (c.given(2) && !c.number(2, order)))
        return c.fail();
    if (!c[1].isRange)
        return {err("#VALUE!")};
    std::vector<double> xs;
    if (!c.figures(xs, Figures::Plain, 1, 2))
        return c.fail();
    int before = 0, ties = 0;
    for (double y : xs) {
        // Nearness is tested before order, so a figure that differs only by rounding is a tie and
        // does not push x down.
        if (approxEqual(x, y))
            ++ties;
        else if (order == 0 ? y > x : y < x)
            ++before;
    }
    // A figure that is not in the range has no rank.
    if (ties == 0)
        return {err("#N/A")};
    // For 7 among 9, 7, 7, 5 one figure is before it and two tie: the shared place is 1 + 1 = 2,
    // and the average of places 2 and 3 is 1 + 3 / 2 = 2.5.
    return {CellValue::fromNumber(average ? before + (ties + 1) / 2.0 : before + 1)};
}
Val rank(Call &c) { return rankOf(c, false); }
Val rankAvg(Call &c) { return rankOf(c, true); }

// PERCENTILE (.INC) and PERCENTILE.EXC: the figure at fraction k of the
// sorted figures, between neighbours in proportion. .INC takes k in
// [0, 1] over the n−1 gaps; .EXC takes the rank k·(n+1), which must fall
// within 1…n.
CellValue percentile(std::vector<double> xs, double k, bool exclusive)
{
    const double n = double(xs.size());
    if (xs.empty() || k < 0 || k > 1)
        return err("#NUM!");
    // The rank counts from 0, like the index. For 10, 20, 30, 40 and k = 0.25, the inclusive rank
    // is 0.25 · 3 = 0.75 and gives 17.5; the exclusive one is 0.25 · 5 − 1 = 0.25 and gives 12.5.
    double rank = exclusive ? k * (n + 1) - 1 : k * (n - 1);
    // A rank before the first or after the last figure is an error: with four figures k = 0.1
    // gives −0.5. The small margin keeps rounding from rejecting a k that falls exactly on the
    // last one.
    if (exclusive && (rank < 0 || rank > n - 1 + 1e-12))
        return err("#NUM!");
    // Brings a rank let through by that margin back to the last index.
    rank = std::min(std::max(rank, 0.0), n - 1);
    std::sort(xs.begin(), xs.end());
    const size_t low = size_t(std::floor(rank));
    const double part = rank - double(low);
    // The last figure has no neighbour above it, and a whole rank needs none.
    if (low + 1 >= xs.size() || part == 0)
        return CellValue::fromNumber(xs[low]);
    return CellValue::fromNumber(xs[low] + part * (xs[low + 1] - xs[low]));
}

Val percentileOf(Call &c, bool exclusive)
{
    std::vector<double> xs;
    double k;
    if (!figuresAndK(c, xs, k))
        return c.fail();
    return {percentile(std::move(xs), k, exclusive)};
}
Val percentileInc(Call &c) { return percentileOf(c, false); }
Val percentileExc(Call &c) { return percentileOf(c, true); }

// QUARTILE (.INC) takes quarters 0–4, QUARTILE.EXC 1–3.
Val quartileOf(Call &c, bool exclusive)
{
    std::vector<double> xs;
    double q;
    if (c.size() != 2 || !c.figures(xs, Figures::Plain, 0, 1) || !c.integer(1, q))
        return c.fail();
    // The exclusive form has no quarters 0 and 4, as these would lie outside the figures.
    if (exclusive ? (q < 1 || q > 3) : (q < 0 || q > 4))
        return {err("#NUM!")};
    // A quarter is a percentile: 3 becomes k = 0.75.
    return {percentile(std::move(xs), q / 4, exclusive)};
}
Val quartileInc(Call &c) { return quartileOf(c, false); }
Val quartileExc(Call &c) { return quartileOf(c, true); }

// The figure met most often; among as many, the one met first.
CellValue modeOf(const std::vector<double> &xs)
{
    double best = 0;
    // Starting from 1, only a figure that occurs at least twice can take the lead.
    int bestCount = 1;
    for (size_t i = 0; i < xs.size(); ++i) {
        int n = 0;
        // Counts from i onwards, so a figure's first occurrence has its full count and later ones
        // have less. With the strict comparison below, 3, 5, 5, 3 gives 3. The time grows with the
        // square of the number of figures.
        for (size_t j = i; j < xs.size(); ++j)
            n += xs[j] == xs[i];
        if (n > bestCount) {
            bestCount = n;
            best = xs[i];
        }
    }
    // Without a repeated figure there is no mode; an empty set ends here too.
    if (bestCount < 2)
        return err("#N/A");
    return CellValue::fromNumber(best);
}

Val mode(Call &c)
{
    std::vector<double> xs;
    if (!c.figures(xs, Figures::Only))
        return c.fail();
    return {modeOf(xs)};
}

// A row without an entry of its own is not hidden. Otherwise the row's "hidden" attribute decides,
// and only "1" and "true" count as set.
bool rowHidden(Worksheet *ws, int row)
{
    const auto &rows = ws->rows();
    const auto it = rows.find(row);
    if (it == rows.end())
        return false;
    for (const auto &[name, value] : it->second.attributes)
        if (name == QLatin1String("hidden"))
            return value == QLatin1String("1") || value == QLatin1String("true");
    return false;
}

// SUBTOTAL(kind, ranges…): 1–11 as AVERAGE, COUNT, COUNTA, MAX, MIN,
// PRODUCT, STDEV, STDEVP, SUM, VAR, VARP over the figures of the ranges;
// 101–111 the same without hidden rows. Cells that are SUBTOTALs
// themselves are left out, so that a grand total over subtotals counts
// each figure once.
Val subtotal(Call &c)
{
    // The order carries the meaning: kind k is entry k − 1, so 9 is the sum.
    static constexpr Statistic kinds[] = {Statistic::Average, Statistic::Count,  Statistic::CountA, Statistic::Max,
                                          Statistic::Min,     Statistic::Product, Statistic::Stdev,  Statistic::StdevP,
                                          Statistic::Sum,     Statistic::Var,     Statistic::VarP};
    double kind;
    if (c.size() < 2 || !c.integer(0, kind))
        return c.fail();
    const bool skipHidden = kind > 100;
    // 109 becomes 9 with hidden rows left out. Kinds between the two groups, such as 12 or 100,
    // keep their number and fail the check below.
    const int k = int(skipHidden ? kind - 100 : kind);
    if (k < 1 || k > 11)
        return {err("#VALUE!")};
    const Statistic s = kinds[k - 1];
    // Finds a call anywhere in a cell's formula, so "1+SUBTOTAL(9,A1:A3)" is left out as well.
    // Being static, the pattern is built only once.
    static const QRegularExpression nested(QStringLiteral("\\bSUBTOTAL\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    std::vector<double> xs;
    for (size_t a = 1; a < c.size(); ++a) {
        // Arrays and single values are not accepted, only references.
        if (!c[a].isRange)
            return {err("#VALUE!")};
        for (Worksheet *ws : c.sheetsOf(c[a])) {
            CellValue failed;
            Call::forEachStored(ws, c[a].range, [&](int row, int col) {
                // This and the test for hidden rows come before the value is read, so an error in
                // a cell that is left out cannot end the total. Returning true moves on to the
                // next cell.
                const Cell *cell = ws->cell(row, col);
                if (cell && !cell->formula.isEmpty() && nested.match(cell->formula).hasMatch())
                    return true;
                if (skipHidden && rowHidden(ws, row))
                    return true;
                const CellValue v = c.cell(ws, row, col);
                // COUNT passes over errors and COUNTA counts them; the rest end there.
                if (v.type == CellValue::Error && s != Statistic::Count && s != Statistic::CountA) {
                    // The callback can only stop the walk, so the error is kept in failed and
                    // returned once the walk is over.
                    failed = v;
                    return false;
                }
                // For COUNTA texts, logicals and errors are entered too. Their number does not
                // matter, since only the size of xs is used.
                if (v.type == CellValue::Number || (s == Statistic::CountA && v.type != CellValue::Empty))
                    xs.push_back(v.number);
                return true;
            });
            if (failed.type == CellValue::Error)
                return {failed};
        }
    }
    return {statistic(s, xs)};
}


// AGGREGATE(function, options, ranges…) for the functions 1–13, and
// AGGREGATE(function, options, array, k) for 14–19. The options leave out
// hidden rows (1), errors (2), or neither, and, below 4, the cells that are
// SUBTOTALs or AGGREGATEs themselves.
Val aggregateOf(Call &c)
{
    enum Kind { Of, Median, Mode, Large, Small, PercentileInc, QuartileInc, PercentileExc, QuartileExc };
    // Entry function − 1 describes each function. The statistic is read only for Of and Median; in
    // the other rows it merely fills the field.
    static constexpr struct {
        Kind kind;
        Statistic statistic;
    } functions[] = {
        {Of, Statistic::Average}, {Of, Statistic::Count},   {Of, Statistic::CountA}, {Of, Statistic::Max},
        {Of, Statistic::Min},     {Of, Statistic::Product}, {Of, Statistic::Stdev},  {Of, Statistic::StdevP},
        {Of, Statistic::Sum},     {Of, Statistic::Var},     {Of, Statistic::VarP},   {Median, Statistic::Median},
        {Mode, Statistic::Sum},   {Large, Statistic::Sum},  {Small, Statistic::Sum}, {PercentileInc, Statistic::Sum},
        {QuartileInc, Statistic::Sum}, {PercentileExc, Statistic::Sum}, {QuartileExc, Statistic::Sum},
    };
    double function, options = 0;
    // Options left out count as 0, which leaves out nested totals only.
    if (c.size() < 3 || !c.integer(0, function) || (c.given(1) && !c.integer(1, options)))
        return c.fail();
    if (function < 1 || function > 19 || options < 0 || options > 7)
        return {err("#VALUE!")};
    const auto &f = functions[int(function) - 1];
    const bool withK = function >= 14;
    // The functions from 14 on take one set of figures and k, so they need exactly four arguments.
    if (withK && c.size() != 4)
        return {err("#VALUE!")};
    const int bits = int(options);
    // Option 3 leaves out hidden rows, errors and nested totals; 5 is 4 + 1 and leaves out hidden
    // rows only; 4 leaves out nothing.
    const bool skipHidden = bits & 1, skipErrors = bits & 2, skipNested = bits < 4;
    const bool countAll = f.kind == Of && f.statistic == Statistic::CountA;
    static const QRegularExpression nested(QStringLiteral("\\b(SUBTOTAL|AGGREGATE)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    std::vector<double> xs;
    CellValue failed;
    // Takes one value; false when an error ends the function.
    auto take = [&](const CellValue &v) {
        if (v.type == CellValue::Error) {
            if (skipErrors)
                return true;
            failed = v;
            return false;
        }
        if (v.type == CellValue::Number || (countAll && v.type != CellValue::Empty))
            xs.push_back(v.number);
        return true;
    };
    // With k, only argument 2 holds figures, and argument 3 is read separately below. Otherwise
    // all arguments from 2 on are ranges.
    for (size_t a = 2; a < (withK ? 3 : c.size()); ++a) {
        const Val &arg = c[a];
        if (arg.isRange) {
            for (Worksheet *ws : c.sheetsOf(arg)) {
                Call::forEachStored(ws, arg.range, [&](int row, int col) {
                    const Cell *cell = ws->cell(row, col);
                    // Tested before the cell's value is read, so a nested total that is left out
                    // cannot end the function with its error.
                    if (skipNested && cell && !cell->formula.isEmpty() && nested.match(cell->formula).hasMatch())
                        return true;
                    if (skipHidden && rowHidden(ws, row))
                        return true;
                    return take(c.cell(ws, row, col));
                });
                if (failed.type == CellValue::Error)
                    return {failed};
            }
        } else if (!withK) {
            // The functions 1–13 take references only.
            return {err("#VALUE!")};
        } else if (arg.array ? !c.forEachValue(arg, take) : !take(c.scalar(a))) {
            // Reached when take() has refused a value, and it has then stored the error in failed.
            return {failed};
        }
    }
    double k = 0;
    // k is read after the figures, so an error among them is reported before one in k.
    if (withK && !c.number(3, k))
        return c.fail();
    switch (f.kind) {
    case Of:
    // Median shares this line because its row of the table names the matching statistic.
    case Median: return {statistic(f.statistic, xs)};
    case Mode: return {modeOf(xs)};
    case Large:
    case Small: return {kthOf(std::move(xs), k, f.kind == Large)};
    case PercentileInc:
    case PercentileExc: return {percentile(std::move(xs), k, f.kind == PercentileExc)};
    case QuartileInc:
    case QuartileExc: {
        // A fraction of a quarter is cut off: 2.7 is read as 2 and gives the percentile at 0.5.
        k = std::trunc(k);
        const bool exclusive = f.kind == QuartileExc;
        if (exclusive ? (k < 1 || k > 3) : (k < 0 || k > 4))
            return {err("#NUM!")};
        return {percentile(std::move(xs), k / 4, exclusive)};
    }
    }
    return {err("#VALUE!")};
}

// Names are in capitals because the parser turns a call's name into upper case before looking it
// up. Several names may share one function, as STDEV and STDEV.S do.
const FunctionDef kFunctions[] = {
    {"AGGREGATE", aggregateOf, "vva"},
    {"AVERAGE", average, "a"},
    {"AVERAGEA", averageA, "a"},
    {"AVERAGEIF", averageIf, "ava"},
    {"AVERAGEIFS", averageIfs, "a+av"},
    {"COUNT", count, "a"},
    {"COUNTA", countA, "a"},
    {"COUNTBLANK", countBlank, "a"},
    {"COUNTIF", countIf, "av"},
    {"COUNTIFS", countIfs, "+av"},
    {"LARGE", large, "av"},
    {"MAX", maximum, "a"},
    {"MAXA", maxA, "a"},
    {"MAXIFS", maxIfs, "a+av"},
    {"MEDIAN", median, "a"},
    {"MIN", minimum, "a"},
    {"MINA", minA, "a"},
    {"MINIFS", minIfs, "a+av"},
    {"MODE", mode, "a"},
    {"MODE.SNGL", mode, "a"},
    {"PERCENTILE", percentileInc, "av"},
    {"PERCENTILE.EXC", percentileExc, "av"},
    {"PERCENTILE.INC", percentileInc, "av"},
    {"QUARTILE", quartileInc, "av"},
    {"QUARTILE.EXC", quartileExc, "av"},
    {"QUARTILE.INC", quartileInc, "av"},
    {"RANK", rank, "vav"},
    {"RANK.AVG", rankAvg, "vav"},
    {"RANK.EQ", rank, "vav"},
    {"SMALL", small, "av"},
    {"STDEV", stdev, "a"},
    {"STDEV.P", stdevP, "a"},
    {"STDEV.S", stdev, "a"},
    {"STDEVP", stdevP, "a"},
    {"SUBTOTAL", subtotal, "va"},
    {"VAR", var, "a"},
    {"VAR.P", varP, "a"},
    {"VAR.S", var, "a"},
    {"VARP", varP, "a"},
};

} // namespace

// A view of the table above and not a copy; it stays valid because the table has static storage.
const std::span<const FunctionDef> kStatisticsFunctions = kFunctions;

} // namespace ad::office
