/*
 * Gives a SQLite connection the functions and LIKE matching of Jet SQL, as C callbacks over a
 * handful of plain Qt helpers. registerFunctions binds the names. SQLite then calls back with its
 * values, and a callback deals with Null, turns the arguments into text, a number or raw UTF-8
 * bytes, and sets one result or one error on the context. The rounding, number-to-text, VAL,
 * pattern and FORMAT helpers need no connection, so C++ code can get the same answers as a query.
 * Nothing is kept between calls but the parsed pattern that fnLike leaves with the running
 * statement.
 */
#include "platform/db/jet_functions.h"

#include <QDate>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace ad::db::jet {

// Given as the ESCAPE character, this control character switches fnLike from the standard % and _
// to the Jet wildcards * ? # and [ ]. Whoever writes the SQL must take it from here, or the
// pattern is read by the wrong rules.
QChar likeMarker()
{
    return QChar(0x01);
}

// ---- plain helpers ----

QString doubleToString(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return QString::number(v);
    if (v == 0)
        return QStringLiteral("0");
    // Below 1e15 a whole double converts to qint64 exactly, so amounts print in full without an
    // exponent.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, not
    // 0.30000000000000004.
    QString s = QString::number(v, 'g', 15);
    int e = s.indexOf('e');
    if (e < 0)
        return s;
    // 1e+20 -> 1E+20, 1e-07 -> 1E-07 as the original runtime writes it
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    QChar sign = exp.startsWith('-') ? '-' : '+';
    if (exp.startsWith('-') || exp.startsWith('+'))
        exp = exp.mid(1);
    // The exponent keeps at least two digits and loses zeros beyond that, so 07 stays 07 and 100
    // stays 100.
    while (exp.size() > 2 && exp.startsWith('0'))
        exp = exp.mid(1);
    if (exp.size() < 2)
        exp.prepend('0');
    return mant + 'E' + sign + exp;
}

// Rounds to `decimals` places with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4, and
// 0.125 at two places scales to 12.5, rounds to 12 and returns 0.12. formatNumber does not use it,
// since its ties go away from zero.
double roundHalfEven(double v, int decimals)
{
    if (std::isnan(v) || std::isinf(v))
        return v;
    const double p = std::pow(10.0, decimals);
    const double scaled = v * p;
    // Near 2^53 (about 9.007e15) a double has no fraction left to round, and scaling up and back
    // could only add error.
    if (std::fabs(scaled) >= 9e15)
        return v;
    // nearbyint obeys the thread's current rounding mode, so the mode is set for this one call and
    // then put back for the caller.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(scaled);
    std::fesetround(old);
    return decimals == 0 ? r : r / p;
}

// Reads the number a text starts with and ignores what follows: "12abc" gives 12, "-1.5D2x" gives
// -150, and text that starts with no number gives 0. It never fails.
double val(const QString &text)
{
    // Blanks, tabs and line feeds are skipped anywhere in the number.
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            s.append(c);
    // &H starts a hexadecimal and &O an octal number: "&HFF" gives 255 and "&O17" gives 15. The
    // prefix alone gives 0.
    if (s.startsWith("&H", Qt::CaseInsensitive) || s.startsWith("&O", Qt::CaseInsensitive)) {
        const int base = s.at(1).toUpper() == 'H' ? 16 : 8;
        qint64 n = 0;
        int i = 2;
        for (; i < s.size(); ++i) {
            // toInt answers 0 for a character that is no hex digit, so `digit` must tell a real 0
            // from a failure. The test against the base then ends an octal number at 8 or 9:
            // "&O18" gives 1.
            int d = QString(s.at(i)).toInt(nullptr, 16);
            bool digit = s.at(i).isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(s.at(i)));
            if (!digit || d >= base)
                break;
            n = n * base + d;
        }
        return double(n);
    }
    int i = 0;
    QString num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num += s[i++];
    bool digits = false, dot = false;
    while (i < s.size()) {
        QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            num += c;
            digits = true;
        } else if (c == '.' && !dot) {
            num += c;
            dot = true;
        } else {
            break;
        }
        ++i;
    }
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        int j = i + 1;
        QString exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp += s[j++];
        int start = j;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128)
            exp += s[j++];
        if (j > start)
            num += exp;
    }
    if (!digits)
        return 0;
    return num.toDouble();
}

