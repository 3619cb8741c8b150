#include "platform/office/number_format.h"

#include "platform/office/formula_args.h"
#include "platform/office/styles.h"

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

// Whether a section holds "@" outside quotes: a section for texts.
bool holdsTextMark(const QString &sec)
{
    bool quoted = false;
    for (int i = 0; i < sec.size(); ++i) {
        if (sec[i] == '"')
            quoted = !quoted;
        else if (!quoted && sec[i] == '\\')
            ++i;
        else if (!quoted && sec[i] == '@')
            return true;
    }
    return false;
}

// What a bracketed tag shows where it stands: a currency tag "[$¥-804]" its
// symbol; colours, locales ("[$-804]") and the rest nothing.
QString tagText(const QString &inner)
{
    if (!inner.startsWith('$'))
        return {};
    const qsizetype dash = inner.indexOf('-');
    return inner.mid(1, dash < 0 ? -1 : dash - 1);
}

// The tag at `i` ("[" there): its inner text; `i` moves onto its "]".
QString takeTag(const QString &sec, int &i)
{
    const int e = int(sec.indexOf(']', i));
    const QString inner = sec.mid(i + 1, e < 0 ? -1 : e - i - 1);
    i = e < 0 ? int(sec.size()) : e;
    return inner;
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

// Digits of a second a time section shows: "ss.000" three, "mm:ss.0" one.
int secondDecimals(const QString &sec)
{
    int most = 0;
    bool quoted = false;
    for (int i = 0; i + 1 < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted || !(c.toLower() == 's' || c == ']') || sec[i + 1] != '.')
            continue;
        int n = 0;
        while (i + 2 + n < sec.size() && sec[i + 2 + n] == '0' && n < 3)
            ++n;
        most = std::max(most, n);
    }
    return most;
}

