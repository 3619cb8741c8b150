// Text functions: lengths, parts, joining, finding, case, codes, and
// figures shown as texts.
#include "platform/office/formula_args.h"
#include "platform/office/number_format.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ad::office {

namespace {

Val len(Call &c)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    return {CellValue::fromNumber(s.size())};
}

Val leftOrRight(Call &c, bool left)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    double n = 1;
    if (c.size() > 1 && !c.number(1, n))
        return c.fail();
    n = std::trunc(n);
    if (n < 0)
        return {err("#VALUE!")};
    const qsizetype k = qsizetype(std::min<double>(n, s.size()));
    return {CellValue::fromText(left ? s.left(k) : s.right(k))};
}

Val left(Call &c) { return leftOrRight(c, true); }
Val right(Call &c) { return leftOrRight(c, false); }

Val mid(Call &c)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    double p, n;
    if (!c.number(1, p) || !c.number(2, n))
        return c.fail();
    p = std::trunc(p);
    n = std::trunc(n);
    if (p < 1 || n < 0)
        return {err("#VALUE!")};
    if (p > s.size())
        return {CellValue::fromText(QString())};
    return {CellValue::fromText(s.mid(qsizetype(p) - 1, qsizetype(std::min<double>(n, s.size()))))};
}

Val concatenate(Call &c)
{
    QString s;
    for (size_t k = 0; k < c.size(); ++k) {
        QString part;
        if (!c.text(k, part))
            return {c.error};
        s += part;
    }
    return {CellValue::fromText(s)};
}

Val value(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error || v.type == CellValue::Number)
        return {v};
    if (v.type == CellValue::Empty)
        return {CellValue::fromNumber(0)};
    if (v.type == CellValue::Text)
        if (const auto d = textNumber(v.text))
            return {CellValue::fromNumber(*d)};
    return {err("#VALUE!")};
}

Val trim(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {v};
    // Spaces only, as a spreadsheet trims: none at the ends, one between words.
    const QStringList words = textOf(v).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {CellValue::fromText(words.join(QLatin1Char(' ')))};
}

// The longest text a cell holds.
constexpr qsizetype kMaxText = 32767;

Val textResult(const QString &s)
{
    if (s.size() > kMaxText)
        return {err("#VALUE!")};
    return {CellValue::fromText(s)};
}

// TEXT(value, format): the value as a cell of that format shows it. A text
// that reads as a figure is that figure; other texts go through the
// format's text section.
Val text(Call &c)
{
    CellValue v = c.scalar(0);
    QString code;
    if (c.size() < 2 || !c.text(1, code))
        return c.fail();
    if (v.type == CellValue::Error)
        return {v};
    if (v.type == CellValue::Empty)
        v = CellValue::fromNumber(0);
    if (v.type == CellValue::Text)
        if (const auto d = textNumber(v.text))
            v = CellValue::fromNumber(*d);
    if (v.type == CellValue::Boolean)
        return {CellValue::fromText(textOf(v))};
    const auto shown = formattedText(v, code);
    return shown ? textResult(*shown) : Val{err("#VALUE!")};
}

// LENB: bytes in the Chinese system's code page, two for each character
// beyond ASCII.
Val lenB(Call &c)
{
    QString s;
    if (!c.text(0, s))
        return {c.error};
    qsizetype bytes = 0;
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s[k].isHighSurrogate() && k + 1 < s.size())
            ++k;
        bytes += s[k].unicode() < 0x80 ? 1 : 2;
    }
    return {CellValue::fromNumber(double(bytes))};
}

// The texts of arguments [from, …): each value of a range or an array in
// turn, blanks as "" (left out when `skipEmpty`); the first error ends it.
bool textsOf(Call &c, size_t from, bool skipEmpty, QStringList &out)
{
    auto add = [&](const CellValue &v) {
        if (v.type == CellValue::Error) {
            c.error = v;
            return false;
        }
        const QString t = textOf(v);
        if (!(skipEmpty && t.isEmpty()))
            out << t;
        return true;
    };
    for (size_t k = from; k < c.size(); ++k) {
        const Val &arg = c[k];
        if (arg.array) {
            if (!c.forEachValue(arg, add))
                return false;
        } else if (arg.isRange) {
            // Blank cells count too where empty texts are kept; past the
            // last stored row there is nothing to join.
            for (Worksheet *ws : c.sheetsOf(arg)) {
                const auto &rows = ws->rows();
                const int last = rows.empty() ? 0 : std::min(arg.range.last.row, rows.rbegin()->first);
                for (int r = arg.range.first.row; r <= last; ++r)
                    for (int col = arg.range.first.col; col <= arg.range.last.col; ++col)
                        if (!add(c.cell(ws, r, col)))
                            return false;
            }
        } else if (!add(arg.v)) {
            return false;
        }
    }
    return true;
}