// ---- LIKE ----

namespace {

// One step of a parsed Jet pattern. Each kind but Star takes exactly one character of the text;
// Star takes any run, the empty one included.
struct PatternItem {
    enum Kind { Star, One, Digit, Char, Class } kind;
    QChar ch;                                  // Char (case-folded)
    std::vector<std::pair<QChar, QChar>> ranges;  // Class (case-folded)
    // Set for [!...]: the class then matches the characters outside its ranges.
    bool negate = false;
};

using Pattern = std::vector<PatternItem>;

// Folds the whole pattern once, so that matching has to fold the text alone. "A*[!0-9]" becomes
// Char a, Star, and a negated Class with the range 0 to 9.
Pattern parsePattern(const QString &pattern)
{
    Pattern out;
    const QString p = pattern.toCaseFolded();
    for (int i = 0; i < p.size(); ++i) {
        QChar c = p[i];
        PatternItem item{PatternItem::Char, c, {}, false};
        if (c == '*') {
            // Neighbouring stars mean the same as one, and a single one saves the matcher useless
            // steps.
            if (!out.empty() && out.back().kind == PatternItem::Star)
                continue;
            item.kind = PatternItem::Star;
        } else if (c == '?') {
            item.kind = PatternItem::One;
        } else if (c == '#') {
            item.kind = PatternItem::Digit;
        } else if (c == '[') {
            // Up to the closing bracket the wildcards lose their meaning, so [*] matches a star
            // itself.
            int close = p.indexOf(']', i + 1);
            if (close < 0) {
                item.kind = PatternItem::Char;  // a lone [ matches itself
            } else {
                item.kind = PatternItem::Class;
                int j = i + 1;
                if (j < close && p[j] == '!') {
                    item.negate = true;
                    ++j;
                }
                for (; j < close; ++j) {
                    // A dash makes a range only with a character on both sides inside the
                    // brackets: [a-c] is one range, while [a-] holds a and the dash as two single
                    // characters.
                    if (j + 2 < close && p[j + 1] == '-') {
                        item.ranges.push_back({p[j], p[j + 2]});
                        j += 2;
                    } else {
                        item.ranges.push_back({p[j], p[j]});
                    }
                }
                // Leaves i on the closing bracket; the loop's own step moves past it.
                i = close;
            }
        }
        out.push_back(item);
    }
    return out;
}

// Tests one character, which the caller must have folded already, as the pattern was folded in
// parsePattern.
bool itemMatches(const PatternItem &item, QChar c)
{
    switch (item.kind) {
    case PatternItem::One: return true;
    // ASCII digits alone count; a full-width digit does not match #.
    case PatternItem::Digit: return c.unicode() >= '0' && c.unicode() <= '9';
    case PatternItem::Char: return item.ch == c;
    case PatternItem::Class: {
        bool in = false;
        for (const auto &r : item.ranges)
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        return in != item.negate;
    }
    // matchParsed handles stars before it asks here.
    case PatternItem::Star: return false;
    }
    return false;
}

// Matches the whole text without recursion by remembering the latest star and where its run began.
// On a mismatch that star takes one more character and the rest is tried again. For *ab on "aab",
// b fails against the second a, the star takes the first a, and then ab fits. Earlier stars need
// no second try, because the latest one can absorb whatever they could have.
bool matchParsed(const Pattern &p, const QString &t)
{
    size_t pi = 0;
    int ti = 0;
    size_t starP = SIZE_MAX;
    int starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == PatternItem::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && itemMatches(p[pi], t[ti].toCaseFolded())) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern must be stars, which match nothing at
    // all.
    while (pi < p.size() && p[pi].kind == PatternItem::Star)
        ++pi;
    return pi == p.size();
}

