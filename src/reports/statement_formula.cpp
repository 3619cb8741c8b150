/*
 * Turns the formula text of a statement cell into signed terms and back, and reads the row-1
 * comment that tells what a column holds. The functions keep no state and touch no workbook:
 * callers pass in the cell and comment texts. Text that is no formula gives an empty list, and a
 * column setting that is no number gives 0, instead of an error.
 */
#include "reports/statement_formula.h"

#include "reports/item_expressions.h"

#include <QRegularExpression>
#include <QStringList>

namespace ad::reports {

namespace {

bool isOperator(QChar c)
{
    return c == u'+' || c == u'-' || c == u'*' || c == u'/';
}

// The integer of a settings value; 0 when the text is none.
int columnNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The text after key up to the next "," (or the end of the line).
QString settingAfter(const QString &line, const QString &key, bool toEnd)
{
    const int at = line.indexOf(key);
    if (at < 0)
        return {};
    const QString rest = line.mid(at + key.size());
    if (toEnd)
        return rest;
    const int comma = rest.indexOf(u',');
    return comma < 0 ? rest : rest.left(comma);
}

} // namespace

// "#=1001+1002-1003" gives 1001 with + at position 1, 1002 with + at 3 and 1003 with - at 5,
// because read counts the operators too.
QVector<FormulaTerm> parseStatementFormula(const QString &cellText)
{
    QVector<FormulaTerm> terms;
    if (!isStatementFormula(cellText))
        return terms;
    QString rest = cellText.mid(kFormulaMark.size());
    QChar sign = u'+';
    int read = 0;
    while (!rest.isEmpty()) {
        const int p = SIGNPOS(rest);
        // No operator left, or the operator ends the text: the rest is the
        // last term, operator and all.
        if (p >= rest.size()) {
            terms.append({rest, sign, ++read});
            break;
        }
        terms.append({rest.left(p - 1), sign, ++read});
        const QChar op = rest.at(p - 1);
        ++read;
        sign = op == u'+' ? u'+' : u'-';
        // Drops the term and its operator. As p is less than the size here, some text is left for
        // the next round.
        rest.remove(0, p);
    }
    return terms;
}

QString termAccountText(const QString &code)
{
    if (!code.isEmpty() && isOperator(code.back()))
        return code.left(code.size() - 1);
    return code;
}

// A leading minus survives a round trip: "#=-1001+1002" parses to an empty first term, then -1001
// and +1002, and is written back the same.
QString statementFormulaText(const QVector<FormulaTerm> &terms)
{
    QString text = kFormulaMark;
    for (int i = 0; i < terms.size(); ++i) {
        const FormulaTerm &t = terms.at(i);
        // A first term written without its "-" would turn its sign over.
        if (i > 0 || (t.sign == u'-' && !t.code.isEmpty()))
            text += t.sign;
        text += t.code;
    }
    return text;
}

FormulaComment readFormulaComment(const QString &text)
{
    FormulaComment c;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    bool settingsSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line == kFormulaCommentLine)
            c.formula = true;
        if (i > 0 && line == kAssetsWizardLine)
            c.assets = true;
        if (i > 0 && line == kLiabilitiesWizardLine)
            c.liabilities = true;
        if (!settingsSeen && line.contains(QStringLiteral("标题列"))) {
            settingsSeen = true;
            c.openingColumn = columnNumber(settingAfter(line, QStringLiteral("期初列:"), false));
            c.closingColumn = columnNumber(settingAfter(line, QStringLiteral("期末列:"), false));
            // Read to the end of the line, so text after the number makes the title column 0; the
            // other two settings end at a comma.
            c.titleColumn = columnNumber(settingAfter(line, QStringLiteral("标题列:"), true));
        }
    }
    return c;
}

QString formulaItemTitle(const QString &title)
{
    QString t = title;
    const int colon = t.indexOf(u':');
    if (colon >= 0)
        t[colon] = u'-';
    return t;
}

SumLine sumLineOf(const QString &title)
{
    // Tested first, so a title that holds both words is a total.
    if (title.contains(QStringLiteral("总计")))
        return SumLine::Total;
    if (title.contains(QStringLiteral("合计")))
        return SumLine::Subtotal;
    return SumLine::None;
}

} // namespace ad::reports
