// The one table of the functions formulas compute, joined from the families.
#include "platform/office/formula_args.h"

#include <QHash>
#include <QSet>

namespace ad::office {

namespace {

const QHash<QString, const FunctionDef *> &table()
{
    static const QHash<QString, const FunctionDef *> functions = [] {
        QHash<QString, const FunctionDef *> t;
        for (const auto &family : {kMathFunctions, kStatisticsFunctions, kLookupFunctions, kTextFunctions,
                                   kDateFunctions, kFinancialFunctions, kInformationFunctions})
            for (const FunctionDef &d : family)
                t.insert(QString::fromLatin1(d.name), &d);
        return t;
    }();
    return functions;
}

} // namespace

const FunctionDef *findFunction(const QString &name)
{
    return table().value(name);
}

const QStringList &FormulaEngine::computedFunctions()
{
    static const QStringList names = [] {
        QStringList n = table().keys();
        n.sort();
        return n;
    }();
    return names;
}

QString FormulaEngine::fileFormula(const QString &formula)
{
    static const QSet<QString> newer = {"IFNA",   "IFS",          "SWITCH",     "XOR",     "MAXIFS", "MINIFS",
                                        "CEILING.MATH", "FLOOR.MATH", "RANK.EQ", "DAYS",   "ISOWEEKNUM"};
    QString out;
    qsizetype copied = 0;
    const qsizetype n = formula.size();
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; };
    for (qsizetype k = 0; k < n;) {
        const QChar c = formula[k];
        if (c == u'"') {
            k = formula.indexOf(u'"', k + 1);
            k = k < 0 ? n : k + 1;
            continue;
        }
        if (!wordChar(c)) {
            ++k;
            continue;
        }
        const qsizetype start = k;
        while (k < n && wordChar(formula[k]))
            ++k;
        if (k < n && formula[k] == u'(' && newer.contains(formula.mid(start, k - start).toUpper())
            && !(start > 0 && (formula[start - 1] == u'!' || formula[start - 1] == u'\''))) {
            out += QStringView(formula).mid(copied, start - copied);
            out += QLatin1String("_xlfn.");
            copied = start;
        }
    }
    if (out.isEmpty())
        return formula;
    out += QStringView(formula).mid(copied);
    return out;
}

} // namespace ad::office
