#pragma once
// Computes the results of a workbook's formulas so that papers show correct
// figures after the system writes cells: arithmetic, comparison and text
// operators, references and ranges across sheets, defined names, and the
// common functions (SUM, ROUND, IF, AVERAGE, MIN, MAX, COUNT, ABS, …).
// Unknown functions give #NAME?, as a spreadsheet would.

#include "platform/office/workbook.h"

#include <QHash>

namespace ad::office {

class FormulaEngine {
public:
    explicit FormulaEngine(Workbook &book);
    // Recomputes every formula cell and stores the results in the cells.
    void recalculate();
    // Evaluates a formula (without "=") as if it stood at `at` of `sheet`.
    CellValue evaluate(Worksheet *sheet, const QString &formula, CellPos at = {1, 1});
    // Whether a formula used a function this engine does not know; such a
    // cell keeps the result the file had, and the file is marked for
    // recalculation when saved.
    bool metUnknownFunction() const { return m_unknownSeen; }

private:
    friend struct FormulaParser;
    CellValue cellValue(Worksheet *sheet, int row, int col);

    Workbook &m_book;
    // 1 while a cell is being computed, 2 when done.
    QHash<const Cell *, int> m_state;
    int m_depth = 0;
    bool m_unknown = false;     // in the formula being evaluated
    bool m_unknownSeen = false; // in any formula
};

} // namespace ad::office
