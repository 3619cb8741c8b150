/*
 * Converts formula text between the typed form, with bare function names, and the stored form,
 * where certain names carry an "_xlfn." prefix. Both directions scan the unchanged input for
 * called names and edit a separate copy, working from right to left so that offsets still to be
 * visited stay valid in the copy.
 */
#include "platform/office/formula_file_names.h"

#include <QSet>

namespace ad::office {

namespace {

const QSet<QString> &prefixedFunctions()
{
    // Entries must be upper case, because the lookup uppercases the typed name first.
    static const QSet<QString> names = {
        "AGGREGATE",     "CEILING.MATH",   "CEILING.PRECISE", "CONCAT",       "DAYS",          "FILTER",
        "FLOOR.MATH",    "FLOOR.PRECISE",  "IFNA",            "IFS",          "ISOWEEKNUM",    "LET",
        "MAXIFS",        "MINIFS",         "MODE.MULT",       "MODE.SNGL",    "NETWORKDAYS.INTL", "NUMBERVALUE",
        "PERCENTILE.EXC", "PERCENTILE.INC", "QUARTILE.EXC",   "QUARTILE.INC", "RANK.AVG",      "RANK.EQ",
        "SEQUENCE",      "SORT",           "STDEV.P",         "STDEV.S",      "SWITCH",        "TEXTJOIN",
        "UNIQUE",        "VAR.P",          "VAR.S",           "WORKDAY.INTL", "XLOOKUP",       "XMATCH",
        "XOR",
    };
    return names;
}

bool nameChar(QChar c)
{
    // The dot keeps "STDEV.S" whole, and with the underscore lets a stored prefix count as part of
    // the name.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Calls f(start, end) for each name followed by "(" outside quoted texts
// and sheet names, from the last to the first, so that f may edit the text.
template <class F>
void eachCalledName(const QString &s, F f)
{
    struct Span {
        qsizetype start, end;
    };
    QVector<Span> spans;
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A doubled quote, as in "a""b", closes and at once reopens the text, so it needs no
        // special case.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char('('))
            continue;
        qsizetype start = i;
        while (start > 0 && nameChar(s[start - 1]))
            --start;
        // A grouping bracket, as in "2*(3+4)", has no name before it and is skipped.
        if (start < i)
            spans.push_back({start, i});
    }
    for (qsizetype k = spans.size() - 1; k >= 0; --k)
        f(spans[k].start, spans[k].end);
}

} // namespace

QString formulaFromFile(const QString &stored)
{
    if (!stored.contains(QLatin1String("_xl")))
        return stored;
    QString s = stored;
    eachCalledName(stored, [&](qsizetype start, qsizetype end) {
        // "_xlfn._xlws.SORT(" carries two.
        while (QStringView(s).mid(start).startsWith(QLatin1String("_xlfn."), Qt::CaseInsensitive)
               || QStringView(s).mid(start).startsWith(QLatin1String("_xlws."), Qt::CaseInsensitive))
            s.remove(start, 6);
        Q_UNUSED(end);
    });
    return s;
}

QString formulaForFile(const QString &typed)
{
    if (!typed.contains(QLatin1Char('(')))
        return typed;
    QString s = typed;
    eachCalledName(typed, [&](qsizetype start, qsizetype end) {
        // A name already typed as "_xlfn.XLOOKUP" is looked up whole, is not in the set, and so
        // gets no second prefix.
        if (prefixedFunctions().contains(typed.mid(start, end - start).toUpper()))
            s.insert(start, QLatin1String("_xlfn."));
    });
    return s;
}

} // namespace ad::office
