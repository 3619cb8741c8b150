// Text functions: lengths, parts, joining and reading texts as figures.
#include "platform/office/formula_args.h"

namespace ad::office {

namespace {

Val len(Call &c)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    return {CellValue::fromNumber(s.size())};
}

Val leftOrRight(Call &c, bool left)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    double n = 1;
    if (c.size() > 1 && !c.number(1, n))
        return c.fail();
    n = std::trunc(n);
    if (n < 0)
        return {err("#VALUE!")};
    const qsizetype k = qsizetype(std::min<double>(n, s.size()));
    return {CellValue::fromText(left ? s.left(k) : s.right(k))};
}

Val left(Call &c) { return leftOrRight(c, true); }
Val right(Call &c) { return leftOrRight(c, false); }

Val mid(Call &c)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    double p, n;
    if (!c.number(1, p) || !c.number(2, n))
        return c.fail();
    p = std::trunc(p);
    n = std::trunc(n);
    if (p < 1 || n < 0)
        return {err("#VALUE!")};
    if (p > s.size())
        return {CellValue::fromText(QString())};
    return {CellValue::fromText(s.mid(qsizetype(p) - 1, qsizetype(std::min<double>(n, s.size()))))};
}

Val concatenate(Call &c)
{
    QString s;
    for (size_t k = 0; k < c.size(); ++k) {
        QString part;
        if (!c.text(k, part))
            return {c.error};
        s += part;
    }
    return {CellValue::fromText(s)};
}

Val value(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error || v.type == CellValue::Number)
        return {v};
    if (v.type == CellValue::Empty)
        return {CellValue::fromNumber(0)};
    if (v.type == CellValue::Text)
        if (const auto d = textNumber(v.text))
            return {CellValue::fromNumber(*d)};
    return {err("#VALUE!")};
}

Val trim(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {v};
    // Spaces only, as a spreadsheet trims: none at the ends, one between words.
    const QStringList words = textOf(v).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {CellValue::fromText(words.join(QLatin1Char(' ')))};
}

const FunctionDef kFunctions[] = {
    {"CONCATENATE", concatenate}, {"LEFT", left}, {"LEN", len},     {"MID", mid},
    {"RIGHT", right},             {"TRIM", trim}, {"VALUE", value},
};

} // namespace

const std::span<const FunctionDef> kTextFunctions = kFunctions;

} // namespace ad::office
