#include "platform/office/formula_criteria.h"

namespace ad::office {

Val sumOrCountIf(Call &c, bool count)
{
    if (c.size() < 2 || !c.a[0].isRange || c.a[0].lastSheet)
        return {err("#VALUE!")};
    const CellValue want = c.scalar(1);
    if (want.type == CellValue::Error)
        return {want};
    const Criterion crit(want);
    const Val &range = c.a[0];
    const Val sumRange = count || c.size() < 3 ? range : c.a[2];
    if (!sumRange.isRange || sumRange.lastSheet)
        return {err("#VALUE!")};
    const int dr = sumRange.range.first.row - range.range.first.row;
    const int dc = sumRange.range.first.col - range.range.first.col;
    double total = 0;
    qint64 n = 0;
    auto take = [&](int row, int col) -> bool {
        if (count) {
            ++n;
            return true;
        }
        const int r2 = row + dr, c2 = col + dc;
        if (r2 < 1 || r2 > kMaxRows || c2 < 1 || c2 > kMaxColumns)
            return true;
        const CellValue v = c.cell(sumRange.sheet, r2, c2);
        if (v.type == CellValue::Error) {
            c.error = v;
            return false;
        }
        if (v.type == CellValue::Number)
            total += v.number;
        return true;
    };
    // Only stored cells are looked at; a criterion that blank cells
    // meet counts the blank ones from the range's size.
    qint64 stored = 0;
    const auto &rows = range.sheet->rows();
    const CellRange &rg = range.range;
    for (auto it = rows.lower_bound(rg.first.row); it != rows.end() && it->first <= rg.last.row; ++it)
        for (auto c2 = it->second.cells.lower_bound(rg.first.col);
             c2 != it->second.cells.end() && c2->first <= rg.last.col; ++c2) {
            const CellValue v = c.cell(range.sheet, it->first, c2->first);
            ++stored;
            if (!crit.matches(v))
                continue;
                    if (!take(it->first, c2->first))
                return c.fail();
        }
    if (crit.matches(CellValue())) {
        if (count)
            n += qint64(rg.rows()) * rg.cols() - stored;
        else {
            // Blank cells of the range whose partner in the sum range holds a figure.
            const CellRange sr{{rg.first.row + dr, rg.first.col + dc}, {rg.last.row + dr, rg.last.col + dc}};
            const auto &srows = sumRange.sheet->rows();
            for (auto it = srows.lower_bound(sr.first.row); it != srows.end() && it->first <= sr.last.row; ++it)
                for (auto c2 = it->second.cells.lower_bound(sr.first.col);
                     c2 != it->second.cells.end() && c2->first <= sr.last.col; ++c2)
                    if (!range.sheet->cell(it->first - dr, c2->first - dc)
                        && !take(it->first - dr, c2->first - dc))
                        return c.fail();
        }
    }
    return {CellValue::fromNumber(count ? double(n) : total)};
}

} // namespace ad::office
