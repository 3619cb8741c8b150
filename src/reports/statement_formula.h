#pragma once

// The statement formula: the "#=" cells of a statement sheet's formula
// column and the row-1 comment that marks that column. One grammar read by
// the statement computation, the formula wizard and the statement checks.

#include <QString>
#include <QVector>

namespace ad::reports {

inline const QString kFormulaMark = QStringLiteral("#=");
inline const QString kFormulaCommentLine = QStringLiteral("---报表取数---");
inline const QString kAssetsWizardLine = QStringLiteral("资产类向导：------");
inline const QString kLiabilitiesWizardLine = QStringLiteral("负债类向导：------");

// One term of a formula: the text between two operators, kept as written
// (a last term may end in its operator: "#=1001+" gives "1001+").
struct FormulaTerm {
    QString code;
    // '+' when first or after "+", '-' after "-", "*" or "/".
    QChar sign = u'+';
    // Terms and operators counted from 1: 1, 3, 5 … for plain formulas.
    int position = 1;
    bool operator==(const FormulaTerm &) const = default;
};

inline bool isStatementFormula(const QString &text)
{
    return text.startsWith(kFormulaMark);
}

// The terms of a cell text that begins with "#=" (none for "#=" alone).
// An operator right after "#=" or after another operator gives an empty
// term.
QVector<FormulaTerm> parseStatementFormula(const QString &cellText);

// The term without a trailing operator: the account text it stands for.
QString termAccountText(const QString &code);

// "#=" with the first term's code (its sign only when "-"), then each
// further term's sign and code, without separators.
QString statementFormulaText(const QVector<FormulaTerm> &terms);

// What a row-1 comment of a statement sheet says about its column.
struct FormulaComment {
    bool formula = false;       // has the line "---报表取数---"
    bool assets = false;        // has "资产类向导：------" after its first line
    bool liabilities = false;   // has "负债类向导：------" after its first line
    // From the first line holding "标题列"; 0 when not given as a number.
    int openingColumn = 0;
    int closingColumn = 0;
    int titleColumn = 0;
    // The column's side for a write-back: 2 for a liabilities column, 1 for
    // an assets column, 0 for neither.
    int side() const { return liabilities ? 2 : assets ? 1 : 0; }
    int titleColumnOr1() const { return titleColumn > 0 ? titleColumn : 1; }
};

// Lines may end in CR LF, LF or CR.
FormulaComment readFormulaComment(const QString &text);

// An item title as the wizard keys it: its first ":" becomes "-".
QString formulaItemTitle(const QString &title);

// A line without a formula: a total when its title holds "总计", a
// subtotal when it holds "合计", else nothing.
enum class SumLine { None, Subtotal, Total };
SumLine sumLineOf(const QString &title);

} // namespace ad::reports
