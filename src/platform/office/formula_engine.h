#pragma once
// Computes the results of a workbook's formulas so that papers show correct
// figures after the system writes cells: arithmetic, comparison and text
// operators, references and ranges across sheets, defined names (plain
// references or whole expressions), and the functions audit papers use
// (computedFunctions(), from the families' table). A function outside that list gives #NAME? and the
// workbook's calculation problem names it; a way of writing a formula the
// engine does not read gives #VALUE!, named the same way; a circular
// reference gives kCycleError in every cell of the circle, named too.

#include "platform/office/workbook.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

namespace ad::office {

class FormulaEngine {
public:
    explicit FormulaEngine(Workbook &book);
    // Recomputes every formula cell and stores the results in the cells.
    void recalculate();
    // Evaluates a formula (without "=") as if it stood at `at` of `sheet`;
    // an array formula takes ranges as arrays throughout. A formula whose
    // value is an array gives its first element (arrays do not spill).
    CellValue evaluate(Worksheet *sheet, const QString &formula, CellPos at = {1, 1}, bool arrayFormula = false);
    // Whether a formula used a function this engine does not compute; such
    // a cell shows #NAME?, and the file is marked for recalculation when
    // saved so that the spreadsheet program puts its own result there.
    bool metUnknownFunction() const { return !m_unknownFunctions.isEmpty(); }
    static const QStringList &computedFunctions();
    // Cells whose formulas lean on a chain of references deeper than the
    // engine follows: they show kTooDeepError. The first is named in the
    // message; empty when every formula was computed.
    static constexpr int kMaxChain = 1500;
    static inline const char *const kTooDeepError = "#NUM!";
    QString tooDeepMessage() const;
    // Cells on a circle of references, and names defined through
    // themselves or through too long a chain of names, show this.
    static inline const char *const kCycleError = "#NUM!";
    // Every reason some cell shows an error value the file did not ask
    // for (too deep, circles, names, functions not computed), one sentence
    // each, naming the cells; empty when every formula was computed.
    QString problems() const;

    // What the aggregates need of a range's cells, gathered once per
    // recalculation: many formulas summing the same column then cost one
    // pass over it, not one each.
    struct RangeSummary {
        // Numbers before the first error, in the order of the cells.
        double sum = 0, min = 0, max = 0;
        int numbers = 0;
        int allNumbers = 0;  // of all cells, after an error too
        int nonEmpty = 0;    // of all cells, errors included
        CellValue error;     // the first error, if any
    };

private:
    friend struct FormulaParser;
    friend class Call;
    // Formulas are computed on a stack of this size, whatever thread asks
    // (long chains of references go deep, more so in builds with larger
    // frames). The outermost evaluation marks where the stack stood;
    // deeper calls check they stay within the room it left.
    static constexpr size_t kEngineStack = size_t(64) << 20;
    struct StackBase {
        explicit StackBase(FormulaEngine &e);
        ~StackBase();
        FormulaEngine &eng;
        bool outermost;
    };
    static constexpr size_t kStackReserve = 256 * 1024;
    bool stackLow() const;
    const char *m_stackBase = nullptr;
    size_t m_stackRoom = 0;
    CellValue cellValue(Worksheet *sheet, int row, int col);
    RangeSummary summary(Worksheet *sheet, const CellRange &range);
    void noteTooDeep();
    // The cells from stack position `from` to the top are on a circle.
    void markCycle(int from);
    void noteUnknownFunction(const QString &name);
    // A way of writing the engine does not compute (an intersection of
    // ranges, a union, a table's column, a spilled range): its start.
    void noteUnsupported(const QString &construct);
    void noteNameProblem(const QString &name, bool circular);
    void noteUndefinedName(const QString &name);
    const DefinedName *findName(const QString &name, const Worksheet *sheet);
    QString currentCellName() const;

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
    struct Frame {
        const Cell *cell;
        Worksheet *sheet;
        CellPos pos;
    };
    // Cells being computed, outermost first, and each one's place in it.
    std::vector<Frame> m_stack;
    QHash<const Cell *, int> m_computing;
    QSet<const Cell *> m_done;
    QSet<const Cell *> m_inCycle;
    QList<std::pair<std::pair<int, CellPos>, QString>> m_cycleCells; // sort key, name
    QHash<RangeKey, RangeSummary> m_ranges;
    // Ranges being gathered, with the stack's height when it began.
    QHash<RangeKey, int> m_gathering;
    QHash<QString, QList<DefinedName>> m_names; // by upper-cased name
    bool m_namesRead = false;
    QStringList m_nameStack; // names being computed
    QStringList m_circularNames, m_deepNames, m_undefinedNames;
    QStringList m_unknownFunctions;
    QString m_unknownFirst;
    QStringList m_unsupported;
    QString m_unsupportedFirst;
    int m_tooDeep = 0;       // cells cut off at the chain's limit
    QString m_tooDeepFirst;  // the formula cell being computed when it first happened
    Worksheet *m_topSheet = nullptr;
    CellPos m_topCell{};
};

} // namespace ad::office
