#pragma once
// Cell addresses (A1 and R1C1) and the rewriting of references inside
// formula texts when rows or columns move.

#include <QString>
#include <functional>
#include <optional>

namespace ad::office {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// 1-based row and column.
struct CellPos {
    int row = 0;
    int col = 0;
    bool operator==(const CellPos &) const = default;
    bool valid() const { return row >= 1 && col >= 1 && row <= kMaxRows && col <= kMaxColumns; }
};

struct CellRange {
    CellPos first;
    CellPos last;
    bool operator==(const CellRange &) const = default;
    bool contains(CellPos p) const
    {
        return p.row >= first.row && p.row <= last.row && p.col >= first.col && p.col <= last.col;
    }
    int rows() const { return last.row - first.row + 1; }
    int cols() const { return last.col - first.col + 1; }
};

QString columnName(int col);                    // 1 → "A", 28 → "AB"
int columnNumber(const QString &letters);       // "AB" → 28, 0 when not letters
QString cellName(int row, int col);             // (1,1) → "A1"
QString cellName(CellPos p);
std::optional<CellPos> parseCell(const QString &a1);         // "B5", "$B$5"
std::optional<CellRange> parseRange(const QString &a1);      // "A1:C3" or one cell
QString rangeName(const CellRange &r);                        // "A1:C3", or "A1" for one cell

// Splits "Sheet!A1:B2" / "'My sheet'!$A$1" into sheet name (unquoted) and range.
struct SheetRange {
    QString sheet;
    CellRange range;
};
std::optional<SheetRange> parseSheetRange(const QString &ref);
// Quotes a sheet name for use in a formula when it needs quoting.
QString quoteSheetName(const QString &name);

// One reference met inside a formula: a cell, a range, whole columns
// ("A:C", rows 0) or whole rows ("3:5", columns 0). Returning false from the
// visitor turns the reference into #REF!.
struct FormulaRef {
    enum Kind { Cell, Range, Columns, Rows };
    Kind kind = Cell;
    QString sheet; // empty when the reference has no sheet prefix
    CellPos first, last;
    bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
};
using RefVisitor = std::function<bool(FormulaRef &)>;
// Rewrites every reference of a formula (without the leading "="); text
// inside string literals is left alone.
QString rewriteFormulaRefs(const QString &formula, const RefVisitor &visit);
// Visits each reference of a formula without changing it.
void forEachFormulaRef(const QString &formula, const std::function<void(const FormulaRef &)> &visit);

// Moves relative references as when the formula is copied by (dRows, dCols).
QString offsetFormula(const QString &formula, int dRows, int dCols);

// Shifts references into `sheet` when `count` rows (or columns) are inserted
// before `at` (count > 0) or deleted from `at` (count < 0). `formulaSheet` is
// the sheet holding the formula, which unprefixed references mean.
QString shiftFormulaRows(const QString &formula, const QString &formulaSheet, const QString &sheet, int at,
                         int count);
QString shiftFormulaColumns(const QString &formula, const QString &formulaSheet, const QString &sheet, int at,
                            int count);

// R1C1 ⇄ A1 for a formula at (row, col).
QString formulaToA1(const QString &r1c1, int row, int col);
QString formulaToR1C1(const QString &a1, int row, int col);

} // namespace ad::office
