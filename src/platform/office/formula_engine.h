#pragma once
// Computes the results of a workbook's formulas so that papers show correct
// figures after the system writes cells: arithmetic, comparison and text
// operators, references and ranges across sheets, defined names, and the
// common functions (SUM, ROUND, IF, AVERAGE, MIN, MAX, COUNT, ABS, …).
// Unknown functions give #NAME?, as a spreadsheet would.

#include "platform/office/workbook.h"

#include <QHash>
#include <QSet>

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
    // Cells whose formulas lean on a chain of references deeper than the
    // engine follows: they show kTooDeepError. The first is named in the
    // message; empty when every formula was computed.
    static constexpr int kMaxChain = 1500;
    static inline const char *const kTooDeepError = "#NUM!";
    QString tooDeepMessage() const;

    // What the aggregates need of a range's cells, gathered once per
    // recalculation: many formulas summing the same column then cost one
    // pass over it, not one each.
    struct RangeSummary {
        // Numbers before the first error, in the order of the cells.
        double sum = 0, min = 0, max = 0;
        int numbers = 0;
        int nonEmpty = 0;    // of all cells, errors included
        CellValue error;     // the first error, if any
        bool unknown = false; // a cell in it used an unknown function
    };

private:
    friend struct FormulaParser;
    CellValue cellValue(Worksheet *sheet, int row, int col);
    RangeSummary summary(Worksheet *sheet, const CellRange &range);
    void noteTooDeep();

    struct RangeKey {
        const Worksheet *sheet;
        CellRange range;
        bool operator==(const RangeKey &o) const { return sheet == o.sheet && range == o.range; }
    };
    friend size_t qHash(const RangeKey &k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.sheet, k.range.first.row, k.range.first.col, k.range.last.row, k.range.last.col);
    }

    Workbook &m_book;
    // 1 while a cell is being computed, 2 when done.
    QHash<const Cell *, int> m_state;
    QHash<RangeKey, RangeSummary> m_ranges;
    QSet<RangeKey> m_gathering;
    int m_depth = 0;
    int m_tooDeep = 0;       // cells cut off at the chain's limit
    QString m_tooDeepFirst;  // the formula cell being computed when it first happened
    Worksheet *m_topSheet = nullptr;
    CellPos m_topCell{};
    bool m_unknown = false;     // in the formula being evaluated
    bool m_unknownSeen = false; // in any formula
};

} // namespace ad::office
