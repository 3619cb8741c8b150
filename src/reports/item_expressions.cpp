/*
 * Evaluates statement items, formulas of account terms joined by operators, into an amount and a
 * remark. zgetkjgtocell picks an evaluator by kind, and evaluateItem splits the text and calls
 * that evaluator for each term until the kind's rule stops it. The evaluators first turn the term
 * into an account code with termAccountCode, then read the roll-up totals, the column's own query
 * or the account's direction. An account that isn't found gives a zero amount and an empty remark,
 * not an error. No state is kept here between calls; what a result depends on comes in through the
 * database and the StatementColumn.
 */
#include "reports/item_expressions.h"
#include "app/books_generation.h"

#include "platform/db/jet_translator.h"
#include "platform/db/money.h"
#include "reports/statement_formula.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace ad::reports {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

bool isOperator(QChar c)
{
    return c == u'+' || c == u'-' || c == u'*' || c == u'/';
}

// Doubles are shown with two decimals, so 12.5 becomes 12.50; other types keep their own text, so
// an integer 12 stays 12.
QString remarkText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

// Text before the "#" marker of a key or month line.
QString beforeMarker(const QString &line)
{
    const int at = line.indexOf(u'#');
    return at < 0 ? line : line.left(at);
}

int lineAfterFirst(const QStringList &lines, const QString &line)
{
    if (line.isEmpty())
        return -1;
    for (int i = 1; i < lines.size(); ++i)
        if (lines.at(i) == line)
            return i;
    return -1;
}

// The first roll-up total of a code; rows numbered 9999 are set aside.
// A null bh is read: only 9999 hides a row.
std::optional<QVariantList> rolledUpTotal(db::Database &db, const QString &table, const QString &code)
{
    // The table name is joined into the SQL, so callers pass fixed names. Callers also read the
    // columns by position: 3 is debit and 4 is credit, with null amounts already turned into 0.
    const auto rows = db.rows("SELECT kmbh, kmmc, kmfx, IFNULL(jf, 0), IFNULL(df, 0) FROM " + table +
                                  " WHERE kmbh = ?1 AND bh IS NOT 9999 ORDER BY rowid LIMIT 1",
                              {code});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// Debit less credit, or the other way round for the credit side; side -1
// follows the account's own direction.
double netBySide(int accountSide, const QString &kmfx, double jf, double df)
{
    // Side 2 forces credit and side 1 forces debit; otherwise only the direction 贷 counts as
    // credit, and an empty direction falls to debit. With jf 100 and df 30 the result is 70 on the
    // debit side and -70 on the credit side.
    const bool credit = accountSide == 2 || (accountSide != 1 && kmfx == QStringLiteral("贷"));
    return credit ? db::addFigures(df, -jf) : db::addFigures(jf, -df);
}

QString totalRemarkHead(const QVariantList &row)
{
    return row.at(0).toString() + ">>" + row.at(1).toString() + ">>方向" + row.at(2).toString() + ">>";
}

// One column (jf or df) of one totals table, kinds 2 to 5.
ItemValue totalColumn(db::Database &db, const QString &table, bool credit, const QString &term)
{
    const auto row = rolledUpTotal(db, table, termAccountCode(db, term));
    if (!row)
        return {};
    const double amount = row->at(credit ? 4 : 3).toDouble();
    return {amount, totalRemarkHead(*row) + money(amount) + kLineEnd};
}

} // namespace

// Both "1001+1002" and "1001" give 5, so the text before the returned position is the first term
// in either case.
int SIGNPOS(const QString &text)
{
    for (int i = 0; i < text.size(); ++i)
        if (isOperator(text.at(i)))
            return i + 1;
    return int(text.size()) + 1;
}

int zcallkmcd(db::Database &db, int level)
{
    const auto rows = db.rows("SELECT kmcd FROM kmcd WHERE bh = ?1", {level - 1});
    if (rows.isEmpty() || rows.first().value(0).isNull())
        return -1;
    return rows.first().value(0).toInt();
}

// For 1000 and above it the last row is the answer. Rows are sorted by month and, within a month,
// from the longest key to the shortest, so the plain six-character key wins over a longer key of
// the same month. For 2023 with 202311 and 202312 the result is 202312.
QString zdnyfget(db::Database &db, int offset)
{
    QVector<QVariantList> rows;
    if (offset > 1000) {
        rows = db.rows(app::ledgerSql(db, "SELECT yf FROM {flzyf} WHERE substr(yf, 1, length(?1)) = ?1 "
                       "ORDER BY substr(yf, 1, 6), length(yf) DESC"),
                       {QString::number(offset)});
        return rows.isEmpty() ? QString() : rows.last().value(0).toString();
    }
    if (offset == 999) {
        rows = db.rows(app::ledgerSql(db, "SELECT yf FROM {flzyf} ORDER BY substr(yf, 1, 6) LIMIT 1"));
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    }
    if (offset == 1000) {
        rows = db.rows(app::ledgerSql(db, "SELECT yf FROM {flzyf} ORDER BY substr(yf, 1, 6), length(yf) DESC"));
        return rows.isEmpty() ? QString() : rows.last().value(0).toString();
    }
    // Other numbers, such as 100, stand for no month; VALUE then returns an empty item.
    return {};
}

