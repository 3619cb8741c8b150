/*
 * Builds the text of a WHERE clause from condition rows as a list of small pieces: the opening
 * word or joiner, the field, the operator and the value. buildWhereLines walks the rows once and
 * hands each value to a helper that either checks it as a number or quotes and escapes it. A row
 * that breaks a rule ends the whole build through fail, so a caller gets a complete list or a
 * ConditionError. Brackets are copied as the rows carry them, without a balance check, so
 * repairBrackets has to run on the rows first.
 */
#include "query/where_builder.h"

#include <QRegularExpression>

#include <cmath>

namespace ad::query {

namespace {

// Compared whole, so "= 1 or kmbh =" is not taken for "=". A match is copied into the SQL as it
// stands.
const QStringList kComparisons = {"=", ">", ">=", "<", "<=", "<>"};
const QStringList kMarkers = {QStringLiteral("月份字段"), QStringLiteral("#=字段"), QStringLiteral("分组字段")};

// An empty value is left out, so messages about 空 or marker rows end at the operator.
QString rowText(const ConditionRow &r)
{
    QString t = r.zdnamec + " " + r.zdtj;
    if (!r.zdtjvalue.isEmpty())
        t += " " + r.zdtjvalue;
    return t;
}

[[noreturn]] void fail(const ConditionRow &r, const QString &why)
{
    // The two-argument arg() fills both places in one pass, so a "%2" typed inside a condition is
    // not mistaken for a placeholder.
    throw ConditionError(QStringLiteral("查询条件“%1”有误：%2").arg(rowText(r), why));
}

int requireWhole(const ConditionRow &r)
{
    const auto n = wholeNumber(r.zdtjvalue);
    if (!n)
        fail(r, QStringLiteral("“%1”的取值应为整数").arg(r.zdtj));
    return *n;
}

// The value is a separate argument because 区间 checks each half of the row's value by itself. The
// checked text is returned rather than a double, which keeps the digits as typed.
QString requireNumber(const ConditionRow &r, const QString &value)
{
    const auto n = numberText(value);
    if (!n)
        fail(r, QStringLiteral("字段“%1”是数值型，取值应为数字").arg(r.zdnamec));
    return *n;
}

QString questionMarks(int n)
{
    return "'" + QString(qMax(0, n), '?') + "'";
}

// First value of a row on the account-name or account-code field.
std::optional<QString> conditionOn(const QVector<ConditionRow> &rows, const QString &field, bool skipLevels)
{
    // The first matching row wins. With skipLevels a 级次 row is passed over, because its value is a
    // level number and not the start of an account code.
    for (const ConditionRow &r : rows)
        if (r.zdnamee.compare(field, Qt::CaseInsensitive) == 0 && !(skipLevels && r.zdtj == QStringLiteral("级次")))
            return r.zdtjvalue;
    return std::nullopt;
}

// Turns a 级次 value into a code length, adjusted to the account that other rows name; a name row
// takes precedence over a code row. With lengths 4, 6, 8, level 3 and code 1122 with no
// 8-character account below it, the count is 0, n drops to 2 and the result is 6. Only one step up
// is taken.
int levelLengthOf(const ConditionRow &row, const QVector<ConditionRow> &rows, WhereLookup &lookup)
{
    int n = requireWhole(row);
    if (n > 0) {
        const int l0 = lookup.levelLength(n);
        if (l0 <= 0)
            fail(row, QStringLiteral("科目代码结构中没有第%1级").arg(n));
        // Stays empty when no row names an account; the level is then used as asked.
        std::optional<qint64> count;
        if (const auto name = conditionOn(rows, "kmmc", false))
            count = lookup.countAccounts(true, *name, l0);
        else if (const auto code = conditionOn(rows, "kmbh", true))
            count = lookup.countAccounts(false, *code, l0);
        if (count && *count == 0)
            --n;  // no account of that level there: one level up
    } else if (n == -1) {
        // A length of 0 falls through to levelLength(-1), the deepest level of the chart.
        if (const auto name = conditionOn(rows, "kmmc", false)) {
            const int l = lookup.longestCodeUnder(lookup.firstCodeByName(*name));
            if (l > 0)
                return l;
        }
    }
    // n is 0 here either because 0 was typed or because level 1 had no account and was lowered;
    // both get the message about no higher level.
    const int l = lookup.levelLength(n);
    if (l <= 0)
        fail(row, n == 0 ? QStringLiteral("没有更高的科目级次") : QStringLiteral("科目代码结构中没有这一级次"));
    return l;
}

} // namespace

QString modePrefix(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("tbl1.");
    case 2: return QStringLiteral("tbl2.");
    case 3: return QStringLiteral("pzk.");
    default: return {};
    }
}

