#pragma once
// Reads a formula and evaluates it as it reads: operators, references,
// defined names and calls; the functions themselves are looked up in the
// table of formula_functions.cpp.

#include "platform/office/formula_args.h"

namespace ad::office {

// The values of an operand of an array operation, row by row. A single
// value, row or column stands for itself along the other dimension;
// outside an array's size the value is #N/A.
struct Elements {
    int rows = 1, cols = 1;
    std::shared_ptr<const std::vector<CellValue>> values;
    CellValue one;

    CellValue at(int r, int c) const
    {
        if (!values)
            return one;
        if (rows == 1 && cols == 1)
            return (*values)[0];
        if (rows == 1)
            r = 0;
        if (cols == 1)
            c = 0;
        if (r >= rows || c >= cols)
            return err("#N/A");
        return (*values)[size_t(r) * size_t(cols) + size_t(c)];
    }
};

struct FormulaParser {
    FormulaEngine &eng;
    Worksheet *sheet;
    CellPos at;
    QString f;
    int i = 0;
    // Every nested bracket, argument or sign passes through unary(). Besides
    // the formula's own nesting, the stack its evaluation and the formulas
    // of cells further up have used is bounded: what the stack holds
    // differs between builds.
    static constexpr int kMaxDepth = 200;
    int depth = 0;
    bool tooDeep = false;
    // Above 0 where ranges are taken as arrays: within the arguments of a
    // function that takes arrays, or in an array formula.
    int arrays = 0;

    QChar peek() const { return i < f.size() ? f[i] : QChar(); }
    void skipWs();
    bool take(const QString &s);
    CellValue scalar(const Val &v);
    Val parse();
    Val comparison();
    static int rank(const CellValue &v);
    static int compare(const CellValue &x, const CellValue &y);
    Val concat();
    Val arith(const Val &a, const Val &b, QChar op);
    Val additive();
    Val term();
    Val power();
    Val unary();
    Val unaryBody();
    Val rangeOperand();
    static Val span(const Val &a, const Val &b);
    Val primary();
    bool isRefStart(int s) const;
    Val reference();
    static std::optional<CellRange> plainRange(const QString &text);
    static QString unquoted(QString name);
    Val referenceText(const QString &text);
    Val nameValue(const QString &text);
    // The arguments of a call, each read as the function's parameter takes it.
    std::vector<Val> args(const FunctionDef *def);
    // An array constant {1,2;"a",TRUE}, from its opening brace.
    Val arrayConstant();
    // The function computed element by element over the arrays its
    // single-value parameters were given; nothing when there are none.
    std::optional<Val> lifted(const FunctionDef &def, Call &c);
    // The error code written at `at` of the formula, or empty.
    QString errorLiteral(int at) const;
    Val call(const QString &name);
    // An operator over two values, or cell by cell over arrays.
    template <class Op>
    Val binary(const Val &a, const Val &b, Op op);
    // Whether a value counts as an array here: an array, or a range of
    // several cells where ranges are arrays.
    bool isArray(const Val &v) const;
    Elements elementsOf(const Val &v);
    // The value one element of a lifted function gives: a single value,
    // a one-cell range's value, else #VALUE!.
    CellValue single(const Val &v);
    std::vector<Worksheet *> sheetsOf(const Val &v) const;
    // The reference a text names (INDIRECT's argument), in A1 or R1C1 style.
    Val referenceOf(const QString &text, bool r1c1);
};

} // namespace ad::office