QString termAccountCode(db::Database &db, const QString &term)
{
    // Plain digits, the usual term, skip the number parser.
    const bool digits = !term.isEmpty() && std::all_of(term.begin(), term.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    // The number test comes before the split at the dot, so 1001.01 stays whole as a code and is
    // not read as name 1001 at level 1.
    bool number = digits;
    if (!digits)
        term.toDouble(&number);
    if (number)
        return term;
    QString name = term;
    int level = 1;
    const int dot = term.lastIndexOf(u'.');
    // "银行存款.2" becomes the name 银行存款 at level 2. When the part after the last dot is not an
    // integer, the dot belongs to the name and the level stays 1.
    if (dot > 0) {
        bool ok = false;
        const int l = term.mid(dot + 1).toInt(&ok);
        if (ok) {
            name = term.left(dot);
            level = l;
        }
    }
    const int length = zcallkmcd(db, level);
    if (length <= 0)
        return {};
    // A prefix test rather than LIKE, so that wildcard characters in a name
    // are matched as themselves.
    const auto rows = db.rows("SELECT KMBH FROM KMK WHERE substr(KMMC, 1, length(?1)) = ?1 AND length(KMBH) = ?2 "
                              "ORDER BY rowid LIMIT 1",
                              {name, length});
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

QString monthsBack(const QString &monthKey, int months)
{
    // Counting from day 1 keeps addMonths from having to adjust the day. 202301 less 2 months
    // gives 202211, and a key such as 202313 gives an invalid date and so an empty string.
    const QDate first(monthKey.left(4).toInt(), monthKey.mid(4, 2).toInt(), 1);
    if (!first.isValid())
        return {};
    return first.addMonths(-months).toString(QStringLiteral("yyyyMM"));
}

ItemValue VALUE(db::Database &db, const StatementColumn &column, const QString &term)
{
    const QString code = termAccountCode(db, term);
    const QStringList &lines = column.query;

    const int keyAt = lineAfterFirst(lines, column.keyLine);
    QVariant key = code;
    if (keyAt >= 0 && !column.keyIsText) {
        // A numeric key column needs a number to compare with. A code that doesn't parse becomes
        // an empty QVariant and not 0, so it can't pass for an account numbered 0.
        bool ok = false;
        const double n = code.toDouble(&ok);
        key = ok ? QVariant(n) : QVariant();
    }

    const int monthAt = lineAfterFirst(lines, column.monthLine);
    QString month;
    bool monthPrefix = false;  // LIKE the month's prefix rather than = the month
    if (monthAt >= 0) {
        // Offset -1 takes the month as it stands, 100 and above go through zdnyfget, and the rest
        // count back from the selected month. The last case adds the Jet wildcard: 202303 with
        // offset 1 gives 202302*, which also matches longer keys of that month.
        const int offset = column.monthOffset;
        if (offset == -1) {
            month = column.stage == MonthStatement ? column.selectedMonth : column.lastMonth;
        } else if (offset >= 100) {
            month = zdnyfget(db, offset);
            if (month.isEmpty())
                return {};
        } else {
            month = monthsBack(column.selectedMonth, offset);
            if (month.isEmpty())
                return {};
            month += u'*';
            monthPrefix = true;
        }
    }

    // The column's query with its key and month lines taking parameters,
    // bound in the order of the lines.
    QString sql;
    // The placeholders have no names, so each value must be appended in the same step that writes
    // its question mark. This holds whichever of the two lines comes first in the query.
    QVariantList params;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            sql += u'\n';
        if (i == keyAt) {
            sql += beforeMarker(column.keyLine) + QLatin1String(" = ?");
            params << key;
        } else if (i == monthAt) {
            sql += QLatin1String("  ") + beforeMarker(column.monthLine) +
                   (monthPrefix ? QLatin1String(" LIKE ?") : QLatin1String(" = ?"));
            params << month;
        } else {
            sql += lines.at(i);
        }
    }

    QVariantList row;
    // Queries prepared for another database would read that database's data, so the addresses are
    // compared first. Either way only the first row counts.
    if (column.queries && &column.queries->database() == &db) {
        row = column.queries->firstRow(sql, params);
    } else {
        const auto rows = db::jet::rows(db, sql, params);
        if (!rows.isEmpty())
            row = rows.first();
    }
    if (row.isEmpty())
        return {};
    ItemValue out;
    // The leading fields are amounts, one per sign, and the rest are remark fields. The smaller
    // size guards against a row with fewer fields than signs.
    const int fetched = std::min(int(column.signs.size()), int(row.size()));
    for (int i = 0; i < fetched; ++i) {
        double v = row.at(i).toDouble();
        const QString absolute = column.absolutes.value(i);
        // The absolute value is taken before the sign is applied, so -50 with a minus sign counts
        // as -50 and not as 50. An empty or absent mark, or "n", leaves the value alone.
        if (!absolute.isEmpty() && absolute != u"n")
            v = std::fabs(v);
        out.amount += column.signs.at(i) == u"+" ? v : -v;
    }
    for (int i = fetched; i < row.size(); ++i)
        out.remark += ">>" + remarkText(row.at(i));
    out.remark += kLineEnd;
    return out;
}

ItemValue VALUEtzfl(db::Database &db, const StatementColumn &column, const QString &term)
{
    const QString code = termAccountCode(db, term);
    ItemValue out;
    if (const auto row = rolledUpTotal(db, "ztzfl1", code)) {
        const double jf = row->at(3).toDouble(), df = row->at(4).toDouble();
        out.amount = netBySide(column.accountSide, row->at(2).toString(), jf, df);
        out.remark = totalRemarkHead(*row) + "借" + money(jf) + "贷" + money(df) + "余" + money(out.amount) + kLineEnd;
    }
    // Either table may lack the account, and each row is signed by its own direction. The balance
    // written here is the running total: an adjusting net of 100 followed by a reclassifying net
    // of -30 shows 70.00.
    if (const auto row = rolledUpTotal(db, "ztzfl1cfl", code)) {
        const double jf = row->at(3).toDouble(), df = row->at(4).toDouble();
        out.amount = db::addFigures(out.amount, netBySide(column.accountSide, row->at(2).toString(), jf, df));
        out.remark += "重分类" + kLineEnd + totalRemarkHead(*row) + "借" + money(jf) + "贷" + money(df) + "余" +
                      money(out.amount) + kLineEnd;
    }
    return out;
}

ItemValue VALUEtzfl2(db::Database &db, const QString &term)
{
    return totalColumn(db, "ztzfl1", false, term);
}

ItemValue VALUEtzfl3(db::Database &db, const QString &term)
{
    return totalColumn(db, "ztzfl1", true, term);
}

ItemValue VALUEtzfl4(db::Database &db, const QString &term)
{
    return totalColumn(db, "ztzfl1cfl", false, term);
}

ItemValue VALUEtzfl5(db::Database &db, const QString &term)
{
    return totalColumn(db, "ztzfl1cfl", true, term);
}

ItemValue VALUEtzfl6(db::Database &db, const QString &term)
{
    const QString code = termAccountCode(db, term);
    const auto rows = db.rows(app::ledgerSql(db, "SELECT kmfx FROM {FLZLR} WHERE kmbh = ?1 LIMIT 1"), {code});
    ItemValue out;
    // The direction travels in the remark while the amount stays 0. No line end is added, because
    // evaluateItem hands this text back as the whole result.
    if (!rows.isEmpty())
        out.remark = rows.first().value(0).toString();
    return out;
}

ItemValue evaluateItem(int kind, const QString &cellText, const TermEvaluator &term)
{
    ItemValue out;
    // The first two characters are dropped unchecked and replaced by the parser's own mark, so the
    // cell text must start with its two-character "#=".
    for (const FormulaTerm &t : parseStatementFormula(kFormulaMark + cellText.mid(2))) {
        // An empty term, or an operator alone at the end, adds nothing.
        const QString account = termAccountText(t.code);
        if (account.isEmpty())
            continue;
        const ItemValue v = term(account);
        if (kind == 6)
            return {0, v.remark};
        // With 100 and 30 for the terms of "#=1001-1002", kind 0 gives 130 and kinds 1 to 5 give
        // 70. The remarks are joined in term order whatever the sign.
        out.amount = db::addFigures(out.amount, kind == 0 || t.sign == u'+' ? v.amount : -v.amount);
        out.remark += v.remark;
    }
    return out;
}

ItemValue zgetkjgtocell(db::Database &db, const StatementColumn &column, int kind, const QString &cellText)
{
    // The lambdas hold references to db and column, which is enough because evaluateItem calls
    // them before it returns.
    switch (kind) {
    case 0:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl(db, column, t); });
    case 1:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUE(db, column, t); });
    case 2:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl2(db, t); });
    case 3:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl3(db, t); });
    case 4:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl4(db, t); });
    case 5:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl5(db, t); });
    case 6:
        return evaluateItem(kind, cellText, [&](const QString &t) { return VALUEtzfl6(db, t); });
    default:
        throw std::invalid_argument("报表项目公式的种类应为0到6");
    }
}

} // namespace ad::reports