const QStringList &editorOperators()
{
    static const QStringList words = {"=",  ">",   ">=", "<",  "<=", "<>", "长度", "区间", "月份",
                                      "级次", "PPS", "象",  "不象", "含",  "不含", "空",   "不空"};
    return words;
}

// PPS is the one word here that editorOperators offers too.
const QStringList &samplingOperators()
{
    static const QStringList words = {"PPS", QStringLiteral("属性抽样"), QStringLiteral("停走抽样"),
                                      QStringLiteral("发现抽样")};
    return words;
}

bool isSamplingOperator(const QString &zdtj)
{
    return samplingOperators().contains(zdtj);
}

bool isNumericType(int zdlx)
{
    return zdlx == 2 || zdlx == 4 || zdlx == 5;
}

bool isIncomplete(const ConditionRow &row)
{
    if (row.zdnamec.isEmpty() || row.zdtj.isEmpty() || row.andor.isEmpty())
        return true;
    // Operators that stand complete without a value. Anything else, an unknown word included,
    // counts as incomplete while its value is empty.
    static const QStringList valueless = {QStringLiteral("空"), QStringLiteral("不空"), QStringLiteral("分组字段"),
                                          QStringLiteral("月份字段"), QStringLiteral("#=字段")};
    return !valueless.contains(row.zdtj) && row.zdtjvalue.isEmpty();
}

// Pairs brackets with a stack of row indexes. If rows 0 and 1 open and row 2 closes, row 2 takes
// row 1 off the stack, row 0 is left over and its "(" is dropped.
QStringList repairBrackets(QVector<ConditionRow> &rows)
{
    QStringList dropped;
    // Sets the caller's own row to "0", so buildWhereLines no longer sees the bracket.
    auto drop = [&](ConditionRow &r, QString &bracket, const QString &glyph, const QString &why) {
        bracket = "0";
        dropped << QStringLiteral("条件“%1”的“%2”%3，已略去").arg(rowText(r), glyph, why);
    };
    // Rows whose opening bracket waits for its closing one, innermost last.
    QVector<int> open;
    for (int i = 0; i < rows.size(); ++i) {
        ConditionRow &r = rows[i];
        const bool opens = r.kh1 == "1", closes = r.kh2 == "1";
        if (opens && closes)
            continue;  // a group of its own, wherever it stands
        if (opens)
            open << i;
        else if (closes && open.isEmpty())
            drop(r, r.kh2, ")", QStringLiteral("没有对应的“(”"));
        else if (closes)
            open.removeLast();
    }
    for (int i : open)
        drop(rows[i], rows[i].kh1, "(", QStringLiteral("没有对应的“)”"));
    return dropped;
}

// Out-of-range positions clamp to the ends. With twelve months, 1 gives index 0, 99 gives index
// 11, -1 gives 12 - 1 = 11, and -20 gives -8, raised to 0.
std::optional<QString> monthOf(const QStringList &months, int n)
{
    if (months.isEmpty())
        return std::nullopt;
    const int count = int(months.size());
    if (n > 0)
        return months[qMin(n, count) - 1];
    if (n < 0)
        return months[qMax(count + n, 0)];
    return months.first();
}

QString quoted(const QString &value)
{
    QString v = value;
    v.replace('\'', "''");
    return "'" + v + "'";
}

// The result has no surrounding quotes, so callers can put * outside it: 5*? becomes 5[*][?].
// Apostrophes are already doubled here, and passing the result through quoted would double them
// again.
QString likeLiteral(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if (c == '*' || c == '?' || c == '#' || c == '[')
            out += QStringLiteral("[") + c + "]";
        else if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out;
}

std::optional<QString> numberText(const QString &value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString v = value.trimmed();
    if (!number.match(v).hasMatch())
        return std::nullopt;
    // "1e999" has the shape of a number but no finite value.
    bool ok = false;
    if (!std::isfinite(v.toDouble(&ok)) || !ok)
        return std::nullopt;
    return v;
}

