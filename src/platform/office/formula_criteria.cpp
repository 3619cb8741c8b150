/*
 * Works out aggregates over the cells that meet a set of criteria. conditionalOne and
 * conditionalMany check the shape of the arguments and turn them into pairs of range and
 * criterion, and conditional does the counting and summing for both. It walks the stored cells of
 * one chosen range and tests each criterion at the same offset from its own range's first cell, so
 * the ranges must agree in size. An error among the chosen values travels through c.error and
 * c.fail(); a wrong argument is answered directly with an error value.
 */
#include "platform/office/formula_criteria.h"

#include <algorithm>

namespace ad::office {

namespace {

// The cell at an offset from a range's first cell; blank beyond the sheet.
CellValue cellAt(Call &c, const Val &range, int dr, int dc)
{
    const int row = range.range.first.row + dr, col = range.range.first.col + dc;
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        return {};
    return c.cell(range.sheet, row, col);
}

// Calls visit(dr, dc) for the stored cells of a range within rows × cols
// of its first cell, until it returns false.
template <class Visit>
bool forEachStoredOffset(const Val &range, int rows, int cols, Visit visit)
{
    const CellPos &o = range.range.first;
    // Clipped to the sheet, because a resized values range may run past its edge: five rows from
    // row kMaxRows - 1 leave two.
    const CellRange within{o, {std::min(kMaxRows, o.row + rows - 1), std::min(kMaxColumns, o.col + cols - 1)}};
    bool ok = true;
    Call::forEachStored(range.sheet, within, [&](int r, int col) { return ok = visit(r - o.row, col - o.col); });
    return ok;
}

} // namespace

Val conditional(Call &c, Reduce how, const Val *values, const std::vector<std::pair<Val, CellValue>> &conditions)
{
    if (conditions.empty())
        return {err("#VALUE!")};
    const CellRange &shape = conditions.front().first.range;
    const int rows = shape.rows(), cols = shape.cols();
    std::vector<Criterion> criteria;
    for (const auto &[range, want] : conditions) {
        if (!range.isRange || range.lastSheet || range.range.rows() != rows || range.range.cols() != cols)
            return {err("#VALUE!")};
        if (want.type == CellValue::Error)
            return {want};
        criteria.emplace_back(want);
    }
    if (values && (!values->isRange || values->lastSheet))
        return {err("#VALUE!")};
    double total = 0, best = 0;
    qint64 n = 0;
    auto take = [&](int dr, int dc) {
        for (size_t k = 0; k < criteria.size(); ++k)
            if (!criteria[k].matches(cellAt(c, conditions[k].first, dr, dc)))
                return true;
        // Counting ends here, before values is read, since it is null for a count.
        if (how == Reduce::Count) {
            ++n;
            return true;
        }
        const CellValue v = cellAt(c, *values, dr, dc);
        // An error counts only where every criterion was met; elsewhere in the values it is passed
        // over.
        if (v.type == CellValue::Error) {
            c.error = v;
            return false;
        }
        if (v.type == CellValue::Number) {
            // The first number replaces the starting 0, so the maximum of -5 and -3 is -3. This
            // reads n before it is raised below.
            best = n == 0 ? v.number : how == Reduce::Max ? std::max(best, v.number) : std::min(best, v.number);
            total += v.number;
            ++n;
        }
        return true;
    };
    // Only stored cells are looked at: those of a range whose criterion
    // blank cells do not meet, else those of the values; a count whose
    // every criterion takes blank cells counts the blank ones from the size.
    const auto driver = std::find_if(criteria.begin(), criteria.end(),
                                     [](const Criterion &k) { return !k.matches(CellValue()); });
    // One range is enough to walk, as take tests the other criteria itself. ">=100" can drive the
    // walk; "<>0" cannot, since it takes blank cells.
    if (driver != criteria.end()) {
        if (!forEachStoredOffset(conditions[size_t(driver - criteria.begin())].first, rows, cols, take))
            return c.fail();
    } else if (how != Reduce::Count) {
        if (!forEachStoredOffset(*values, rows, cols, take))
            return c.fail();
    } else {
        std::vector<std::pair<int, int>> stored;
        for (const auto &condition : conditions)
            forEachStoredOffset(condition.first, rows, cols, [&](int dr, int dc) {
                stored.emplace_back(dr, dc);
                return true;
            });
        // Several ranges may store a cell at the same offset, which must be counted once.
        std::sort(stored.begin(), stored.end());
        stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
        for (const auto &[dr, dc] : stored)
            take(dr, dc);
        // With "<>0" over ten cells, four stored and one of them 0, take counts 3 and the six
        // blank ones make 9. The product is widened first so that it cannot overflow an int.
        n += qint64(rows) * cols - qint64(stored.size());
    }
    switch (how) {
    case Reduce::Count: return {CellValue::fromNumber(double(n))};
    case Reduce::Sum: return {CellValue::fromNumber(total)};
    case Reduce::Average:
        if (n == 0)
            return {err("#DIV/0!")};
        return {CellValue::fromNumber(total / double(n))};
    case Reduce::Max:
    // Stays 0 when no number was found.
    case Reduce::Min: return {CellValue::fromNumber(best)};
    }
    return {err("#VALUE!")};
}

Val conditionalOne(Call &c, Reduce how)
{
    if (c.size() < 2)
        return {err("#VALUE!")};
    const Val &range = c[0];
    if (!range.isRange || range.lastSheet)
        return {err("#VALUE!")};
    // A sum range of another size is taken from its first cell in the size of the range.
    Val values = c.given(2) ? c[2] : range;
    if (!values.isRange || values.lastSheet)
        return {err("#VALUE!")};
    // With A1:A5 as the range, values given as C2 become C2:C6.
    values.range.last = {values.range.first.row + range.range.rows() - 1, values.range.first.col + range.range.cols() - 1};
    return conditional(c, how, how == Reduce::Count ? nullptr : &values, {{range, c.scalar(1)}});
}

Val conditionalMany(Call &c, Reduce how)
{
    const size_t first = how == Reduce::Count ? 0 : 1;
    // At least one whole pair must follow the values, if there are any.
    if (c.size() < first + 2 || (c.size() - first) % 2 != 0)
        return {err("#VALUE!")};
    std::vector<std::pair<Val, CellValue>> conditions;
    for (size_t k = first; k < c.size(); k += 2)
        conditions.emplace_back(c[k], c.scalar(k + 1));
    // Unlike conditionalOne, a values range of another size is refused, not resized. Arguments
    // that are not ranges are left to conditional to refuse.
    if (first == 1 && conditions.front().first.isRange && c[0].isRange
        && (c[0].range.rows() != conditions.front().first.range.rows()
            || c[0].range.cols() != conditions.front().first.range.cols()))
        return {err("#VALUE!")};
    return conditional(c, how, first == 1 ? &c[0] : nullptr, conditions);
}

} // namespace ad::office