// The standard LIKE with an ESCAPE character (% _), ASCII letters without case.
bool sqlLike(const QString &p, const QString &t, QChar esc, int pi = 0, int ti = 0)
{
    // Characters outside ASCII are compared exactly, unlike in the Jet matcher, which folds them
    // too.
    auto fold = [](QChar c) { return c.unicode() < 128 ? c.toLower() : c; };
    while (pi < p.size()) {
        QChar c = p[pi];
        if (c == esc && pi + 1 < p.size()) {
            if (ti >= t.size() || p[pi + 1] != t[ti])
                return false;
            pi += 2;
            ++ti;
        } else if (c == '%') {
            while (pi < p.size() && p[pi] == '%')
                ++pi;
            // A closing % takes all that remains, so no position needs trying.
            if (pi == p.size())
                return true;
            // Otherwise the rest of the pattern is tried from each later position in turn, and the
            // first fit decides.
            for (int k = ti; k <= t.size(); ++k)
                if (sqlLike(p, t, esc, pi, k))
                    return true;
            return false;
        } else if (c == '_') {
            if (ti >= t.size())
                return false;
            ++pi;
            ++ti;
        } else {
            if (ti >= t.size() || fold(c) != fold(t[ti]))
                return false;
            ++pi;
            ++ti;
        }
    }
    return ti == t.size();
}

} // namespace

// Parses the pattern anew on each call; for a scan over many rows fnLike keeps the parsed form
// instead.
bool likeMatch(const QString &pattern, const QString &text)
{
    return matchParsed(parsePattern(pattern), text);
}

// ---- FORMAT ----

namespace {

// Formats by a mask of up to three sections, for positive, negative and zero. The value is scaled
// to a whole count of its last decimal, rounded, and its digits are cut in two: 1234.5 with
// "#,##0.00" gives 123450, then 1234 and 50, then "1,234.50".
QString formatNumber(double v, const QString &fmtIn)
{
    QString fmt = fmtIn;
    QStringList sections = fmt.split(';');
    // A negative section brings its own marks, so the sign is dropped: -5 with "0.00;(0.00)" gives
    // "(5.00)". Where that section is missing or empty the first one serves, with a minus in
    // front.
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        fmt = sections[1];
        v = -v;
    } else if (v == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        fmt = sections[2];
    } else {
        fmt = sections[0];
    }
    // Only the value is scaled here; the % itself comes out later as literal text after the
    // digits.
    const bool percent = fmt.contains('%');
    if (percent)
        v *= 100;
    const int dot = fmt.indexOf('.');
    // `decimals` is how many places are rounded to, `minDecimals` how many must show. "0.0#" gives
    // 2 and 1, so 1.25 shows as 1.25 and 1 as 1.0.
    int decimals = 0, minDecimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < fmt.size(); ++i) {
            if (fmt[i] == '0') {
                ++decimals;
                minDecimals = decimals;
            } else if (fmt[i] == '#') {
                ++decimals;
            } else {
                break;
            }
        }
    const QString intPart = dot >= 0 ? fmt.left(dot) : fmt;
    const bool group = intPart.contains(',');
    const int minInt = int(intPart.count('0'));
    // Jet rounds half away from zero here (unlike CINT).
    const double p = std::pow(10.0, decimals);
    // The factor just above 1 lifts a tie that binary stores slightly too low: 1.005 * 100 is
    // 100.49999999999999, which would round to 100, but with the factor it rounds to 101 and shows
    // as 1.01.
    double scaled = std::round(std::fabs(v) * p * (1 + 4 * std::numeric_limits<double>::epsilon()));
    // A negative that rounds to zero loses its minus: -0.001 with "0.00" shows 0.00.
    const bool negative = v < 0 && scaled != 0;
    QString digits = QString::number(scaled, 'f', 0);
    // Leaves at least one digit before the decimals, so the cut below cannot run short: 5 with two
    // decimals becomes 005, then 0 and 05.
    while (digits.size() <= decimals)
        digits.prepend('0');
    QString ip = digits.left(digits.size() - decimals);
    QString fp = digits.right(decimals);
    while (fp.size() > minDecimals && fp.endsWith('0'))
        fp.chop(1);
    // The zeros in the mask decide how many leading zeros show: 0.5 gives ".50" with "#.00" but
    // "0.50" with "0.00".
    ip.remove(QRegularExpression("^0+"));
    while (ip.size() < minInt)
        ip.prepend('0');
    // Working from the right keeps the positions still to come unchanged: 1234567 gets a comma at
    // 4, then at 1.
    if (group)
        for (int i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, ',');
    // Literal text around the digits is kept ("0.00元").
    QString prefix, suffix;
    int first = int(fmt.indexOf(QRegularExpression("[0#.,]")));
    int last = int(fmt.lastIndexOf(QRegularExpression("[0#.,]")));
    if (first >= 0) {
        prefix = fmt.left(first);
        suffix = fmt.mid(last + 1);
    }
    prefix.remove('"');
    suffix.remove('"');
    QString body = ip + (fp.isEmpty() ? QString() : "." + fp);
    // A mask of # alone leaves no digit for zero; one 0 is shown rather than nothing.
    if (body.isEmpty())
        body = "0";
    // The minus goes before the literal prefix: -5 with "¥0.00" gives "-¥5.00".
    return (negative ? "-" : "") + prefix + body + suffix;
}

