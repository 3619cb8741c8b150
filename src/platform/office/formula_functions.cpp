// The one table of the functions formulas compute, joined from the families.
#include "platform/office/formula_args.h"

#include <QHash>

namespace ad::office {

namespace {

// Joins the families' function tables into one hash, built on the first call and then kept, from
// which findFunction looks up a definition and computedFunctions lists the names.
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
    // A name that is not in the table gives nullptr; the match is case-sensitive.
    return table().value(name);
}

const QStringList &FormulaEngine::computedFunctions()
{
    static const QStringList names = [] {
        QStringList n = table().keys();
        // QHash returns its keys in no fixed order.
        n.sort();
        return n;
    }();
    return names;
}

} // namespace ad::office