// A date or time section. Serials 0 and 60 are 1900-01-00 and the
// 1900-02-29 the system counts, as the date functions have them; none for
// a serial before 0 or after 9999-12-31.
std::optional<QString> formatDate(double serial, const QString &code, int chinese = 0)
{
    if (serial < 0 || serial >= 2958466)
        return std::nullopt;
    // Rounded to the shown part of a second first, so that 23:59:59.6
    // shows the next day.
    const int decimals = secondDecimals(code);
    const qint64 perSecond = qint64(std::pow(10.0, decimals));
    const qint64 total = qint64(std::llround(serial * 86400.0 * double(perSecond)));
    const qint64 day = total / (86400 * perSecond);
    const qint64 ofDay = total % (86400 * perSecond);
    const auto ymd = dayOfSerial(double(day));
    if (!ymd)
        return std::nullopt;
    const int hour = int(ofDay / perSecond / 3600), minute = int(ofDay / perSecond / 60 % 60),
              second = int(ofDay / perSecond % 60);
    const QString secondPart = QString::number(ofDay % perSecond).rightJustified(decimals, '0');
    // Sunday 0 … Saturday 6 on the system's own count: serial 1 is a Sunday.
    const int weekday = int((day + 6) % 7);
    const int isoWeekday = weekday == 0 ? 7 : weekday;
    const bool twelve = twelveHourClock(code);
    QString out;
    bool quoted = false, afterSeconds = false;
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
        if (c == '_' && i + 1 < code.size()) {
            out += ' ';
            i += 2;
            continue;
        }
        if (c == '*' && i + 1 < code.size()) {
            i += 2;
            continue;
        }
        if (c == '.' && afterSeconds && i + 1 < code.size() && code[i + 1] == '0') {
            int n = 0;
            while (i + 1 + n < code.size() && code[i + 1 + n] == '0')
                ++n;
            out += '.' + secondPart.left(n);
            i += 1 + n;
            afterSeconds = false;
            continue;
        }
        afterSeconds = false;
        if (c == '[') {
            const QString inner = takeTag(code, i).toLower();
            ++i;
            // Elapsed time: [h] hours, [m] minutes, [s] seconds in all.
            if (!inner.isEmpty() && (inner.count('h') == inner.size() || inner.count('m') == inner.size()
                                     || inner.count('s') == inner.size())) {
                const qint64 seconds = total / perSecond;
                const qint64 whole = inner[0] == 'h' ? seconds / 3600 : inner[0] == 'm' ? seconds / 60 : seconds;
                out += QString::number(whole).rightJustified(inner.size(), '0');
                afterSeconds = inner[0] == 's';
            } else {
                out += tagText(inner);
            }
            continue;
        }
        if (code.mid(i, 5).compare("AM/PM", Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        if (code.mid(i, 3).compare("A/P", Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? code[i] : code[i + 2];
            i += 3;
            continue;
        }
        if (code.mid(i, 5) == QStringLiteral("上午/下午")) {
            out += hour < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            i += 5;
            continue;
        }
        QChar l = c.toLower();
        int n = 1;
        while (i + n < code.size() && code[i + n].toLower() == l)
            ++n;
        const int clockHour = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        // In Chinese numerals a year is read digit by digit, the rest as numbers.
        if (chinese && (l == 'y' || ((l == 'm' || l == 'd') && n <= 2) || l == 'h' || l == 's')) {
            if (l == 'y') {
                out += chineseEachDigit(n <= 2 ? QString::number(ymd->year % 100).rightJustified(2, '0')
                                               : QString::number(ymd->year),
                                        chinese);
            } else {
                const int part = l == 'm' ? (n <= 2 && isMinute(i) ? minute : ymd->month)
                                 : l == 'd' ? ymd->day
                                 : l == 'h' ? clockHour
                                            : second;
                out += chineseWhole(QString::number(part), chinese);
            }
            afterSeconds = l == 's';
        } else if (l == 'y') {
            out += n <= 2 ? QString::number(ymd->year % 100).rightJustified(2, '0') : QString::number(ymd->year);
        } else if (l == 'm') {
            if (n <= 2 && isMinute(i))
                out += n == 2 ? QString::number(minute).rightJustified(2, '0') : QString::number(minute);
            else if (n == 1)
                out += QString::number(ymd->month);
            else if (n == 2)
                out += QString::number(ymd->month).rightJustified(2, '0');
            else if (n == 5)
                out += QLocale(QLocale::English).monthName(ymd->month, QLocale::ShortFormat).left(1);
            else
                out += QLocale(QLocale::English).monthName(ymd->month, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l == 'd') {
            if (n == 1)
                out += QString::number(ymd->day);
            else if (n == 2)
                out += QString::number(ymd->day).rightJustified(2, '0');
            else
                out += QLocale(QLocale::English).dayName(isoWeekday, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (l == 'a' && n >= 3) {
            // The Chinese weekday: aaa 一, aaaa 星期一.
            const QString name = chineseDays.mid(isoWeekday - 1, 1);
            out += n == 3 ? name : QStringLiteral("星期") + name;
        } else if (l == 'h') {
            out += n >= 2 ? QString::number(clockHour).rightJustified(2, '0') : QString::number(clockHour);
        } else if (l == 's') {
            out += n >= 2 ? QString::number(second).rightJustified(2, '0') : QString::number(second);
            afterSeconds = true;
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

// A number section read into its pieces: digit places, the point,
// commas, percent signs, an exponent, General, and the texts between
// them, which stand where they are typed.
struct Piece {
    enum Kind { Text, Digit, Point, Comma, Percent, Exponent, General } kind;
    QString text;   // Text: as shown; Digit: "0", "#" or "?"; Exponent: "E+", "e-"…
    int digits = 0; // Exponent: the digits it shows at least
};

bool isPlace(QChar c)
{
    return c == '0' || c == '#' || c == '?';
}

std::vector<Piece> numberPieces(const QString &sec)
{
    std::vector<Piece> out;
    auto text = [&](const QString &t) {
        if (!out.empty() && out.back().kind == Piece::Text)
            out.back().text += t;
        else
            out.push_back({Piece::Text, t});
    };
    bool point = false, anyPlace = false;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == '"') {
            const int e = int(sec.indexOf('"', i + 1));
            text(sec.mid(i + 1, e < 0 ? -1 : e - i - 1));
            i = e < 0 ? int(sec.size()) : e;
        } else if ((c == '\\' || c == '_' || c == '*') && i + 1 < sec.size()) {
            // "\x" shows x, "_x" the room of x, "*x" (a fill) nothing.
            ++i;
            if (c != '*')
                text(c == '\\' ? QString(sec[i]) : QStringLiteral(" "));
        } else if (c == '[') {
            text(tagText(takeTag(sec, i)));
        } else if (isPlace(c)) {
            out.push_back({Piece::Digit, QString(c)});
            anyPlace = true;
        } else if (c == '.' && !point) {
            point = true;
            out.push_back({Piece::Point, QStringLiteral(".")});
        } else if (c == ',') {
            out.push_back({Piece::Comma, QStringLiteral(",")});
        } else if (c == '%') {
            out.push_back({Piece::Percent, QStringLiteral("%")});
        } else if ((c == 'E' || c == 'e') && anyPlace && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            Piece e{Piece::Exponent, sec.mid(i, 2)};
            for (i += 2; i < sec.size() && isPlace(sec[i]); ++i)
                e.digits += sec[i] == '0';
            --i;
            out.push_back(e);
        } else if (sec.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            out.push_back({Piece::General, {}});
            i += 6;
        } else if (sec.mid(i, 6) == QStringLiteral("G/通用格式")) {
            out.push_back({Piece::General, {}});
            i += 5;
        } else {
            text(QString(c));
        }
    }
    return out;
}

// A section's text for a figure's size `a` (never negative), and whether
// the figure it shows is nought (then no minus sign goes before it).
struct Shown {
    QString text;
    bool nought = false;
};

// The digit a place shows where the figure has none: "0" a nought, "?"
// a space, "#" nothing.
QString emptyPlace(const QString &place)
{
    return place == QLatin1String("0") ? QStringLiteral("0") : place == QLatin1String("?") ? QStringLiteral(" ") : QString();
}

Shown formatNumberSection(double a, std::vector<Piece> pieces)
{
    const int n = int(pieces.size());
    int point = -1, exponent = -1;
    for (int k = 0; k < n; ++k) {
        if (pieces[k].kind == Piece::Point && point < 0)
            point = k;
        if (pieces[k].kind == Piece::Exponent && exponent < 0)
            exponent = k;
    }
    const int mantissaEnd = exponent < 0 ? n : exponent;
    const int intEnd = point >= 0 && point < mantissaEnd ? point : mantissaEnd;
    std::vector<int> intPlaces, fracPlaces;
    for (int k = 0; k < mantissaEnd; ++k)
        if (pieces[k].kind == Piece::Digit)
            (k < intEnd ? intPlaces : fracPlaces).push_back(k);
    const bool hasGeneral = std::any_of(pieces.begin(), pieces.end(), [](const Piece &p) { return p.kind == Piece::General; });
    if (intPlaces.empty() && fracPlaces.empty() && !hasGeneral) {
        // Only texts: the section shows them, and no sign.
        QString out;
        for (const Piece &p : pieces)
            out += p.text;
        return {out, true};
    }
    // A comma between whole places groups by thousands; commas after the
    // last place of the whole part or of the figure divide by a thousand.
    const int lastInt = intPlaces.empty() ? -1 : intPlaces.back();
    const int lastPlace = fracPlaces.empty() ? lastInt : fracPlaces.back();
    const int firstPlace = intPlaces.empty() ? (fracPlaces.empty() ? n : fracPlaces.front()) : intPlaces.front();
    bool grouping = false;
    for (int k = 0; k < mantissaEnd; ++k) {
        if (pieces[k].kind == Piece::Percent)
            a *= 100;
        if (pieces[k].kind != Piece::Comma || k < firstPlace)
            continue;
        if (k < lastInt) {
            grouping = true;
        } else if (k < intEnd || k > lastPlace) {
            a /= 1000;
        } else {
            continue;
        }
        pieces[k].text.clear();
    }
    const int decimals = int(fracPlaces.size());
    QString exponentText;
    if (exponent >= 0) {
        // The exponent makes as many whole digits as the zeros ask (one at
        // least); "##0" keeps it a multiple of the places before the point.
        int minInt = 0;
        bool hash = false;
        for (int k : intPlaces) {
            minInt += pieces[k].text == QLatin1String("0");
            hash = hash || pieces[k].text == QLatin1String("#");
        }
        const int places = std::max(1, int(intPlaces.size()));
        const bool engineering = hash && places > 1;
        int e = 0;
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
            a = m;
        }
        const Piece &p = pieces[exponent];
        exponentText = p.text.left(1) + (e < 0 ? QStringLiteral("-") : p.text[1] == '+' ? QStringLiteral("+") : QString())
                       + QString::number(std::abs(e)).rightJustified(p.digits, '0');
    }
    // Rounded half away from zero on the digits a user sees: 2.675 shows 2.68.
    const double rounded = roundTo(a, decimals, 0);
    const QString digits = QString::number(rounded, 'f', decimals);
    QString whole = decimals > 0 ? digits.section('.', 0, 0) : digits;
    const QString fraction = decimals > 0 ? digits.section('.', 1, 1) : QString();
    if (whole == QLatin1String("0"))
        whole.clear(); // a leading nought is no digit of the figure
    std::vector<QString> placed(static_cast<size_t>(n));
    // Whole digits fill the places from the right; the leftmost place takes
    // the digits beyond them.
    const int places = int(intPlaces.size()), have = int(whole.size());
    for (int k = 0; k < places; ++k) {
        const int at = intPlaces[size_t(places - 1 - k)];
        QString s = k < have ? QString(whole[have - 1 - k]) : emptyPlace(pieces[at].text);
        if (k == places - 1 && have > places)
            s.prepend(whole.left(have - places));
        placed[size_t(at)] = s;
    }
    if (places == 0 && point >= 0)
        placed[size_t(point)] = whole; // ".00" shows the whole digits before its point all the same
    if (grouping) {
        int counted = 0;
        for (int k = places - 1; k >= 0; --k) {
            QString &s = placed[size_t(intPlaces[size_t(k)])];
            QString grouped;
            for (int j = int(s.size()) - 1; j >= 0; --j) {
                if (s[j].isDigit()) {
                    if (counted > 0 && counted % 3 == 0)
                        grouped.prepend(',');
                    ++counted;
                }
                grouped.prepend(s[j]);
            }
            s = grouped;
        }
    }
    // Decimal digits fill the places from the left; past the last digit
    // that is not nought the places show as they would without a digit.
    int lastDigit = int(fraction.size()) - 1;
    while (lastDigit >= 0 && fraction[lastDigit] == '0')
        --lastDigit;
    for (int j = 0; j < decimals; ++j) {
        const int at = fracPlaces[size_t(j)];
        placed[size_t(at)] = j <= lastDigit ? QString(fraction[j]) : emptyPlace(pieces[at].text);
    }
    QString out;
    for (int k = 0; k < n; ++k) {
        const Piece &p = pieces[k];
        switch (p.kind) {
        case Piece::Digit: out += placed[size_t(k)]; break;
        case Piece::Point: out += placed[size_t(k)] + p.text; break;
        case Piece::Exponent: out += exponentText; break;
        case Piece::General: out += general(a); break;
        default: out += p.text; break;
        }
    }
    return {out, rounded == 0 && (places + decimals > 0 || a == 0)};
}


// Fractions: "# ?/?", "# ??/??", "?/?", fixed denominators "# ?/8" and
// "0/100", for a figure's size `a`. Nothing when the section holds no
// fraction.
std::optional<Shown> formatFraction(double a, const QString &sec)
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
            return Shown{expand(m.captured(1)) + out + expand(m.captured(6)), false};
        }
        out += m.captured(3);
    }
    out += pad(QString::number(num), numPat, true) + QLatin1Char('/')
           + (fixed ? denPat : pad(QString::number(den), denPat, false));
    return Shown{expand(m.captured(1)) + out + expand(m.captured(6)), num == 0 && whole == 0};
}


// A text through a format's text section: "@" is the text, as often as it
// stands; the rest shows as typed.
QString formatTextSection(const QString &text, const QString &sec)
{
    QString out;
    for (int i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == '"') {
            const int e = int(sec.indexOf('"', i + 1));
            out += sec.mid(i + 1, e < 0 ? -1 : e - i - 1);
            i = e < 0 ? int(sec.size()) : e;
        } else if ((c == '\\' || c == '_' || c == '*') && i + 1 < sec.size()) {
            ++i;
            if (c != '*')
                out += c == '\\' ? QString(sec[i]) : QStringLiteral(" ");
        } else if (c == '[') {
            out += tagText(takeTag(sec, i));
        } else {
            out += c == '@' ? text : QString(c);
        }
    }
    return out;
}

bool isGeneralName(const QString &s)
{
    return s.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("G/通用格式");
}

// The section of a format a figure shows through, and whether that
// section shows it without its sign (a section for negative figures, or
// any section where the format has several).
QString numberSection(const QString &code, double v, bool &unsigned_)
{
    QStringList secs = splitSections(code);
    // A last section holding "@" is for texts; a format of only that one
    // shows figures as General.
    qsizetype count = secs.size() >= 4 ? 3 : secs.size() - (holdsTextMark(secs.last()) ? 1 : 0);
    if (count == 0)
        return QStringLiteral("General");
    secs = secs.mid(0, count);
    unsigned_ = v < 0 && count > 1;
    // Sections with conditions ("[>=10]0;0.00"): the first whose condition
    // holds, else the first without one.
    std::vector<std::optional<Condition>> conditions;
    for (QString &sec : secs)
        conditions.push_back(takeCondition(sec));
    if (std::any_of(conditions.begin(), conditions.end(), [](const auto &c) { return c.has_value(); })) {
        for (size_t k = 0; k < conditions.size(); ++k)
            if (!conditions[k] || conditions[k]->holds(v))
                return secs[qsizetype(k)];
        return secs.back();
    }
    if (v < 0 && count >= 2)
        return secs[1];
    if (v == 0 && count >= 3)
        return secs[2];
    return secs[0];
}

} // namespace

