#pragma once
// Reads a formula and evaluates it as it reads: operators, references,
// defined names and calls; the functions themselves are looked up in the
// table of formula_functions.cpp.

#include "platform/office/formula_args.h"

namespace ad::office {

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
    // Above 0 within the arguments of a function that takes arrays.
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
    std::vector<Val> args();
    // The error code written at `at` of the formula, or empty.
    QString errorLiteral(int at) const;
    Val call(const QString &name);
    // An operator over two values, or cell by cell over arrays.
    template <class Op>
    Val binary(const Val &a, const Val &b, Op op);
    bool isArray(const Val &v) const;
    std::vector<Worksheet *> sheetsOf(const Val &v) const;
    // The reference a text names (INDIRECT's argument), in A1 or R1C1 style.
    Val referenceOf(const QString &text, bool r1c1);
};

} // namespace ad::office
