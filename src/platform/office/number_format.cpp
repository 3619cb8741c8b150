#include "platform/office/number_format.h"

#include "platform/office/formula_args.h"
#include "platform/office/styles.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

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

QString formatDate(double serial, const QString &code)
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
        if (l == 'y') {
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
    for (int i = 0; i < sec.size(); ++i) {
        QChar c = sec[i];
        if (c == '"') {
            quoted = !quoted;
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
    return prefix + num + suffix;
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
    if (v < 0 && secs.size() >= 2) {
        sec = secs[1];
        negativeSection = true;
    } else if (v == 0 && secs.size() >= 3) {
        sec = secs[2];
    } else {
        sec = secs[0];
    }
    if (sec.compare("General", Qt::CaseInsensitive) == 0)
        return general(negativeSection ? -v : v);
    if (isDateFormatCode(sec) || sec.contains(QStringLiteral("aaa")))
        return formatDate(v, sec);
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
    return s;
}

} // namespace ad::office