std::optional<QString> formattedText(const CellValue &value, const QString &code)
{
    switch (value.type) {
    case CellValue::Empty:
        return QString();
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
        // The fourth section, or a last one holding "@", shows texts;
        // without one a text shows as it is.
        const QStringList secs = splitSections(code);
        if (secs.size() >= 4)
            return formatTextSection(value.text, secs[3]);
        if (holdsTextMark(secs.last()))
            return formatTextSection(value.text, secs.last());
        return value.text;
    }
    }
    const double v = value.number;
    if (isGeneralName(code))
        return general(v);
    bool unsigned_ = false;
    QString sec = numberSection(code, v, unsigned_);
    // An empty section shows nothing: "0;-0;" hides noughts, "0;;" all but
    // positive figures.
    if (sec.isEmpty())
        return QString();
    const double a = std::fabs(v);
    const bool signed_ = v < 0 && !unsigned_;
    const int chinese = takeChineseNumerals(sec);
    auto numerals = [chinese](const QString &s) { return chinese ? chineseNumber(s, chinese) : s; };
    if (isDateFormatCode(sec) || sec.contains(QStringLiteral("aaa"))) {
        if (signed_)
            return std::nullopt;
        return formatDate(a, sec, chinese);
    }
    // A section of only tags ("[DBNum2][$-804]", "[Red]") shows the figure
    // as General does.
    QString bare = sec;
    static const QRegularExpression tags(QStringLiteral("\\[[^\\]]*\\]"));
    bare.remove(tags);
    if (bare.isEmpty() || isGeneralName(bare.trimmed()))
        return numerals(general(signed_ ? v : a));
    Shown s;
    if (const auto fraction = formatFraction(a, sec))
        s = *fraction;
    else
        s = formatNumberSection(a, numberPieces(sec));
    // The minus sign goes before the whole text ("-¥1,234.50"); a figure
    // rounded to nought shows none.
    return numerals(signed_ && !s.nought ? QStringLiteral("-") + s.text : s.text);
}

QString formatValue(const CellValue &value, const QString &code)
{
    // A date the format cannot show fills the cell with "#", as a spreadsheet shows it.
    return formattedText(value, code).value_or(QStringLiteral("########"));
}

} // namespace ad::office