Val concat(Call &c)
{
    QStringList parts;
    if (c.size() == 0 || !textsOf(c, 0, false, parts))
        return c.fail();
    return textResult(parts.join(QString()));
}

// TEXTJOIN(delimiter, skip empty, texts…).
Val textJoin(Call &c)
{
    QString delimiter;
    bool skipEmpty;
    QStringList parts;
    if (c.size() < 3 || !c.text(0, delimiter) || !c.logical(1, skipEmpty) || !textsOf(c, 2, skipEmpty, parts))
        return c.fail();
    return textResult(parts.join(delimiter));
}

// FIXED(number, [decimals 2], [no commas]): rounded, grouped by thousands.
Val fixed(Call &c)
{
    double x, d = 2;
    bool plain = false;
    if (!c.number(0, x) || (c.given(1) && !c.integer(1, d)) || (c.given(2) && !c.logical(2, plain)))
        return c.fail();
    if (d > 127)
        return {err("#VALUE!")};
    const int decimals = int(std::max(d, -330.0));
    const double r = roundTo(x, decimals, 0);
    QString code = plain ? QStringLiteral("0") : QStringLiteral("#,##0");
    if (decimals > 0)
        code += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return textResult(formatValue(CellValue::fromNumber(r), code));
}

// SUBSTITUTE(text, old, new, [instance]): every occurrence, or the n-th;
// case counts.
Val substitute(Call &c)
{
    QString s, from, to;
    double n = 0;
    if (c.size() < 3 || !c.text(0, s) || !c.text(1, from) || !c.text(2, to) || (c.given(3) && !c.integer(3, n)))
        return c.fail();
    if (c.given(3) && n < 1)
        return {err("#VALUE!")};
    if (from.isEmpty())
        return textResult(s);
    if (!c.given(3))
        return textResult(s.replace(from, to));
    qsizetype at = -1;
    for (double k = 0; k < n; ++k) {
        at = s.indexOf(from, at + 1);
        if (at < 0)
            return textResult(s);
    }
    return textResult(s.replace(at, from.size(), to));
}

// REPLACE(text, start, count, new): counts characters from 1.
Val replace(Call &c)
{
    QString s, with;
    double start, count;
    if (c.size() < 4 || !c.text(0, s) || !c.integer(1, start) || !c.integer(2, count) || !c.text(3, with))
        return c.fail();
    if (start < 1 || count < 0)
        return {err("#VALUE!")};
    const qsizetype from = qsizetype(std::min<double>(start - 1, s.size()));
    const qsizetype n = qsizetype(std::min<double>(count, s.size() - from));
    return textResult(s.replace(from, n, with));
}

// SEARCH's pattern: ? one character, * any run, ~ before either (or itself)
// that character; found anywhere, whatever the case.
QRegularExpression searchPattern(const QString &t)
{
    QString re;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch == QLatin1Char('~') && i + 1 < t.size() && QStringLiteral("*?~").contains(t[i + 1]))
            re += QRegularExpression::escape(QString(t[++i]));
        else if (ch == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (ch == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(ch));
    }
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption);
}

// FIND (case counts, no wildcards) and SEARCH: the position of the first
// match at or after `start`, or #VALUE!.
Val findOrSearch(Call &c, bool search)
{
    QString what, within;
    double start = 1;
    if (c.size() < 2 || !c.text(0, what) || !c.text(1, within) || (c.given(2) && !c.integer(2, start)))
        return c.fail();
    if (start < 1 || start > within.size() + (what.isEmpty() ? 1 : 0))
        return {err("#VALUE!")};
    if (what.isEmpty())
        return {CellValue::fromNumber(start)};
    qsizetype at = -1;
    if (search)
        at = searchPattern(what).match(within, qsizetype(start) - 1).capturedStart();
    else
        at = within.indexOf(what, qsizetype(start) - 1);
    if (at < 0)
        return {err("#VALUE!")};
    return {CellValue::fromNumber(double(at + 1))};
}

Val find(Call &c) { return findOrSearch(c, false); }
Val search(Call &c) { return findOrSearch(c, true); }