// Tries the layouts in turn on the part before a blank or a T, so a time of day is ignored. A
// number such as 20230105 passes too, through its text. On false, `date` is left invalid.
bool parseDate(const QVariant &value, QDate &date)
{
    QString s = value.toString().trimmed();
    static const char *layouts[] = {"yyyyMMdd", "yyyy-MM-dd", "yyyy/MM/dd", "yyyy-M-d", "yyyy/M/d"};
    QString head = s.section(' ', 0, 0).section('T', 0, 0);
    for (const char *l : layouts) {
        date = QDate::fromString(head, QString::fromLatin1(l));
        if (date.isValid())
            return true;
    }
    return false;
}

} // namespace

// Formats a value by a named format, a date mask or a number mask. A value that does not fit its
// mask comes back as its plain text, not as an error.
QString format(const QVariant &value, const QString &fmt)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Names must become masks before the date test below: "fixed" and "standard" both contain a d
    // and would be taken for dates.
    const QString named = fmt.trimmed().toLower();
    QString f = fmt;
    if (named == "fixed")
        f = "0.00";
    else if (named == "standard")
        f = "#,##0.00";
    else if (named == "percent")
        f = "0.00%";
    else if (named == "general number" || fmt.isEmpty()) {
        bool ok = false;
        double d = value.toDouble(&ok);
        // Text stays as typed here, even when it reads as a number, so "007" keeps its zeros.
        return ok && value.typeId() != QMetaType::QString ? doubleToString(d) : value.toString();
    }
    // A y or d makes a date mask. mm does so only when the mask has no 0, so that "0.00mm" still
    // formats a number.
    if (f.contains(QRegularExpression("[yYdD]")) || (f.contains("mm", Qt::CaseInsensitive) && !f.contains(QChar(0x30)))) {
        QDate d;
        if (!parseDate(value, d))
            return value.toString();
        QString out;
        for (int i = 0; i < f.size();) {
            // Length of the run of one letter from i on; the run picks the form and is then
            // skipped whole. For 2023-01-05, yyyy gives 2023, yy 23, mm 01 and m 1.
            auto run = [&](QChar c) {
                int n = 0;
                while (i + n < f.size() && f[i + n].toLower() == c)
                    ++n;
                return n;
            };
            QChar c = f[i].toLower();
            if (c == 'y') {
                int n = run('y');
                out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, '0') : QString::number(d.year());
                i += n;
            } else if (c == 'm') {
                int n = run('m');
                out += n >= 2 ? QString::number(d.month()).rightJustified(2, '0') : QString::number(d.month());
                i += n;
            } else if (c == 'd') {
                int n = run('d');
                out += n >= 2 ? QString::number(d.day()).rightJustified(2, '0') : QString::number(d.day());
                i += n;
            } else {
                out += f[i++];
            }
        }
        return out;
    }
    bool ok = false;
    double d = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    return formatNumber(d, f);
}

