// The one table of the functions formulas compute, joined from the families.
#include "platform/office/formula_args.h"

#include <QHash>

namespace ad::office {

namespace {

const QHash<QString, FormulaFunction> &table()
{
    static const QHash<QString, FormulaFunction> functions = [] {
        QHash<QString, FormulaFunction> t;
        for (const auto &family : {kMathFunctions, kStatisticsFunctions, kLookupFunctions, kTextFunctions,
                                   kDateFunctions, kFinancialFunctions, kInformationFunctions})
            for (const FunctionDef &d : family)
                t.insert(QString::fromLatin1(d.name), d.fn);
        return t;
    }();
    return functions;
}

} // namespace

FormulaFunction findFunction(const QString &name)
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

} // namespace ad::office