Val rept(Call &c)
{
    QString s;
    double n;
    if (c.size() < 2 || !c.text(0, s) || !c.integer(1, n))
        return c.fail();
    if (n < 0 || double(s.size()) * n > double(kMaxText))
        return {err("#VALUE!")};
    return {CellValue::fromText(s.repeated(qsizetype(n)))};
}

Val exact(Call &c)
{
    QString x, y;
    if (c.size() < 2 || !c.text(0, x) || !c.text(1, y))
        return c.fail();
    return {CellValue::fromBool(x == y)};
}

Val changeCase(Call &c, int how /* 1 upper, -1 lower, 0 proper */)
{
    QString s;
    if (c.size() < 1 || !c.text(0, s))
        return c.fail();
    if (how > 0)
        return {CellValue::fromText(s.toUpper())};
    if (how < 0)
        return {CellValue::fromText(s.toLower())};
    // A letter after anything but a letter begins a word: "76BudGet" → "76Budget".
    bool afterLetter = false;
    for (QChar &ch : s) {
        const bool letter = ch.isLetter();
        ch = letter && !afterLetter ? ch.toUpper() : ch.toLower();
        afterLetter = letter;
    }
    return {CellValue::fromText(s)};
}

Val upper(Call &c) { return changeCase(c, 1); }
Val lower(Call &c) { return changeCase(c, -1); }
Val proper(Call &c) { return changeCase(c, 0); }

// CHAR and CODE read the system's code page as a Chinese spreadsheet does:
// 1–127 ASCII, 128–255 the Western page's characters, and a double-byte
// GBK code (45217 is 啊) its character.
Val charOf(Call &c)
{
    double n;
    if (c.size() < 1 || !c.integer(0, n))
        return c.fail();
    if (n < 1 || n > 65535)
        return {err("#VALUE!")};
    const int code = int(n);
    if (code < 256) {
        QStringDecoder western("windows-1252");
        const char byte = char(code);
        const QString s = western.isValid() ? western(QByteArray(&byte, 1)) : QString(QChar(code));
        return {CellValue::fromText(s)};
    }
    QStringDecoder gbk("GB18030");
    const char bytes[2] = {char(code >> 8), char(code & 0xff)};
    const QString s = gbk(QByteArray(bytes, 2));
    if (gbk.hasError() || s.size() != 1 || s[0] == QChar::ReplacementCharacter)
        return {err("#VALUE!")};
    return {CellValue::fromText(s)};
}

Val codeOf(Call &c)
{
    QString s;
    if (c.size() < 1 || !c.text(0, s))
        return c.fail();
    if (s.isEmpty())
        return {err("#VALUE!")};
    const QString first = s.left(s[0].isHighSurrogate() && s.size() > 1 ? 2 : 1);
    if (first[0].unicode() < 128)
        return {CellValue::fromNumber(first[0].unicode())};
    QStringEncoder western("windows-1252");
    const QByteArray w = western(first);
    if (!western.hasError() && w.size() == 1)
        return {CellValue::fromNumber(quint8(w[0]))};
    QStringEncoder gbk("GB18030");
    const QByteArray g = gbk(first);
    if (!gbk.hasError() && g.size() == 2)
        return {CellValue::fromNumber(quint8(g[0]) * 256 + quint8(g[1]))};
    return {CellValue::fromNumber(63)};  // "?" as the page writes what it lacks
}

// CLEAN: without the control characters 0–31.
Val clean(Call &c)
{
    QString s;
    if (c.size() < 1 || !c.text(0, s))
        return c.fail();
    s.removeIf([](QChar ch) { return ch.unicode() < 32; });
    return {CellValue::fromText(s)};
}

const FunctionDef kFunctions[] = {
    {"CHAR", charOf},   {"CLEAN", clean},     {"CODE", codeOf},     {"CONCAT", concat, "a"},
    {"CONCATENATE", concatenate}, {"LENB", lenB}, {"TEXTJOIN", textJoin, "vva"},
    {"EXACT", exact},   {"FIND", find},       {"FIXED", fixed},     {"LEFT", left},
    {"LEN", len},       {"LOWER", lower},     {"MID", mid},         {"PROPER", proper},
    {"REPLACE", replace}, {"REPT", rept},     {"RIGHT", right},     {"SEARCH", search},
    {"SUBSTITUTE", substitute}, {"TEXT", text}, {"TRIM", trim},     {"UPPER", upper},
    {"VALUE", value},
};

} // namespace

const std::span<const FunctionDef> kTextFunctions = kFunctions;

} // namespace ad::office