// ---- SQLite glue ----

namespace {

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Numbers are written by doubleToString's rules, not SQLite's own, so functions that join or cut
// text see 1E+20 for 1e20. Null gives an empty string, so callers that must tell the two apart
// test isNull first.
QString toText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QString::number(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return doubleToString(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

// Keeps numbers as numbers, because format treats a number and its text differently when no mask
// is given.
QVariant toVariant(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default: return QVariant(toText(v));
    }
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, as `b` is gone when this
    // returns.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context *ctx, const QString &s)
{
    QByteArray b = s.toUtf8();
    sqlite3_result_error(ctx, b.constData(), int(b.size()));
}

// Number of a value as Jet converts it; false for text that is no number.
bool toNumber(sqlite3_value *v, double &out, bool *isInteger = nullptr)
{
    if (isInteger)
        *isInteger = false;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = double(sqlite3_value_int64(v));
        if (isInteger)
            *isInteger = true;
        return true;
    case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
    case SQLITE_NULL: return false;
    default: {
        QString s = toText(v).trimmed();
        // Commas are dropped, so "1,234.5" reads as 1234.5. Blank text is no number, rather than
        // 0.
        s.remove(',');
        bool ok = false;
        out = s.toDouble(&ok);
        return ok && !s.isEmpty();
    }
    }
}

QString mismatch(const char *fn, sqlite3_value *v)
{
    return QStringLiteral("函数 %1 的参数类型不匹配：“%2”").arg(QString::fromLatin1(fn), toText(v));
}

// One element for each code point, so a character outside the 16-bit range counts as one. This is
// the slower way, for values not stored as text.
std::u32string ucs4(sqlite3_value *v)
{
    QList<uint> u = toText(v).toUcs4();
    return std::u32string(u.begin(), u.end());
}

QString fromUcs4(const std::u32string &s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// Text values are cut on their UTF-8 bytes: characters, not bytes, count,
// and no conversion is needed (the ledger groups a million lines by LEFT).
struct Utf8 {
    // Borrowed from the SQLite value and not ended by this struct: use it within the callback and
    // do not free it.
    const char *p;
    // Length in bytes, not characters.
    int n;
    bool ok;
};

// Accepts stored text alone. A number has to go through toText first to get its Jet spelling, so
// callers fall back to ucs4 when `ok` is false.
Utf8 utf8Of(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return {nullptr, 0, false};
    const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return {p, sqlite3_value_bytes(v), p != nullptr};
}

// Byte offset after `chars` characters (or the end).
int advance(const Utf8 &u, int from, qint64 chars)
{
    // Bytes of the form 10xxxxxx continue a character, so they are passed along with its first
    // byte. In "中a" one character ends at byte 3 and two at byte 4. `from` must be the start of a
    // character.
    int i = from;
    while (i < u.n && chars > 0) {
        ++i;
        while (i < u.n && (static_cast<unsigned char>(u.p[i]) & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

qint64 charCount(const Utf8 &u)
{
    qint64 c = 0;
    for (int i = 0; i < u.n; ++i)
        if ((static_cast<unsigned char>(u.p[i]) & 0xC0) != 0x80)
            ++c;
    return c;
}

// A length beyond the text takes all of it, on both paths: advance stops at the end and substr
// clamps.
void fnLeft(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(ctx);
    qint64 n = sqlite3_value_int64(a[1]);
    if (n < 0)
        return resultError(ctx, QStringLiteral("LEFT 的长度不能为负数"));
    Utf8 u = utf8Of(a[0]);
    if (u.ok)
        return sqlite3_result_text(ctx, u.p, advance(u, 0, n), SQLITE_TRANSIENT);
    std::u32string s = ucs4(a[0]);
    resultText(ctx, fromUcs4(s.substr(0, size_t(n))));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(ctx);
    qint64 n = sqlite3_value_int64(a[1]);
    if (n < 0)
        return resultError(ctx, QStringLiteral("RIGHT 的长度不能为负数"));
    Utf8 u = utf8Of(a[0]);
    if (u.ok) {
        const qint64 total = charCount(u);
        // Skips what precedes the last n characters: RIGHT('1001', 2) counts 4, skips 2 and
        // returns 01. A length beyond the text skips nothing.
        const int from = advance(u, 0, std::max<qint64>(0, total - n));
        return sqlite3_result_text(ctx, u.p + from, u.n - from, SQLITE_TRANSIENT);
    }
    std::u32string s = ucs4(a[0]);
    size_t take = std::min(size_t(n), s.size());
    resultText(ctx, fromUcs4(s.substr(s.size() - take)));
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]) || (argc > 2 && isNull(a[2])))
        return sqlite3_result_null(ctx);
    qint64 start = sqlite3_value_int64(a[1]);
    if (start < 1)
        return resultError(ctx, QStringLiteral("MID 的起始位置必须从 1 开始"));
    // -1 stands for a length not given, meaning up to the end. It cannot clash with a given one,
    // since negative lengths are refused.
    qint64 len = -1;
    if (argc > 2) {
        len = sqlite3_value_int64(a[2]);
        if (len < 0)
            return resultError(ctx, QStringLiteral("MID 的长度不能为负数"));
    }
    Utf8 u = utf8Of(a[0]);
    if (u.ok) {
        // A start past the end leaves `from` at the end, and the result is empty text. MID('abcd',
        // 2, 2) gives the offsets 1 and 3, so bc.
        const int from = advance(u, 0, start - 1);
        const int to = len < 0 ? u.n : advance(u, from, len);
        return sqlite3_result_text(ctx, u.p + from, to - from, SQLITE_TRANSIENT);
    }
    std::u32string s = ucs4(a[0]);
    // substr throws for a start past the end, and an exception must not pass through SQLite's C
    // code.
    if (size_t(start) > s.size())
        return resultText(ctx, QString());
    resultText(ctx, fromUcs4(s.substr(size_t(start - 1), len < 0 ? std::u32string::npos : size_t(len))));
}

// A number is measured by its text: LEN(1.5) is 3.
void fnLen(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    Utf8 u = utf8Of(a[0]);
    sqlite3_result_int64(ctx, u.ok ? charCount(u) : qint64(ucs4(a[0]).size()));
}

void fnInstr(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    // With three arguments the start comes first and the two texts move up by one.
    int first = argc == 3 ? 1 : 0;
    qint64 start = 1;
    if (argc == 3) {
        if (isNull(a[0]))
            return resultError(ctx, QStringLiteral("INSTR 的起始位置不能为空"));
        start = sqlite3_value_int64(a[0]);
        if (start < 1)
            return resultError(ctx, QStringLiteral("INSTR 的起始位置必须从 1 开始"));
    }
    if (isNull(a[first]) || isNull(a[first + 1]))
        return sqlite3_result_null(ctx);
    // Both sides are folded, so the search ignores case, and positions count code points.
    QList<uint> hay = toText(a[first]).toCaseFolded().toUcs4();
    QList<uint> needle = toText(a[first + 1]).toCaseFolded().toUcs4();
    // Must come before the test for an empty needle: that one is found at the start position, but
    // not beyond the end of the text.
    if (start > hay.size())
        return sqlite3_result_int64(ctx, 0);
    if (needle.isEmpty())
        return sqlite3_result_int64(ctx, start);
    for (qsizetype i = start - 1; i + needle.size() <= hay.size(); ++i) {
        bool eq = true;
        for (qsizetype k = 0; k < needle.size() && eq; ++k)
            eq = hay[i + k] == needle[k];
        // Positions are counted from 1, from the beginning of the text and not from `start`:
        // INSTR(2, 'abcabc', 'A') is 4.
        if (eq)
            return sqlite3_result_int64(ctx, i + 1);
    }
    sqlite3_result_int64(ctx, 0);
}

void fnUcase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, toText(a[0]).toUpper());
}

void fnLcase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, toText(a[0]).toLower());
}

