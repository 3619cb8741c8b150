#pragma once
// The criteria of the conditional aggregates (SUMIF, COUNTIF and their
// kin): which cells a criterion such as ">=100" or "应收*" takes.

#include "platform/office/formula_args.h"

namespace ad::office {


// A criterion of SUMIF and COUNTIF: 100, TRUE, "100", ">=100", "<>0",
// "应收*", "TRUE", "#N/A", "" (blank cells and empty texts), "=" (blank
// cells), "<>" (cells not blank). A figure matches figures (and, for =,
// texts that read as it); a logical only logicals; a text only texts.
struct Criterion {
    enum Op { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
    enum Kind { Figure, Logical, Words, Blank, ErrorCode } kind = Words;
    double number = 0;
    QString text;
    QRegularExpression pattern; // for = and <> on texts

    explicit Criterion(const CellValue &c)
    {
        if (c.type == CellValue::Number || c.type == CellValue::Boolean) {
            kind = c.type == CellValue::Number ? Figure : Logical;
            number = c.number;
            return;
        }
        QString t = c.type == CellValue::Empty ? QString() : textOf(c);
        bool hadOp = false;
        for (auto [sign, o] : std::initializer_list<std::pair<const char *, Op>>{
                 {"<>", Ne}, {"<=", Le}, {">=", Ge}, {"<", Lt}, {">", Gt}, {"=", Eq}})
            if (t.startsWith(QLatin1String(sign))) {
                op = o;
                t = t.mid(int(strlen(sign)));
                hadOp = true;
                break;
            }
        if (t.isEmpty() && (op == Eq || op == Ne)) {
            kind = Blank;
            text = hadOp ? QStringLiteral("=") : QString();
            return;
        }
        if (const auto d = textNumber(t)) {
            kind = Figure;
            number = *d;
            return;
        }
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            kind = Logical;
            number = t.size() == 4;
            return;
        }
        text = t;
        if (isErrorCode(t)) {
            kind = ErrorCode;
            return;
        }
        pattern = wildcardPattern(t);
    }

    bool compared(int cmp) const
    {
        switch (op) {
        case Eq: return cmp == 0;
        case Ne: return cmp != 0;
        case Lt: return cmp < 0;
        case Le: return cmp <= 0;
        case Gt: return cmp > 0;
        case Ge: return cmp >= 0;
        }
        return false;
    }

    static int order(double x, double y) { return approxEqual(x, y) ? 0 : x < y ? -1 : 1; }

    bool matches(const CellValue &v) const
    {
        switch (kind) {
        case Blank: {
            // "=" asks for blank cells; "" also takes empty texts; "<>" any cell not blank.
            if (op == Ne)
                return v.type != CellValue::Empty;
            return v.type == CellValue::Empty || (text.isEmpty() && v.type == CellValue::Text && v.text.isEmpty());
        }
        case Figure:
            if (v.type == CellValue::Number)
                return compared(order(v.number, number));
            if (v.type == CellValue::Text && (op == Eq || op == Ne)) {
                const auto d = textNumber(v.text);
                return compared(d && approxEqual(*d, number) ? 0 : 1);
            }
            return op == Ne;
        case Logical:
            if (v.type == CellValue::Boolean)
                return compared(order(v.number, number));
            return op == Ne;
        case ErrorCode:
            if (v.type == CellValue::Error)
                return compared(v.text.compare(text, Qt::CaseInsensitive));
            return op == Ne;
        case Words:
            if (op == Eq || op == Ne)
                return compared(v.type == CellValue::Text && pattern.match(v.text).hasMatch() ? 0 : 1);
            if (v.type != CellValue::Text)
                return false;
            return compared(v.text.compare(text, Qt::CaseInsensitive));
        }
        return false;
    }
};

enum class Reduce { Count, Sum, Average, Max, Min };
// The cells of `values` (or, to count, the positions) where every range
// meets its criterion; the ranges are of one size, and so are the values.
Val conditional(Call &c, Reduce how, const Val *values, const std::vector<std::pair<Val, CellValue>> &conditions);
// SUMIF, COUNTIF and AVERAGEIF: range, criterion[, values].
Val conditionalOne(Call &c, Reduce how);
// SUMIFS, AVERAGEIFS, MAXIFS, MINIFS (values first) and COUNTIFS: pairs of
// range and criterion.
Val conditionalMany(Call &c, Reduce how);
} // namespace ad::office