std::optional<int> wholeNumber(const QString &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Letters of any script pass, so Chinese field names are accepted; blanks, dots, quotes and
// brackets are refused. The empty test comes first because front() needs a character.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == '_'))
            return false;
    return true;
}

WhereLines buildWhereLines(const QVector<ConditionRow> &rows, int mode, WhereLookup &lookup)
{
    WhereLines out;
    QStringList &e = out.entries;
    const QString prefix = modePrefix(mode);
    bool first = true;
    for (const ConditionRow &r : rows) {
        // The first row's joiner is checked as well, although it is never written.
        const QString andor = r.andor.trimmed().toLower();
        if (andor != "and" && andor != "or")
            fail(r, QStringLiteral("条件之间只能用“and”或“or”连接"));
        if (!isPlainName(r.zdnamee))
            fail(r, QStringLiteral("字段“%1”在查询字典中没有可用的字段名").arg(r.zdnamec));
        const bool open = r.kh1 == "1";
        if (first) {
            // The caller has already begun the WHERE, so neither that word nor this row's and/or
            // is added.
            if (mode == 3)
                e << (open ? "   (" : "   ") + prefix + r.zdnamee;
            else
                e << " where " << (open ? "  (" : "  ") + prefix + r.zdnamee;
            first = false;
        } else {
            e << "   " + andor << (open ? "  ( " : "  ") + prefix + r.zdnamee;
        }

        const QString &op = r.zdtj;
        const QString &v = r.zdtjvalue;
        const bool numeric = isNumericType(r.zdlx);
        if (kComparisons.contains(op) || isSamplingOperator(op)) {
            e << "  " + op;
            if (isSamplingOperator(op))
                out.samplingRows << r;
            // A sampling value is quoted even on a numeric field, so "1000,5" passes here without
            // the number check.
            e << (numeric && !isSamplingOperator(op) ? requireNumber(r, v) : quoted(v));
        } else if (op == QStringLiteral("空")) {
            e << " is null ";
        } else if (op == QStringLiteral("不空")) {
            e << " is not null ";
        } else if (op == QStringLiteral("长度")) {
            e << "   like  " << questionMarks(requireWhole(r));
        } else if (op == QStringLiteral("级次")) {
            e << "   like  " << questionMarks(levelLengthOf(r, rows, lookup));
        } else if (op == QStringLiteral("月份")) {
            const auto m = lookup.month(requireWhole(r));
            if (!m)
                fail(r, QStringLiteral("分类帐中还没有月份，请先生成分类帐"));
            e << "   like  " << "'*" + likeLiteral(*m) + "*'";
        } else if (op == QStringLiteral("区间")) {
            // Splits at the first dash: "100--5" gives 100 and -5, while "-5-5" has an empty lower
            // bound and gets the message.
            const int dash = v.indexOf('-');
            const QString a = dash < 0 ? QString() : v.left(dash);
            const QString b = dash < 0 ? QString() : v.mid(dash + 1);
            if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
                fail(r, QStringLiteral("区间应写成“下限-上限”"));
            if (numeric)
                e << "     between " + requireNumber(r, a) + " and " + requireNumber(r, b);
            else
                e << "     between " + quoted(a) + " and " + quoted(b);
        } else if (op == QStringLiteral("象")) {
            // LIKE patterns are quoted text whatever the field's type, so an amount beginning with
            // 1 is sought as '1*'.
            e << " like  " << "'" + likeLiteral(v) + "*'";
        } else if (op == QStringLiteral("不象")) {
            e << " not like  " << "'" + likeLiteral(v) + "*'";
        } else if (op == QStringLiteral("含")) {
            e << " like  " << "'*" + likeLiteral(v) + "*'";
        } else if (op == QStringLiteral("不含")) {
            e << " not like  " << "'*" + likeLiteral(v) + "*'";
        } else if (kMarkers.contains(op)) {
            // Markers only tag the field line for the fetch formulas.
            QString &line = e.last();
            line += op;
            // Value 3 turns yf into yf月份字段3. An empty value, or one that is not a whole number of
            // at least 1, leaves the bare marker.
            if (op == QStringLiteral("月份字段"))
                if (const auto n = wholeNumber(v); n && *n >= 1)
                    line += QString::number(*n);
        } else {
            fail(r, QStringLiteral("不认识的运算符“%1”").arg(op));
        }
        if (r.kh2 == "1")
            e << "   )";
    }
    return out;
}

} // namespace ad::query