void fnCstr(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    resultText(ctx, toText(a[0]));
}

void fnCdbl(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    double d;
    if (!toNumber(a[0], d))
        return resultError(ctx, mismatch("CDBL", a[0]));
    sqlite3_result_double(ctx, d);
}

// CINT and CLNG in one body, told apart by their bounds; the upper bound also picks the name used
// in errors.
template <qint64 Lo, qint64 Hi>
void fnCintegral(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    const char *name = Hi == 32767 ? "CINT" : "CLNG";
    double d;
    if (!toNumber(a[0], d))
        return resultError(ctx, mismatch(name, a[0]));
    // Rounds before the range check: 32767.4 passes CINT as 32767, while 32767.5 becomes 32768 and
    // overflows.
    double r = roundHalfEven(d, 0);
    if (r < double(Lo) || r > double(Hi))
        return resultError(ctx, QStringLiteral("函数 %1 溢出：%2").arg(QString::fromLatin1(name), toText(a[0])));
    sqlite3_result_int64(ctx, qint64(r));
}

void fnVal(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return resultError(ctx, QStringLiteral("VAL 的参数不能为空"));
    // Numbers skip the detour through text, which would cut them to 15 digits.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER || sqlite3_value_type(a[0]) == SQLITE_FLOAT)
        return sqlite3_result_double(ctx, sqlite3_value_double(a[0]));
    sqlite3_result_double(ctx, val(toText(a[0])));
}

