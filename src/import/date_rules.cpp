/*
 * Turns client date text into yyyymmdd (or mmdd) and tests the result. DateLayout::from settles
 * the layout, and rewriteDate then cuts the value into year, month and day, by position or at a
 * separator, and joins the trimmed, padded parts. Rewriting does not validate: a value it cannot
 * cut comes out empty or odd, so a caller who needs a real day passes the result to isDay.
 * isZeroDate separately recognises a date written as zeros, which isDay rejects.
 */
#include "import/date_rules.h"

#include <QDate>
#include <QStringList>

namespace ad::import {

namespace {

const QStringList &formatWords()
{
    static const QStringList words{"YYYYMMDD", "YYMMDD", "MMDDYY", "MMDDYYYY",
                                   "DDMMYY",   "DDMMYYYY", "MMDD", "DDMM"};
    return words;
}

struct Parts {
    QString y, m, d;
};

// 1-based positions as the layouts are described.
QString piece(const QString &s, int from, int to)
{
    // mid() returns what is there when the value is too short, so a short value gives short or
    // empty parts and no out-of-range access.
    return s.mid(from - 1, to - from + 1);
}

Parts fixedParts(const QString &v, const QString &w)
{
    if (w == "YYYYMMDD")
        return {piece(v, 1, 4), piece(v, 5, 6), piece(v, 7, 8)};
    if (w == "YYMMDD") {
        // Leading zeros may be missing here, so the length picks the cut: "9815" is read as 98, 1,
        // 5. Other lengths give three empty parts, which rewriteDate joins to an empty string.
        switch (v.size()) {
        case 6: return {piece(v, 1, 2), piece(v, 3, 4), piece(v, 5, 6)};
        case 4: return {piece(v, 1, 2), piece(v, 3, 3), piece(v, 4, 4)};
        case 5:
            // 98123 is 1998-12-3, 98131 is 1998-1-31: a month above 12 cannot be two digits.
            if (piece(v, 3, 4) > QLatin1String("12"))
                return {piece(v, 1, 2), piece(v, 3, 3), piece(v, 4, 5)};
            return {piece(v, 1, 2), piece(v, 3, 4), piece(v, 5, 5)};
        default: return {};
        }
    }
    if (w == "MMDDYY") return {piece(v, 5, 6), piece(v, 1, 2), piece(v, 3, 4)};
    if (w == "MMDDYYYY") return {piece(v, 5, 8), piece(v, 1, 2), piece(v, 3, 4)};
    if (w == "DDMMYY") return {piece(v, 5, 6), piece(v, 3, 4), piece(v, 1, 2)};
    if (w == "DDMMYYYY") return {piece(v, 5, 8), piece(v, 3, 4), piece(v, 1, 2)};
    if (w == "MMDD") return {QString(), piece(v, 1, 2), piece(v, 3, 4)};
    if (w == "DDMM") return {QString(), piece(v, 3, 4), piece(v, 1, 2)};
    return {};
}

Parts separatedParts(const QString &v, const QString &w, const QString &sep)
{
    // Without a separator in the value, everything stays in rest, the third part. With YYYYMMDD
    // that is the day slot, so "20230405" passes through whole; the layouts without a year ignore
    // rest and yield an empty string.
    QString first, second, rest = v;
    int a = v.indexOf(sep);
    if (a >= 0) {
        first = v.left(a);
        QString tail = v.mid(a + sep.size());
        int b = tail.indexOf(sep);
        if (b >= 0) {
            second = tail.left(b);
            rest = tail.mid(b + sep.size());
        } else {
            second = tail;
            rest.clear();
        }
    }
    if (w == "YYYYMMDD" || w == "YYMMDD") return {first, second, rest};
    if (w == "MMDDYY" || w == "MMDDYYYY") return {rest, first, second};
    if (w == "DDMMYY" || w == "DDMMYYYY") return {rest, second, first};
    if (w == "MMDD") return {QString(), first, second};
    if (w == "DDMM") return {QString(), second, first};
    return {};
}

} // namespace

DateLayout DateLayout::from(const QString &format, const QString &separator)
{
    DateLayout l;
    QString w = format.trimmed().toUpper();
    // Matching ignores case and outer blanks. On no match the member's default, YYYYMMDD, stays in
    // place.
    if (formatWords().contains(w))
        l.format = w;
    l.separator = separator;
    return l;
}

QString rewriteDate(const QString &value, const DateLayout &layout)
{
    // The common case, already yyyymmdd, needs no rewriting.
    if (value.size() == 8 && !layout.hasSeparator() && layout.format == QLatin1String("YYYYMMDD")) {
        // A blank inside the eight characters must take the long way: "2023 4 5" is cut into
        // "2023", " 4" and " 5", then trimmed and padded to "20230405".
        bool plain = true;
        for (QChar c : value)
            plain = plain && c.unicode() > 0x20;
        if (plain)
            return value;
    }
    Parts p = layout.hasSeparator() ? separatedParts(value, layout.format, layout.separator)
                                    : fixedParts(value, layout.format);
    QString y = p.y.trimmed(), m = p.m.trimmed(), d = p.d.trimmed();
    if (y.size() == 2)
        y = (y > QLatin1String("30") ? QStringLiteral("19") : QStringLiteral("20")) + y;
    if (m.size() == 1)
        m.prepend(QLatin1Char('0'));
    if (d.size() == 1)
        d.prepend(QLatin1Char('0'));
    return y + m + d;
}

bool isDay(const char *p, qsizetype n, bool withYear)
{
    if (n != (withYear ? 8 : 4))
        return false;
    int v[8];
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v[i] = p[i] - '0';
    }
    // Month and day are the last four digits: for "20230415" md points at 0, 4, 1, 5, giving month
    // 4 and day 15. Without a year, 2000 stands in because it is a leap year, so "0229" passes.
    const int *md = withYear ? v + 4 : v;
    const int year = withYear ? v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3] : 2000;
    return year > 0 && QDate::isValid(year, md[0] * 10 + md[1], md[2] * 10 + md[3]);
}

bool isDay(QStringView v, const DateLayout &layout)
{
    char bytes[8];
    // Must come before the copy, which would otherwise run past the eight-byte buffer.
    if (v.size() > 8)
        return false;
    // A character outside ASCII becomes '?', which the digit test then rejects; a plain cast could
    // turn it into a digit.
    for (qsizetype i = 0; i < v.size(); ++i)
        bytes[i] = v[i].unicode() < 0x80 ? char(v[i].unicode()) : '?';
    return isDay(bytes, v.size(), layout.format != QLatin1String("MMDD") && layout.format != QLatin1String("DDMM"));
}

bool isZeroDate(QStringView v)
{
    // An empty value is not a zero date, though the loop alone would say so.
    if (v.isEmpty())
        return false;
    for (QChar c : v)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

} // namespace ad::import
