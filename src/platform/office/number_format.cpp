#include "platform/office/number_format.h"

#include "platform/office/formula_args.h"
#include "platform/office/styles.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ad::office {

namespace {

// "General": up to 11 significant digits, as a spreadsheet shows numbers.
QString general(double v)
{
    if (v == 0)
        return "0";
    if (v == std::floor(v) && std::fabs(v) < 1e11)
        return QString::number(qint64(v));
    double a = std::fabs(v);
    if (a >= 1e11 || a < 1e-9)
        return QString::number(v, 'E', 5).replace(QRegularExpression("\\.?0+E"), "E");
    int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 0;
    int decimals = std::max(0, 10 - intDigits);
    QString s = QString::number(v, 'f', decimals);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s;
}

QStringList splitSections(const QString &code)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        QChar c = code[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == '\\' && i + 1 < code.size()) {
            cur += c;
            cur += code[++i];
            continue;
        }
        if (!quoted && c == ';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Whether a date section shows a 12-hour clock: AM/PM, A/P or 上午/下午
// outside quotes.
bool twelveHourClock(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        if (code[i] == '"')
            quoted = !quoted;
        else if (!quoted
                 && (code.mid(i, 5).compare("AM/PM", Qt::CaseInsensitive) == 0
                     || code.mid(i, 3).compare("A/P", Qt::CaseInsensitive) == 0
                     || code.mid(i, 5) == QStringLiteral("上午/下午")))
            return true;
    }
    return false;
}


// Chinese numerals as [DBNum1] (一二三) and [DBNum2] (壹贰叁) write them;
// [DBNum3] writes full-width digits between the same units.
struct ChineseDigits {
    QString digits; // 0–9
    QString units;  // 十 百 千
    QString zero;   // read one by one, 0 is this
};

ChineseDigits chineseDigits(int level)
{
    if (level == 2)
        return {QStringLiteral("零壹贰叁肆伍陆柒捌玖"), QStringLiteral("拾佰仟"), QStringLiteral("零")};
    if (level == 3)
        return {QStringLiteral("０１２３４５６７８９"), QStringLiteral("十百千"), QStringLiteral("０")};
    return {QStringLiteral("〇一二三四五六七八九"), QStringLiteral("十百千"), QStringLiteral("〇")};
}

// Digits read one by one: 2024 → 二〇二四.
QString chineseEachDigit(const QString &digits, int level)
{
    const ChineseDigits d = chineseDigits(level);
    QString out;
    for (QChar c : digits)
        out += c.isDigit() ? (c == '0' ? d.zero : QString(d.digits[c.digitValue()])) : QString(c);
    return out;
}

// A whole number with its units: 123 → 一百二十三, 10010 → 一万零一十, 10 → 十.
QString chineseWhole(const QString &digits, int level)
{
    const ChineseDigits d = chineseDigits(level);
    const QString zero = level == 3 ? d.zero : QStringLiteral("零");
    static const QStringList big = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    QString n = digits;
    while (n.size() > 1 && n.startsWith('0'))
        n.remove(0, 1);
    if (n == QLatin1String("0"))
        return d.zero == QStringLiteral("〇") ? QStringLiteral("〇") : zero;
    const int groups = int((n.size() + 3) / 4);
    if (groups > big.size())
        return chineseEachDigit(n, level);
    QString out;
    bool pendingZero = false;
    for (int g = groups - 1; g >= 0; --g) {
        const int end = int(n.size()) - g * 4;
        const QString group = n.mid(std::max(0, end - 4), std::min(4, end));
        bool any = false;
        for (int k = 0; k < group.size(); ++k) {
            const int digit = group[k].digitValue();
            const int place = int(group.size()) - 1 - k;
            if (digit == 0) {
                pendingZero = !out.isEmpty();
                continue;
            }
            if (pendingZero)
                out += zero;
            pendingZero = false;
            // 十 alone at the head of a number (十五), 一十 within it (一百一十).
            if (!(level == 1 && digit == 1 && place == 1 && out.isEmpty()))
                out += d.digits[digit];
            if (place > 0)
                out += d.units[place - 1];
            any = true;
        }
        if (any)
            out += big[g];
    }
    return out;
}

// A formatted figure in Chinese numerals: the whole part with units, the
// decimals one by one, signs and other characters as they stand.
QString chineseNumber(const QString &shownText, int level)
{
    static const QRegularExpression number(QStringLiteral("(\\d[\\d,]*)(\\.(\\d*))?"));
    QString out;
    qsizetype at = 0;
    for (auto it = number.globalMatch(shownText); it.hasNext();) {
        const auto m = it.next();
        out += shownText.mid(at, m.capturedStart() - at);
        out += chineseWhole(m.captured(1).remove(','), level);
        if (m.capturedLength(2) > 0)
            out += QStringLiteral(".") + chineseEachDigit(m.captured(3), level);
        at = m.capturedEnd();
    }
    return out + shownText.mid(at);
}

// The [DBNum1]…[DBNum3] of a section (0 for none), taken out of it.
int takeChineseNumerals(QString &sec)
{
    static const QRegularExpression tag(QStringLiteral("\\[DBNum([123])\\]"), QRegularExpression::CaseInsensitiveOption);
    const auto m = tag.match(sec);
    if (!m.hasMatch())
        return 0;
    sec.remove(m.capturedStart(), m.capturedLength());
    return m.captured(1).toInt();
}

// A section's condition "[>=100]", or none.
struct Condition {
    QString op;
    double value = 0;
    bool holds(double v) const
    {
        return op == "<" ? v < value : op == "<=" ? v <= value : op == ">" ? v > value : op == ">=" ? v >= value
               : op == "<>" ? v != value : v == value;
    }
};

std::optional<Condition> takeCondition(QString &sec)
{
    static const QRegularExpression cond(QStringLiteral("\\[(<=|>=|<>|<|>|=)\\s*(-?[\\d.]+(?:[eE][+-]?\\d+)?)\\]"));
    const auto m = cond.match(sec);
    if (!m.hasMatch())
        return std::nullopt;
    sec.remove(m.capturedStart(), m.capturedLength());
    return Condition{m.captured(1), m.captured(2).toDouble()};
}

QString formatDate(double serial, const QString &code, int chinese = 0)
{
    // Rounded to the second first, so that 23:59:59.6 shows the next day.
    const qint64 totalSeconds = qint64(std::llround(serial * 86400.0));
    const qint64 dayPart = totalSeconds >= 0 ? totalSeconds / 86400 : -((-totalSeconds + 86399) / 86400);
    QDate d = serialToDate(double(dayPart));
    QTime t = QTime(0, 0).addSecs(int(totalSeconds - dayPart * 86400));
    const bool twelve = twelveHourClock(code);
    QString out;
    bool quoted = false;
    // m after h or before s means minutes.
    auto isMinute = [&](int i) {
        for (int j = i - 1; j >= 0; --j) {
            QChar c = code[j].toLower();
            if (c == 'h' || c == ']')
                return c == 'h' || code.lastIndexOf('[', j) >= 0;
            if (c == 'd' || c == 'y' || (c == 'm' && j != i - 1))
                break;
        }
        for (int j = i; j < code.size(); ++j) {
            QChar c = code[j].toLower();
            if (c == 'm')
                continue;
            if (c == 's' || c == '[')
                return true;
            if (c.isLetter())
                break;
        }
        return false;
    };
    static const QString chineseDays = QStringLiteral("一二三四五六日");
    for (int i = 0; i < code.size();) {
        QChar c = code[i];
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted) {
            out += c;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < code.size()) {
            out += code[i + 1];
            i += 2;
            continue;
        }
        if (c == '[') {
            const int e = code.indexOf(']', i);
            const QString inner = code.mid(i + 1, e < 0 ? -1 : e - i - 1).toLower();
            // Elapsed time: [h] hours, [m] minutes, [s] seconds in all.
            if (!inner.isEmpty() && (inner.count('h') == inner.size() || inner.count('m') == inner.size()
                                     || inner.count('s') == inner.size())) {
                const qint64 whole = inner[0] == 'h' ? totalSeconds / 3600 : inner[0] == 'm' ? totalSeconds / 60 : totalSeconds;
                out += QString::number(whole).rightJustified(inner.size(), '0');
            }
            i = e < 0 ? code.size() : e + 1;
            continue;
        }
        if (code.mid(i, 5).compare("AM/PM", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        if (code.mid(i, 3).compare("A/P", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? code[i] : code[i + 2];
            i += 3;
            continue;
        }
        if (code.mid(i, 5) == QStringLiteral("上午/下午")) {
            out += t.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            i += 5;
            continue;
        }
        QChar l = c.toLower();
        int n = 1;
        while (i + n < code.size() && code[i + n].toLower() == l)
            ++n;
        // In Chinese numerals a year is read digit by digit, the rest as numbers.
        if (chinese && (l == 'y' || ((l == 'm' || l == 'd') && n <= 2) || l == 'h' || l == 's')) {
            if (l == 'y') {
                out += chineseEachDigit(n <= 2 ? QString::number(d.year() % 100).rightJustified(2, '0')
                                               : QString::number(d.year()),
                                        chinese);
            } else {
                const int part = l == 'm' ? (n <= 2 && isMinute(i) ? t.minute() : d.month())
                                 : l == 'd' ? d.day()
                                 : l == 'h' ? (twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour())
                                            : t.second();
                out += chineseWhole(QString::number(part), chinese);
            }
        } else if (l == 'y') {
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, '0') : QString::number(d.year());
        } else if (l == 'm') {
            if (n <= 2 && isMinute(i))
                out += n == 2 ? QString::number(t.minute()).rightJustified(2, '0') : QString::number(t.minute());
            else if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += QString::number(d.month()).rightJustified(2, '0');
            else if (n == 5)
                out += QLocale(QLocale::English).monthName(d.month(), QLocale::ShortFormat).left(1);
            else
                out += QLocale(QLocale::English).monthName(d.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l == 'd') {
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += QString::number(d.day()).rightJustified(2, '0');
            else
                out += QLocale(QLocale::English).dayName(d.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l == 'a' && n >= 3) {
            // The Chinese weekday: aaa 一, aaaa 星期一.
            const QString day = chineseDays.mid(d.dayOfWeek() - 1, 1);
            out += n == 3 ? day : QStringLiteral("星期") + day;
        } else if (l == 'h') {
            const int hour = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
            out += n >= 2 ? QString::number(hour).rightJustified(2, '0') : QString::number(hour);
        } else if (l == 's') {
            out += n >= 2 ? QString::number(t.second()).rightJustified(2, '0') : QString::number(t.second());
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

QString formatNumberSection(double v, const QString &sec)
{
    // Split into literal text and the numeric pattern.
    QString prefix, suffix, pattern;
    bool inPattern = false, donePattern = false, quoted = false, percent = false;
    // Scientific: "0.00E+00", "##0.0E+0", "0.0e-0".
    QChar expLetter, expSign;
    int expDigits = 0;
    for (int i = 0; i < sec.size(); ++i) {
        QChar c = sec[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && inPattern && (c == 'E' || c == 'e') && i + 1 < sec.size()
            && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            expLetter = c;
            expSign = sec[i + 1];
            i += 2;
            while (i < sec.size() && (sec[i] == '0' || sec[i] == '#' || sec[i] == '?')) {
                ++expDigits;
                ++i;
            }
            --i;
            inPattern = false;
            donePattern = true;
            continue;
        }
        QString *lit = inPattern || donePattern ? &suffix : &prefix;
        if (quoted) {
            *lit += c;
            continue;
        }
        if (c == '\\' && i + 1 < sec.size()) {
            *lit += sec[++i];
            continue;
        }
        if (c == '_' && i + 1 < sec.size()) {
            ++i;
            *lit += ' ';
            continue;
        }
        if (c == '*' && i + 1 < sec.size()) {
            ++i;
            continue;
        }
        if (c == '[') {
            int e = sec.indexOf(']', i);
            i = e < 0 ? sec.size() : e;
            continue;
        }
        if (!donePattern && (c == '0' || c == '#' || c == '?' || c == ',' || (c == '.' && !pattern.contains('.')))) {
            inPattern = true;
            pattern += c;
            continue;
        }
        if (c == '%')
            percent = true;
        if (inPattern) {
            inPattern = false;
            donePattern = true;
        }
        *lit += c;
    }
    if (percent)
        v *= 100;
    if (pattern.isEmpty())
        return prefix + suffix;
    // Trailing commas scale by thousands.
    while (pattern.endsWith(',')) {
        pattern.chop(1);
        v /= 1000;
    }
    bool grouping = pattern.contains(',');
    int dot = pattern.indexOf('.');
    QString intPat = dot < 0 ? pattern : pattern.left(dot);
    QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    intPat.remove(',');
    int decimals = int(fracPat.size());
    int minFrac = int(fracPat.count('0'));
    int minInt = int(intPat.count('0'));
    QString exponent;
    if (!expLetter.isNull()) {
        // The exponent makes as many whole digits as the zeros ask (one at
        // least); "##0" keeps it a multiple of the places before the point.
        const int places = std::max(1, int(intPat.size()));
        const bool engineering = intPat.contains('#') && places > 1;
        int e = 0;
        double a = std::fabs(v);
        if (a != 0) {
            e = int(std::floor(std::log10(a)));
            e = engineering ? int(std::floor(double(e) / places)) * places : e - (std::max(1, minInt) - 1);
            double m = roundTo(a / std::pow(10.0, e), decimals, 0);
            // Rounding up may reach the next power: 9.99 → 10.0.
            const double limit = std::pow(10.0, engineering ? places : std::max(1, minInt));
            if (m >= limit) {
                e += engineering ? places : 1;
                m = roundTo(a / std::pow(10.0, e), decimals, 0);
            }
            v = v < 0 ? -m : m;
        }
        exponent = QString(expLetter) + (e < 0 ? QStringLiteral("-") : expSign == '+' ? QStringLiteral("+") : QString())
                   + QString::number(std::abs(e)).rightJustified(expDigits, '0');
        minInt = std::max(1, minInt);
    }
    // Rounded half away from zero on the digits a user sees: 2.675 shows 2.68.
    const double rounded = roundTo(std::fabs(v), decimals, 0);
    QString digits = QString::number(rounded, 'f', decimals);
    QString ip = decimals > 0 ? digits.section('.', 0, 0) : digits;
    QString fp = decimals > 0 ? digits.section('.', 1, 1) : QString();
    while (fp.size() > minFrac && fp.endsWith('0'))
        fp.chop(1);
    if (ip == "0" && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend('0');
    if (grouping && ip.size() > 3) {
        QString g;
        int n = 0;
        for (int i = int(ip.size()) - 1; i >= 0; --i) {
            g.prepend(ip[i]);
            if (++n % 3 == 0 && i > 0)
                g.prepend(',');
        }
        ip = g;
    }
    QString num = ip;
    if (!fp.isEmpty() || (decimals > 0 && minFrac > 0))
        num += "." + fp;
    else if (decimals > 0 && fracPat.contains('#') && fp.isEmpty())
        num += ".";
    return prefix + num + exponent + suffix;
}


// Fractions: "# ?/?", "# ??/??", "?/?", fixed denominators "# ?/8" and
// "0/100". Nothing when the section holds no fraction.
std::optional<QString> formatFraction(double v, const QString &sec)
{
    // Literals in quotes or after "\" are kept as they stand.
    QString plain;
    QStringList literals;
    bool quoted = false;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c == '\\' && i + 1 < sec.size())) {
            literals << QString(quoted ? c : sec[++i]);
            plain += QChar(char16_t(0xE000 + literals.size() - 1));
            continue;
        }
        if (c == '[') {
            const int e = int(sec.indexOf(']', i));
            i = e < 0 ? int(sec.size()) : e;
            continue;
        }
        plain += c;
    }
    static const QRegularExpression form(
        QStringLiteral("^([^#0?/]*?)(?:([#0?,]+)( +))?([#0?]+)/([#0?]+|[1-9]\\d*)([^#0?/]*)$"));
    const auto m = form.match(plain);
    if (!m.hasMatch())
        return std::nullopt;
    auto expand = [&](const QString &t) {
        QString out;
        for (QChar c : t)
            out += c.unicode() >= 0xE000 && c.unicode() < 0xE000 + literals.size() ? literals[c.unicode() - 0xE000]
                                                                                    : QString(c);
        return out;
    };
    const QString intPat = m.captured(2), numPat = m.captured(4), denPat = m.captured(5);
    const bool fixed = denPat[0].isDigit();
    const double a = std::fabs(v);
    double whole = intPat.isEmpty() ? 0 : std::floor(a);
    const double part = a - whole;
    qint64 num = 0, den = 1;
    if (fixed) {
        den = denPat.toLongLong();
        num = qint64(std::llround(part * double(den)));
    } else {
        const qint64 maxDen = qint64(std::pow(10.0, denPat.size())) - 1;
        double best = 2;
        for (qint64 d = 1; d <= maxDen; ++d) {
            const qint64 n = qint64(std::llround(part * double(d)));
            const double e = std::fabs(part - double(n) / double(d));
            if (e < best - 1e-12) {
                best = e;
                num = n;
                den = d;
            }
        }
    }
    if (!intPat.isEmpty() && num == den) {
        whole += 1;
        num = 0;
    }
    auto pad = [](QString digits, const QString &pat, bool left) {
        const int width = int(pat.size());
        const int zeros = int(pat.count('0')), spaces = int(pat.count('?'));
        while (digits.size() < width && digits.size() < zeros + spaces)
            digits = left ? (digits.size() < zeros ? QStringLiteral("0") + digits : QStringLiteral(" ") + digits)
                          : digits + QStringLiteral(" ");
        return digits;
    };
    QString out;
    if (!intPat.isEmpty()) {
        const QString w = whole == 0 && !intPat.contains('0') ? QString() : QString::number(qint64(whole));
        out += w;
        if (num == 0 && !w.isEmpty()) {
            // A whole figure shows no fraction, only its room.
            out += QString(int(m.captured(3).size() + numPat.size() + 1 + denPat.size()), ' ');
            return expand(m.captured(1)) + (v < 0 ? QStringLiteral("-") : QString()) + out + expand(m.captured(6));
        }
        out += m.captured(3);
    }
    out += pad(QString::number(num), numPat, true) + QLatin1Char('/')
           + (fixed ? denPat : pad(QString::number(den), denPat, false));
    return expand(m.captured(1)) + (v < 0 && (num != 0 || whole != 0) ? QStringLiteral("-") : QString()) + out
           + expand(m.captured(6));
}

} // namespace

QString formatValue(const CellValue &value, const QString &codeIn)
{
    switch (value.type) {
    case CellValue::Empty:
        return {};
    case CellValue::Boolean:
        return value.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Error:
        return value.text;
    case CellValue::Number:
        // No stored or computed figure is infinite or NaN; should one be,
        // it shows as the error a spreadsheet gives, never as "nan".
        if (!std::isfinite(value.number))
            return QStringLiteral("#NUM!");
        break;
    case CellValue::Text: {
        QStringList secs = splitSections(codeIn);
        if (secs.size() >= 4 && secs[3].contains('@')) {
            QString s = secs[3];
            s.remove('"');
            return s.replace('@', value.text);
        }
        return value.text;
    }
    }
    double v = value.number;
    QString code = codeIn;
    if (code.isEmpty() || code.compare("General", Qt::CaseInsensitive) == 0 || code == "@")
        return general(v);
    QStringList secs = splitSections(code);
    QString sec;
    bool negativeSection = false;
    // Sections with conditions ("[>=10]0;0.00"): the first whose condition
    // holds, else the first without one; then the value shows its sign.
    std::vector<std::optional<Condition>> conditions;
    for (int k = 0; k < std::min<qsizetype>(secs.size(), 3); ++k)
        conditions.push_back(takeCondition(secs[k]));
    if (std::any_of(conditions.begin(), conditions.end(), [](const auto &c) { return c.has_value(); })) {
        sec = secs.back();
        for (size_t k = 0; k < conditions.size(); ++k)
            if (!conditions[k] || conditions[k]->holds(v)) {
                sec = secs[qsizetype(k)];
                break;
            }
    } else if (v < 0 && secs.size() >= 2) {
        sec = secs[1];
        negativeSection = true;
    } else if (v == 0 && secs.size() >= 3) {
        sec = secs[2];
    } else {
        sec = secs[0];
    }
    const int chinese = takeChineseNumerals(sec);
    // "G/通用格式" is General as a Chinese spreadsheet names it; a section
    // of only tags ("[DBNum2][$-804]") shows the figure as General does.
    QString bare = sec;
    bare.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    bare = bare.trimmed();
    if (bare.isEmpty() || bare.compare("General", Qt::CaseInsensitive) == 0 || bare == QStringLiteral("G/通用格式")) {
        const QString g = general(negativeSection ? -v : v);
        return chinese ? chineseNumber(g, chinese) : g;
    }
    if (isDateFormatCode(sec) || sec.contains(QStringLiteral("aaa")))
        return formatDate(v, sec, chinese);
    if (const auto fraction = formatFraction(negativeSection ? -v : v, sec))
        return chinese ? chineseNumber(*fraction, chinese) : *fraction;
    QString s = formatNumberSection(v, sec);
    if (v < 0 && !negativeSection) {
        // Rounded to zero shows no sign.
        bool anyDigit = false;
        for (QChar c : s)
            if (c.isDigit() && c != '0')
                anyDigit = true;
        if (anyDigit)
            s.prepend('-');
    }
    return chinese ? chineseNumber(s, chinese) : s;
}

} // namespace ad::office