// Passes the value on with its type unchanged. The substitute is passed on as it is too, so a Null
// given there stays Null.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (!isNull(a[0]))
        return sqlite3_result_value(ctx, a[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, a[1]);
    resultText(ctx, QString());
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // True is -1 in Jet, not 1.
    sqlite3_result_int(ctx, isNull(a[0]) ? -1 : 0);
}

// The two differ below zero: INT(-1.5) is -2, FIX(-1.5) is -1.
template <bool Floor>
void fnIntFix(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    // Integers are returned untouched, as a double would lose digits above 2^53.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
    double d;
    if (!toNumber(a[0], d))
        return resultError(ctx, mismatch(Floor ? "INT" : "FIX", a[0]));
    double r = Floor ? std::floor(d) : std::trunc(d);
    // A result that fits 64 bits becomes an integer; a larger one stays a double, since casting it
    // would be undefined.
    if (std::fabs(r) < 9e18)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (isNull(a[0]) || (argc > 1 && isNull(a[1])))
        return sqlite3_result_null(ctx);
    double d;
    if (!toNumber(a[0], d))
        return resultError(ctx, mismatch("ROUND", a[0]));
    int n = argc > 1 ? int(sqlite3_value_int64(a[1])) : 0;
    if (n < 0 || n > 15)
        return resultError(ctx, QStringLiteral("ROUND 的小数位数无效"));
    double r = roundHalfEven(d, n);
    // Without decimals the result is an integer in type as well, so ROUND(2.5) gives 2 and not
    // 2.0.
    if (n == 0 && std::fabs(r) < 9e18)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (isNull(a[0]))
        return sqlite3_result_null(ctx);
    // A mask left out becomes an empty one, which format treats as the general number.
    resultText(ctx, format(toVariant(a[0]), argc > 1 ? toText(a[1]) : QString()));
}

// Jet "+": text + text joins; otherwise numbers add (Null wins).
void fnAdd(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(ctx);
    // Both sides must be stored as text to be joined: '1' + '2' is 12 as text, but '1' + 2 is the
    // number 3.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && sqlite3_value_type(a[1]) == SQLITE_TEXT)
        return resultText(ctx, toText(a[0]) + toText(a[1]));
    // Two integers stay an integer; a sum that overflows 64 bits falls through and is added as
    // doubles.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
        qint64 r;
        if (!__builtin_add_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r))
            return sqlite3_result_int64(ctx, r);
    }
    double x, y;
    if (!toNumber(a[0], x))
        return resultError(ctx, mismatch("+", a[0]));
    if (!toNumber(a[1], y))
        return resultError(ctx, mismatch("+", a[1]));
    sqlite3_result_double(ctx, x + y);
}

// Jet "&": always text; a Null side counts as empty, Null only when both are.
void fnCat(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) && isNull(a[1]))
        return sqlite3_result_null(ctx);
    resultText(ctx, toText(a[0]) + toText(a[1]));
}

void fnPow(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return sqlite3_result_null(ctx);
    double x, y;
    if (!toNumber(a[0], x) || !toNumber(a[1], y))
        return resultError(ctx, mismatch("^", isNull(a[0]) ? a[1] : a[0]));
    sqlite3_result_double(ctx, std::pow(x, y));
}

// Handed to SQLite as the destructor of the pattern that fnLike stores.
void freePattern(void *p)
{
    delete static_cast<Pattern *>(p);
}

// like(pattern, text, escape): SQLite calls this for "x LIKE p ESCAPE e".
void fnLike(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return sqlite3_result_null(ctx);
    const QString esc = toText(a[2]);
    if (esc.size() != 1)
        return resultError(ctx, QStringLiteral("ESCAPE 表达式必须是一个字符"));
    if (esc[0] == likeMarker()) {
        // SQLite can keep this data from row to row while the pattern argument is constant, so a
        // scan parses its pattern once. When there is none, it is parsed again.
        auto *pattern = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) {
            pattern = new Pattern(parsePattern(toText(a[0])));
            sqlite3_set_auxdata(ctx, 0, pattern, freePattern);
            // The pattern belongs to SQLite from the call above on, and it may free it at once
            // when memory is short, so the pointer is fetched again instead of trusted.
            pattern = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
            if (!pattern)
                return resultError(ctx, QStringLiteral("内存不足"));
        }
        return sqlite3_result_int(ctx, matchParsed(*pattern, toText(a[1])) ? 1 : 0);
    }
    sqlite3_result_int(ctx, sqlLike(toText(a[0]), toText(a[1]), esc[0]) ? 1 : 0);
}

// SQLITE_DETERMINISTIC promises the same result for the same arguments, so SQLite may reuse one. A
// callback that reads a clock, a setting or a table must not be added through here.
void add(sqlite3 *db, const char *name, int argc, void (*fn)(sqlite3_context *, int, sqlite3_value **))
{
    sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr, nullptr,
                               nullptr);
}

} // namespace

// Functions belong to one connection, so each connection that runs such SQL needs this call. A
// name is bound per argument count, which is why those with an optional argument appear twice.
void registerFunctions(sqlite3 *db)
{
    for (const char *n : {"left", "jet_left"})
        add(db, n, 2, fnLeft);
    for (const char *n : {"right", "jet_right"})
        add(db, n, 2, fnRight);
    add(db, "mid", 2, fnMid);
    add(db, "mid", 3, fnMid);
    add(db, "len", 1, fnLen);
    add(db, "jet_instr", 2, fnInstr);
    add(db, "jet_instr", 3, fnInstr);
    add(db, "ucase", 1, fnUcase);
    add(db, "lcase", 1, fnLcase);
    add(db, "cstr", 1, fnCstr);
    add(db, "cdbl", 1, fnCdbl);
    add(db, "cint", 1, fnCintegral<-32768, 32767>);
    add(db, "clng", 1, fnCintegral<-2147483648LL, 2147483647LL>);
    add(db, "val", 1, fnVal);
    add(db, "nz", 1, fnNz);
    add(db, "nz", 2, fnNz);
    add(db, "jet_isnull", 1, fnIsNull);
    add(db, "int", 1, fnIntFix<true>);
    add(db, "fix", 1, fnIntFix<false>);
    add(db, "jet_round", 1, fnRound);
    add(db, "jet_round", 2, fnRound);
    add(db, "jet_format", 1, fnFormat);
    add(db, "jet_format", 2, fnFormat);
    add(db, "jet_add", 2, fnAdd);
    add(db, "jet_cat", 2, fnCat);
    add(db, "jet_pow", 2, fnPow);
    // Replaces SQLite's own three-argument like, the one behind LIKE with ESCAPE. A LIKE without
    // ESCAPE calls the two-argument form, which is left alone here.
    add(db, "like", 3, fnLike);
}

} // namespace ad::db::jet
