#include "platform/office/formula_engine.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace ad::office {

namespace {

struct Val {
    CellValue v;
    Worksheet *sheet = nullptr;
    Worksheet *lastSheet = nullptr; // set for a range through several sheets
    CellRange range{};
    bool isRange = false;
    Val() = default;
    Val(const CellValue &value) : v(value) {}
};

CellValue err(const char *code)
{
    return CellValue::error(QString::fromLatin1(code));
}

// Spreadsheets compare figures and floor them on the digits a user sees:
// results within the last bits of 15 significant digits are one figure
// (0.1+0.2 is 0.3, 4.35*100 is 435).
bool approxEqual(double a, double b)
{
    if (a == b)
        return true;
    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b))
        return false;
    const double d = std::fabs(a - b);
    constexpr double kLastBits = 0x1p-48;
    return d < std::fabs(a) * kLastBits && d < std::fabs(b) * kLastBits;
}

// A sum whose terms cancel but for their last bits is nought.
double approxAdd(double a, double b)
{
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && approxEqual(a, -b))
        return 0;
    return a + b;
}

// The figure with 15 significant digits, as shown.
double shown(double x)
{
    if (x == 0 || !std::isfinite(x))
        return x;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    return std::strtod(buf, nullptr);
}

double approxFloor(double x) { return std::floor(shown(x)); }

// A figure as a formula turns it into text: the General format, 15
// significant digits, and from 1E+15 on the short scientific form.
QString numberText(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("#NUM!");
    if (x == 0)
        return QStringLiteral("0");
    if (std::fabs(x) >= 1e15) {
        static const QRegularExpression zeros(QStringLiteral("\\.?0+E"));
        return QString::number(x, 'E', 5).replace(zeros, QStringLiteral("E"));
    }
    return QString::number(x, 'g', 15).toUpper();
}

QString textOf(const CellValue &v)
{
    return v.type == CellValue::Number ? numberText(v.number) : v.toString();
}

// Excel's serial of a day (1900 system): serial 1 is 1900-01-01 and 60 the
// 29 February 1900 that the system counts. Months beyond 1–12 and days
// beyond the month carry over.
std::optional<double> serialOfDay(qint64 year, qint64 month, qint64 day)
{
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    month = ((month - 1) % 12 + 12) % 12 + 1;
    if (year < 1899 || year > 9999)
        return std::nullopt;
    const QDate first(int(year), int(month), 1);
    qint64 serial = QDate(1899, 12, 31).daysTo(first);
    if (first >= QDate(1900, 3, 1))
        ++serial;
    serial += day - 1;
    if (serial < 0 || serial > 2958465)
        return std::nullopt;
    return double(serial);
}

struct Ymd {
    int year, month, day;
};

// The day of a serial; serial 0 is "1900-01-00" as Excel has it.
std::optional<Ymd> dayOfSerial(double serial)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return std::nullopt;
    const qint64 s = qint64(std::floor(serial));
    if (s == 0)
        return Ymd{1900, 1, 0};
    if (s == 60)
        return Ymd{1900, 2, 29};
    const QDate d = QDate(1899, 12, 31).addDays(s < 60 ? s : s - 1);
    return Ymd{d.year(), d.month(), d.day()};
}

int daysInMonth(int year, int month)
{
    return year == 1900 && month == 2 ? 29 : QDate(year, month, 1).daysInMonth();
}

// A date or time typed as text: 2024-03-15, 2024/3/15, 2024年3月15日, with
// or without a time after it, or a time alone (12:30, 12:30:15).
std::optional<double> dateTimeText(const QString &text, bool dateOnly = false)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:(\\d{4})\\s*([-/年])\\s*(\\d{1,2})\\s*(?:\\2|月)\\s*(\\d{1,2})\\s*日?)?"
        "(?:(?:^|\\s+)(\\d{1,2}):(\\d{2})(?::(\\d{2}(?:\\.\\d+)?))?)?$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(5) == 0))
        return std::nullopt;
    double serial = 0;
    if (m.capturedLength(1) > 0) {
        // "年" goes with "月"; "-" and "/" with themselves.
        if ((m.captured(2) == QStringLiteral("年")) != text.contains(QStringLiteral("月")))
            return std::nullopt;
        const int y = m.captured(1).toInt(), mo = m.captured(3).toInt(), d = m.captured(4).toInt();
        if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo))
            return std::nullopt;
        serial = *serialOfDay(y, mo, d);
    }
    if (m.capturedLength(5) > 0 && !dateOnly) {
        const int h = m.captured(5).toInt(), mi = m.captured(6).toInt();
        const double s = m.captured(7).toDouble();
        if (mi > 59 || s >= 60 || (h > 23 && m.capturedLength(1) > 0))
            return std::nullopt;
        serial += (h * 3600 + mi * 60 + s) / 86400.0;
    }
    return serial;
}

// A text a formula reads as a figure, as a spreadsheet does: "12", " 1,234.5 ",
// "-1E3", "50%", "(100)", a date or a time. Words such as "TRUE" are no figure.
std::optional<double> textNumber(const QString &text)
{
    // Codes and amounts ("1001", "-12.5") are read at once: criteria meet
    // every text cell of a column.
    if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        })) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok)
            return d;
    }
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    double scale = 1;
    if (t.endsWith('%')) {
        scale = 0.01;
        t = t.chopped(1).trimmed();
    }
    bool negate = false;
    if (t.size() > 2 && t.startsWith('(') && t.endsWith(')')) {
        negate = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?(?:\\d{1,3}(?:,\\d{3})+|\\d*)(?:\\.\\d*)?(?:[eE][+-]?\\d+)?$"));
    if (plain.match(t).hasMatch() && t.contains(QRegularExpression(QStringLiteral("^[+-]?[,\\d]*\\.?\\d")))) {
        bool ok = false;
        const double d = QString(t).remove(',').toDouble(&ok);
        if (ok && std::isfinite(d))
            return (negate ? -d : d) * scale;
        return std::nullopt;
    }
    if (negate || scale != 1)
        return std::nullopt;
    return dateTimeText(t);
}

bool toNumber(const CellValue &v, double &out, CellValue &error)
{
    switch (v.type) {
    case CellValue::Empty:
        out = 0;
        return true;
    case CellValue::Number:
    case CellValue::Boolean:
        out = v.number;
        return true;
    case CellValue::Text: {
        const auto d = textNumber(v.text);
        if (!d)
            error = err("#VALUE!");
        out = d.value_or(0);
        return d.has_value();
    }
    case CellValue::Error:
        error = v;
        return false;
    }
    return false;
}

// A condition as IF, AND, OR and NOT take it: a figure, a logical, or the
// words TRUE and FALSE; other texts are #VALUE!.
bool toLogical(const CellValue &v, bool &out, CellValue &error)
{
    switch (v.type) {
    case CellValue::Empty:
        out = false;
        return true;
    case CellValue::Number:
    case CellValue::Boolean:
        out = v.number != 0;
        return true;
    case CellValue::Text:
        if (v.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
            || v.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            out = v.text.size() == 4;
            return true;
        }
        error = err("#VALUE!");
        return false;
    case CellValue::Error:
        error = v;
        return false;
    }
    return false;
}

// Rounds half away from zero on the decimal digits a user sees (2.675 → 2.68).
double roundTo(double x, int digits, int mode /*0 round, 1 up, -1 down*/)
{
    if (x == 0 || !std::isfinite(x))
        return x;
    digits = std::clamp(digits, -330, 330);
    const double p = std::pow(10.0, std::abs(digits));
    if (!std::isfinite(p))
        return digits > 0 ? x : 0;
    double scaled = shown(digits >= 0 ? x * p : x / p);
    double r;
    if (mode == 0)
        r = std::round(scaled);
    else if (mode > 0)
        r = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
    else
        r = std::trunc(scaled);
    return digits >= 0 ? r / p : r * p;
}

bool isErrorCode(const QString &t)
{
    static const QStringList codes = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    return codes.contains(t, Qt::CaseInsensitive);
}

// A text with the wildcards * and ?, ~ before either (or before ~) taking
// it as itself, as a pattern matching whole texts whatever their case.
QRegularExpression wildcardPattern(const QString &t)
{
    QString re;
    for (int i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch == '~' && i + 1 < t.size() && (t[i + 1] == '*' || t[i + 1] == '?' || t[i + 1] == '~'))
            re += QRegularExpression::escape(QString(t[++i]));
        else if (ch == '*')
            re += QStringLiteral(".*");
        else if (ch == '?')
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(ch));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
}

// A criterion of SUMIF and COUNTIF: 100, TRUE, "100", ">=100", "<>0",
// "应收*", "TRUE", "#N/A", "" (blank cells and empty texts), "=" (blank
// cells), "<>" (cells not blank). A figure matches figures (and, for =,
// texts that read as it); a logical only logicals; a text only texts.
struct Criterion {
    enum Op { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
    enum Kind { Figure, Logical, Words, Blank, ErrorCode } kind = Words;
    double number = 0;
    QString text;
    QRegularExpression pattern; // for = and <> on texts

    explicit Criterion(const CellValue &c)
    {
        if (c.type == CellValue::Number || c.type == CellValue::Boolean) {
            kind = c.type == CellValue::Number ? Figure : Logical;
            number = c.number;
            return;
        }
        QString t = c.type == CellValue::Empty ? QString() : textOf(c);
        bool hadOp = false;
        for (auto [sign, o] : std::initializer_list<std::pair<const char *, Op>>{
                 {"<>", Ne}, {"<=", Le}, {">=", Ge}, {"<", Lt}, {">", Gt}, {"=", Eq}})
            if (t.startsWith(QLatin1String(sign))) {
                op = o;
                t = t.mid(int(strlen(sign)));
                hadOp = true;
                break;
            }
        if (t.isEmpty() && (op == Eq || op == Ne)) {
            kind = Blank;
            text = hadOp ? QStringLiteral("=") : QString();
            return;
        }
        if (const auto d = textNumber(t)) {
            kind = Figure;
            number = *d;
            return;
        }
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            kind = Logical;
            number = t.size() == 4;
            return;
        }
        text = t;
        if (isErrorCode(t)) {
            kind = ErrorCode;
            return;
        }
        pattern = wildcardPattern(t);
    }

    bool compared(int cmp) const
    {
        switch (op) {
        case Eq: return cmp == 0;
        case Ne: return cmp != 0;
        case Lt: return cmp < 0;
        case Le: return cmp <= 0;
        case Gt: return cmp > 0;
        case Ge: return cmp >= 0;
        }
        return false;
    }

    static int order(double x, double y) { return approxEqual(x, y) ? 0 : x < y ? -1 : 1; }

    bool matches(const CellValue &v) const
    {
        switch (kind) {
        case Blank: {
            // "=" asks for blank cells; "" also takes empty texts; "<>" any cell not blank.
            if (op == Ne)
                return v.type != CellValue::Empty;
            return v.type == CellValue::Empty || (text.isEmpty() && v.type == CellValue::Text && v.text.isEmpty());
        }
        case Figure:
            if (v.type == CellValue::Number)
                return compared(order(v.number, number));
            if (v.type == CellValue::Text && (op == Eq || op == Ne)) {
                const auto d = textNumber(v.text);
                return compared(d && approxEqual(*d, number) ? 0 : 1);
            }
            return op == Ne;
        case Logical:
            if (v.type == CellValue::Boolean)
                return compared(order(v.number, number));
            return op == Ne;
        case ErrorCode:
            if (v.type == CellValue::Error)
                return compared(v.text.compare(text, Qt::CaseInsensitive));
            return op == Ne;
        case Words:
            if (op == Eq || op == Ne)
                return compared(v.type == CellValue::Text && pattern.match(v.text).hasMatch() ? 0 : 1);
            if (v.type != CellValue::Text)
                return false;
            return compared(v.text.compare(text, Qt::CaseInsensitive));
        }
        return false;
    }
};

} // namespace

struct FormulaParser {
    FormulaEngine &eng;
    Worksheet *sheet;
    CellPos at;
    QString f;
    int i = 0;

    QChar peek() const { return i < f.size() ? f[i] : QChar(); }
    void skipWs()
    {
        while (i < f.size() && f[i].isSpace())
            ++i;
    }
    bool take(const QString &s)
    {
        skipWs();
        if (f.mid(i, s.size()).compare(s, Qt::CaseInsensitive) == 0) {
            i += int(s.size());
            return true;
        }
        return false;
    }

    CellValue scalar(const Val &v)
    {
        if (!v.isRange)
            return v.v;
        if (v.lastSheet)
            return err("#VALUE!");
        if (v.range.first == v.range.last)
            return eng.cellValue(v.sheet, v.range.first.row, v.range.first.col);
        // A range in a single value takes the cell in the formula's row or column.
        if (v.range.first.col == v.range.last.col && at.row >= v.range.first.row && at.row <= v.range.last.row)
            return eng.cellValue(v.sheet, at.row, v.range.first.col);
        if (v.range.first.row == v.range.last.row && at.col >= v.range.first.col && at.col <= v.range.last.col)
            return eng.cellValue(v.sheet, v.range.first.row, at.col);
        return err("#VALUE!");
    }

    Val parse()
    {
        Val v = comparison();
        if (tooDeep) {
            eng.noteTooDeep();
            return {err(FormulaEngine::kTooDeepError)};
        }
        skipWs();
        if (i < f.size())
            return {err("#NAME?")};
        return v;
    }

    Val comparison()
    {
        Val a = concat();
        for (;;) {
            skipWs();
            QString op;
            for (const char *o : {"<>", "<=", ">=", "=", "<", ">"})
                if (f.mid(i, int(strlen(o))) == QLatin1String(o)) {
                    op = o;
                    break;
                }
            if (op.isEmpty())
                return a;
            i += int(op.size());
            Val b = concat();
            CellValue x = scalar(a), y = scalar(b);
            if (x.type == CellValue::Error)
                return {x};
            if (y.type == CellValue::Error)
                return {y};
            int cmp = compare(x, y);
            bool r = op == "=" ? cmp == 0 : op == "<>" ? cmp != 0 : op == "<" ? cmp < 0 : op == ">" ? cmp > 0
                     : op == "<=" ? cmp <= 0 : cmp >= 0;
            a = {CellValue::fromBool(r)};
        }
    }

    static int rank(const CellValue &v)
    {
        return v.type == CellValue::Text ? 1 : v.type == CellValue::Boolean ? 2 : 0;
    }

    // Figures before texts before logicals; a blank is 0, "" or FALSE to
    // whatever it is compared with.
    static int compare(const CellValue &x, const CellValue &y)
    {
        CellValue a = x, b = y;
        auto blankAs = [](const CellValue &other) {
            return other.type == CellValue::Text      ? CellValue::fromText(QString())
                   : other.type == CellValue::Boolean ? CellValue::fromBool(false)
                                                      : CellValue::fromNumber(0);
        };
        if (a.type == CellValue::Empty)
            a = blankAs(b);
        if (b.type == CellValue::Empty)
            b = blankAs(a);
        if (rank(a) != rank(b))
            return rank(a) < rank(b) ? -1 : 1;
        if (a.type == CellValue::Text)
            return a.text.compare(b.text, Qt::CaseInsensitive);
        if (approxEqual(a.number, b.number))
            return 0;
        return a.number < b.number ? -1 : 1;
    }

    Val concat()
    {
        Val a = additive();
        while (true) {
            skipWs();
            if (peek() != '&')
                return a;
            ++i;
            Val b = additive();
            CellValue x = scalar(a), y = scalar(b);
            if (x.type == CellValue::Error)
                return {x};
            if (y.type == CellValue::Error)
                return {y};
            a = {CellValue::fromText(textOf(x) + textOf(y))};
        }
    }

    Val arith(const Val &a, const Val &b, QChar op)
    {
        double x, y;
        CellValue e;
        if (!toNumber(scalar(a), x, e) || !toNumber(scalar(b), y, e))
            return {e};
        double r = 0;
        switch (op.toLatin1()) {
        case '+': r = approxAdd(x, y); break;
        case '-': r = approxAdd(x, -y); break;
        case '*': r = x * y; break;
        case '/':
            if (y == 0)
                return {err("#DIV/0!")};
            r = x / y;
            break;
        case '^': r = std::pow(x, y); break;
        }
        if (!std::isfinite(r))
            return {err("#NUM!")};
        return {CellValue::fromNumber(r)};
    }

    Val additive()
    {
        Val a = term();
        for (;;) {
            skipWs();
            QChar c = peek();
            if (c != '+' && c != '-')
                return a;
            ++i;
            a = arith(a, term(), c);
        }
    }

    Val term()
    {
        Val a = power();
        for (;;) {
            skipWs();
            QChar c = peek();
            if (c != '*' && c != '/')
                return a;
            ++i;
            a = arith(a, power(), c);
        }
    }

    Val power()
    {
        Val a = unary();
        for (;;) {
            skipWs();
            if (peek() != '^')
                return a;
            ++i;
            a = arith(a, unary(), '^');
        }
    }

    // Every nested bracket, argument or sign passes through here. Besides
    // the formula's own nesting, the stack its evaluation and the formulas
    // of cells further up have used is bounded: what the stack holds
    // differs between builds.
    static constexpr int kMaxDepth = 200;
    int depth = 0;
    bool tooDeep = false;

    Val unary()
    {
        if (depth >= kMaxDepth || tooDeep || eng.stackLow()) {
            tooDeep = true;
            i = int(f.size());
            return {err("#VALUE!")};
        }
        struct Nest {
            int &own;
            Nest(int &d) : own(d) { ++own; }
            ~Nest() { --own; }
        } nest(depth);
        return unaryBody();
    }

    Val unaryBody()
    {
        skipWs();
        if (peek() == '-') {
            ++i;
            return arith({CellValue::fromNumber(0)}, unary(), '-');
        }
        if (peek() == '+') {
            ++i;
            return unary();
        }
        Val v = rangeOperand();
        skipWs();
        while (peek() == '%') {
            ++i;
            v = arith(v, {CellValue::fromNumber(100)}, '/');
        }
        return v;
    }

    // A range between two references, either of which a function may give:
    // "B1:INDIRECT(\"S!B3\")", "OFFSET(A1,1,0):A9".
    Val rangeOperand()
    {
        Val v = primary();
        while (peek() == ':') {
            ++i;
            v = span(v, primary());
        }
        return v;
    }

    static Val span(const Val &a, const Val &b)
    {
        for (const Val *x : {&a, &b})
            if (!x->isRange)
                return {x->v.type == CellValue::Error ? x->v : err("#VALUE!")};
        if (a.lastSheet || b.lastSheet || a.sheet != b.sheet)
            return {err("#VALUE!")};
        const CellRange &p = a.range, &q = b.range;
        return rangeVal(a.sheet, {{std::min(p.first.row, q.first.row), std::min(p.first.col, q.first.col)},
                                  {std::max(p.last.row, q.last.row), std::max(p.last.col, q.last.col)}});
    }

    Val primary()
    {
        skipWs();
        if (i >= f.size())
            return {err("#VALUE!")};
        QChar c = f[i];
        if (c == '(') {
            ++i;
            Val v = comparison();
            skipWs();
            if (peek() == ')')
                ++i;
            return v;
        }
        if (c == '"') {
            QString s;
            ++i;
            while (i < f.size()) {
                if (f[i] == '"') {
                    if (i + 1 < f.size() && f[i + 1] == '"') {
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += f[i++];
            }
            return {CellValue::fromText(s)};
        }
        if (c == '#') {
            int s = i;
            while (i < f.size() && !QString(",)+-*/&=<> ").contains(f[i]))
                ++i;
            return {CellValue::error(f.mid(s, i - s))};
        }
        if (c.isDigit() || c == '.') {
            int s = i;
            while (i < f.size() && (f[i].isDigit() || f[i] == '.'))
                ++i;
            if (i < f.size() && (f[i] == 'E' || f[i] == 'e')) {
                int save = i++;
                if (i < f.size() && (f[i] == '+' || f[i] == '-'))
                    ++i;
                if (i < f.size() && f[i].isDigit()) {
                    while (i < f.size() && f[i].isDigit())
                        ++i;
                } else {
                    i = save;
                }
            }
            // "3:5" is a row range, not a number.
            if (i < f.size() && f[i] == ':') {
                i = s;
                return reference();
            }
            bool ok = false;
            const double d = f.mid(s, i - s).toDouble(&ok);
            if (!ok || !std::isfinite(d))
                return {err("#NUM!")};
            return {CellValue::fromNumber(d)};
        }
        // Function call?
        int s = i;
        while (i < f.size() && (f[i].isLetterOrNumber() || f[i] == '_' || f[i] == '.'))
            ++i;
        QString word = f.mid(s, i - s);
        int afterWord = i;
        skipWs();
        if (!word.isEmpty() && peek() == '(') {
            ++i;
            return call(word.toUpper());
        }
        i = afterWord;
        if (word.compare("TRUE", Qt::CaseInsensitive) == 0 && !isRefStart(s))
            return {CellValue::fromBool(true)};
        if (word.compare("FALSE", Qt::CaseInsensitive) == 0 && !isRefStart(s))
            return {CellValue::fromBool(false)};
        i = s;
        return reference();
    }

    bool isRefStart(int s) const
    {
        int j = s;
        while (j < f.size() && f[j] != '!' && (f[j].isLetterOrNumber() || f[j] == '_'))
            ++j;
        return j < f.size() && f[j] == '!';
    }

    Val reference()
    {
        // Read the longest run that can be a reference, then let the shared
        // reference scanner decode it.
        int s = i;
        if (peek() == '\'') {
            ++i;
            while (i < f.size()) {
                if (f[i] == '\'') {
                    if (i + 1 < f.size() && f[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        }
        while (i < f.size()
               && (f[i].isLetterOrNumber() || f[i] == '_' || f[i] == '.' || f[i] == '$' || f[i] == '!' || f[i] == ':'))
            ++i;
        // "B1:INDIRECT(…)": the reference ends before the function.
        if (peek() == '(') {
            const int colon = int(f.lastIndexOf(':', i - 1));
            if (colon > s)
                i = colon;
        }
        QString text = f.mid(s, i - s);
        if (text.isEmpty()) {
            ++i;
            return {err("#NAME?")};
        }
        return referenceText(text);
    }

    static Val rangeVal(Worksheet *ws, CellRange range)
    {
        if (range.first.row > range.last.row)
            std::swap(range.first.row, range.last.row);
        if (range.first.col > range.last.col)
            std::swap(range.first.col, range.last.col);
        Val v;
        v.isRange = true;
        v.sheet = ws;
        v.range = range;
        return v;
    }

    // The range one reference (without sheet) stands for; "1:1" and "A:A"
    // are whole rows and columns, with or without $.
    static std::optional<CellRange> plainRange(const QString &text)
    {
        std::optional<FormulaRef> found;
        int refs = 0;
        const QString rest = rewriteFormulaRefs(text, [&](FormulaRef &r) {
            if (!found)
                found = r;
            ++refs;
            return false;
        });
        // Exactly one reference and nothing else: it is written as #REF!.
        if (!found || refs != 1 || rest != QLatin1String("#REF!"))
            return std::nullopt;
        CellRange range{found->first, found->last};
        if (found->kind == FormulaRef::Columns) {
            range.first.row = 1;
            range.last.row = kMaxRows;
        } else if (found->kind == FormulaRef::Rows) {
            range.first.col = 1;
            range.last.col = kMaxColumns;
        }
        return range;
    }

    static QString unquoted(QString name)
    {
        if (name.size() >= 2 && name.startsWith('\'') && name.endsWith('\''))
            name = name.mid(1, name.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        return name;
    }

    // A reference, a reference through several sheets ("表1:表3!A1"), or a
    // defined name.
    Val referenceText(const QString &text)
    {
        int bang = -1;
        bool quoted = false;
        for (int k = 0; k < text.size(); ++k) {
            if (text[k] == '\'')
                quoted = !quoted;
            else if (text[k] == '!' && !quoted)
                bang = k;
        }
        if (bang < 0) {
            if (auto range = plainRange(text))
                return rangeVal(sheet, *range);
            return nameValue(text);
        }
        const QString prefix = text.left(bang);
        const auto range = plainRange(text.mid(bang + 1));
        if (!range)
            return {err("#REF!")};
        // 'a:b'!A1 and a:b!A1 both name the sheets a to b.
        QString first = unquoted(prefix), last;
        if (prefix.startsWith('\'') && !eng.m_book.sheet(first) && first.contains(':')) {
            last = first.section(':', 1);
            first = first.section(':', 0, 0);
        } else if (!prefix.startsWith('\'') && prefix.contains(':')) {
            last = unquoted(prefix.section(':', 1));
            first = unquoted(prefix.section(':', 0, 0));
        }
        Worksheet *ws = eng.m_book.sheet(first);
        if (!ws)
            return {err("#REF!")};
        Val v = rangeVal(ws, *range);
        if (!last.isEmpty()) {
            Worksheet *to = eng.m_book.sheet(last);
            if (!to)
                return {err("#REF!")};
            if (to->index() < ws->index())
                std::swap(v.sheet, to);
            if (to != v.sheet)
                v.lastSheet = to;
        }
        return v;
    }

    Val nameValue(const QString &text)
    {
        const DefinedName *d = eng.findName(text, sheet);
        if (!d) {
            eng.noteUndefinedName(text);
            return {err("#NAME?")};
        }
        const QString key = d->name.toUpper();
        if (eng.m_nameStack.contains(key)) {
            eng.noteNameProblem(d->name, true);
            return {err(FormulaEngine::kCycleError)};
        }
        if (eng.stackLow()) {
            tooDeep = true;
            return {err(FormulaEngine::kTooDeepError)};
        }
        if (eng.m_nameStack.size() >= FormulaEngine::kMaxChain) {
            eng.noteNameProblem(eng.m_nameStack.first(), false);
            return {err(FormulaEngine::kCycleError)};
        }
        eng.m_nameStack.append(key);
        QString definition = d->ref.trimmed();
        if (definition.startsWith('='))
            definition.remove(0, 1);
        FormulaParser inner{eng, sheet, at, definition};
        Val v = inner.comparison();
        inner.skipWs();
        if (inner.i < inner.f.size() && !inner.tooDeep)
            v = {err("#NAME?")};
        tooDeep = tooDeep || inner.tooDeep;
        eng.m_nameStack.removeLast();
        return v;
    }

    std::vector<Val> args()
    {
        std::vector<Val> out;
        skipWs();
        if (peek() == ')') {
            ++i;
            return out;
        }
        for (;;) {
            skipWs();
            if (peek() == ',' || peek() == ')')
                out.push_back({CellValue()});
            else
                out.push_back(comparison());
            skipWs();
            if (peek() == ',') {
                ++i;
                continue;
            }
            if (peek() == ')')
                ++i;
            return out;
        }
    }

    Val call(const QString &name)
    {
        std::vector<Val> a = args();
        CellValue e;
        auto fail = [&]() { return Val{e.type == CellValue::Error ? e : err("#VALUE!")}; };
        auto num = [&](size_t k, double &out) {
            if (k < a.size() && toNumber(scalar(a[k]), out, e))
                return true;
            if (e.type != CellValue::Error)
                e = err("#VALUE!");
            return false;
        };
        // Aggregates: figures, logicals and texts that read as figures
        // typed as arguments count, other texts and errors there are
        // #VALUE! or the error (COUNT passes over them); in references
        // only figures count and the first error ends them (COUNT counts on).
        struct Acc {
            double sum = 0, mn = 0, mx = 0;
            int n = 0;
            void add(double d)
            {
                mn = n == 0 ? d : std::min(mn, d);
                mx = n == 0 ? d : std::max(mx, d);
                sum += d;
                ++n;
            }
        };
        if (name == "SUM" || name == "AVERAGE" || name == "MIN" || name == "MAX" || name == "COUNT") {
            const bool count = name == "COUNT";
            Acc acc;
            for (const auto &arg : a) {
                if (arg.isRange) {
                    for (Worksheet *ws : sheetsOf(arg)) {
                        const FormulaEngine::RangeSummary s = eng.summary(ws, arg.range);
                        if (count) {
                            acc.n += s.allNumbers;
                            continue;
                        }
                        if (s.numbers > 0) {
                            acc.mn = acc.n == 0 ? s.min : std::min(acc.mn, s.min);
                            acc.mx = acc.n == 0 ? s.max : std::max(acc.mx, s.max);
                            acc.sum += s.sum;
                            acc.n += s.numbers;
                        }
                        if (s.error.type == CellValue::Error)
                            return {s.error};
                    }
                    continue;
                }
                double d;
                if (arg.v.type == CellValue::Empty)
                    continue;
                if (toNumber(arg.v, d, e))
                    acc.add(d);
                else if (!count)
                    return fail();
            }
            if (name == "SUM")
                return {CellValue::fromNumber(acc.sum)};
            if (count)
                return {CellValue::fromNumber(acc.n)};
            if (name == "MIN")
                return {CellValue::fromNumber(acc.mn)};
            if (name == "MAX")
                return {CellValue::fromNumber(acc.mx)};
            if (acc.n == 0)
                return {err("#DIV/0!")};
            return {CellValue::fromNumber(acc.sum / acc.n)};
        }
        if (name == "COUNTA") {
            int n = 0;
            for (const auto &arg : a) {
                if (!arg.isRange) {
                    n += arg.v.type != CellValue::Empty;
                    continue;
                }
                for (Worksheet *ws : sheetsOf(arg))
                    n += eng.summary(ws, arg.range).nonEmpty;
            }
            return {CellValue::fromNumber(n)};
        }
        if (name == "ROUND" || name == "ROUNDUP" || name == "ROUNDDOWN" || name == "TRUNC") {
            double x, d = 0;
            if (!num(0, x) || (a.size() > 1 && !num(1, d)))
                return fail();
            const int mode = name == "ROUND" ? 0 : name == "ROUNDUP" ? 1 : -1;
            return {CellValue::fromNumber(roundTo(x, int(std::clamp(std::trunc(d), -400.0, 400.0)), mode))};
        }
        if (name == "INT" || name == "ABS") {
            double x;
            if (!num(0, x))
                return fail();
            return {CellValue::fromNumber(name == "INT" ? approxFloor(x) : std::fabs(x))};
        }
        if (name == "MOD") {
            double x, y;
            if (!num(0, x) || !num(1, y))
                return fail();
            if (y == 0)
                return {err("#DIV/0!")};
            double r = approxAdd(x, -approxFloor(x / y) * y);
            // What is left has the divisor's sign and is smaller than it.
            if ((r < 0) != (y < 0) && r != 0)
                r = approxAdd(r, y);
            if (approxEqual(r, y))
                r = 0;
            return {CellValue::fromNumber(r)};
        }
        if (name == "IF") {
            if (a.empty())
                return {err("#VALUE!")};
            bool c;
            if (!toLogical(scalar(a[0]), c, e))
                return {e};
            // A branch that is a reference stays one: SUM(IF(…,A1:A3)).
            if (c)
                return a.size() > 1 ? a[1] : Val{CellValue::fromBool(true)};
            return a.size() > 2 ? a[2] : Val{CellValue::fromBool(false)};
        }
        if (name == "IFERROR") {
            CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return {a.size() > 1 ? scalar(a[1]) : CellValue()};
            return {v};
        }
        if (name == "AND" || name == "OR") {
            // Texts and blanks in references are passed over; typed as
            // arguments only TRUE and FALSE are logicals. No logical at all is #VALUE!.
            const bool all = name == "AND";
            bool acc = all, any = false;
            auto take = [&](bool b) {
                acc = all ? acc && b : acc || b;
                any = true;
            };
            for (const auto &arg : a) {
                if (!arg.isRange) {
                    bool b;
                    if (arg.v.type == CellValue::Empty)
                        continue;
                    if (!toLogical(arg.v, b, e))
                        return {e};
                    take(b);
                    continue;
                }
                for (Worksheet *ws : sheetsOf(arg)) {
                    CellValue firstError;
                    forEachStored(ws, arg.range, [&](int r, int c) {
                        const CellValue v = eng.cellValue(ws, r, c);
                        if (v.type == CellValue::Error && firstError.type != CellValue::Error)
                            firstError = v;
                        else if (v.type == CellValue::Number || v.type == CellValue::Boolean)
                            take(v.number != 0);
                        return firstError.type != CellValue::Error;
                    });
                    if (firstError.type == CellValue::Error)
                        return {firstError};
                }
            }
            if (!any)
                return {err("#VALUE!")};
            return {CellValue::fromBool(acc)};
        }
        if (name == "NOT") {
            bool b;
            if (a.empty() || !toLogical(scalar(a[0]), b, e))
                return fail();
            return {CellValue::fromBool(!b)};
        }
        // The text functions read figures as their General text and end at
        // the first error, of the text or of a count.
        auto textArg = [&](size_t k, QString &out) {
            const CellValue v = k < a.size() ? scalar(a[k]) : CellValue();
            if (v.type == CellValue::Error) {
                e = v;
                return false;
            }
            out = textOf(v);
            return true;
        };
        if (name == "LEN") {
            QString s;
            if (!textArg(0, s))
                return {e};
            return {CellValue::fromNumber(s.size())};
        }
        if (name == "LEFT" || name == "RIGHT" || name == "MID") {
            QString s;
            if (!textArg(0, s))
                return {e};
            double p = 1, n = 1;
            if (name == "MID") {
                if (!num(1, p) || !num(2, n))
                    return fail();
                p = std::trunc(p);
                n = std::trunc(n);
                if (p < 1 || n < 0)
                    return {err("#VALUE!")};
                if (p > s.size())
                    return {CellValue::fromText(QString())};
                return {CellValue::fromText(s.mid(qsizetype(p) - 1, qsizetype(std::min<double>(n, s.size()))))};
            }
            if (a.size() > 1 && !num(1, n))
                return fail();
            n = std::trunc(n);
            if (n < 0)
                return {err("#VALUE!")};
            const qsizetype k = qsizetype(std::min<double>(n, s.size()));
            return {CellValue::fromText(name == "LEFT" ? s.left(k) : s.right(k))};
        }
        if (name == "CONCATENATE") {
            QString s;
            for (size_t k = 0; k < a.size(); ++k) {
                QString part;
                if (!textArg(k, part))
                    return {e};
                s += part;
            }
            return {CellValue::fromText(s)};
        }
        if (auto v = dateFunction(name, a))
            return {*v};
        if (auto v = lookupFunction(name, a))
            return *v;
        if (auto v = otherFunction(name, a))
            return {*v};
        eng.noteUnknownFunction(name);
        return {err("#NAME?")};
    }

    // The sheets a range runs through: one, or several for "表1:表3!A1".
    std::vector<Worksheet *> sheetsOf(const Val &v) const
    {
        if (!v.lastSheet)
            return {v.sheet};
        std::vector<Worksheet *> out;
        for (int k = v.sheet->index(); k <= v.lastSheet->index(); ++k)
            out.push_back(eng.m_book.sheet(k));
        return out;
    }

    // Calls visit(row, col) for the stored cells of a range, row by row,
    // until it returns false.
    template <class Visit>
    static void forEachStored(Worksheet *ws, const CellRange &range, Visit visit)
    {
        const auto &rows = ws->rows();
        for (auto it = rows.lower_bound(range.first.row); it != rows.end() && it->first <= range.last.row; ++it)
            for (auto c = it->second.cells.lower_bound(range.first.col);
                 c != it->second.cells.end() && c->first <= range.last.col; ++c)
                if (!visit(it->first, c->first))
                    return;
    }

    // A whole number argument, or the error to give.
    bool integer(const std::vector<Val> &a, size_t k, double &out, CellValue &e)
    {
        if (k >= a.size() || !toNumber(scalar(a[k]), out, e)) {
            if (e.type != CellValue::Error)
                e = err("#VALUE!");
            return false;
        }
        out = std::trunc(out);
        return true;
    }

    std::optional<CellValue> dateFunction(const QString &name, const std::vector<Val> &a)
    {
        CellValue e;
        auto serialOrNum = [](std::optional<double> s) { return s ? CellValue::fromNumber(*s) : err("#NUM!"); };
        if (name == "DATE") {
            double y, m, d;
            if (!integer(a, 0, y, e) || !integer(a, 1, m, e) || !integer(a, 2, d, e))
                return e;
            // Years 0–1899 are counted from 1900, as in Excel.
            if (y >= 0 && y < 1900)
                y += 1900;
            if (y < 1900 || y > 9999 || std::fabs(m) > 1.2e6 || std::fabs(d) > 1e8)
                return err("#NUM!");
            return serialOrNum(serialOfDay(qint64(y), qint64(m), qint64(d)));
        }
        if (name == "DATEVALUE") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return v;
            if (v.type != CellValue::Text)
                return err("#VALUE!");
            const auto d = dateTimeText(v.text, true);
            if (!d)
                return err("#VALUE!");
            return CellValue::fromNumber(*d);
        }
        if (name == "EDATE" || name == "EOMONTH") {
            double start, months;
            if (!integer(a, 0, start, e) || !integer(a, 1, months, e))
                return e;
            const auto d = dayOfSerial(start);
            if (!d || std::fabs(months) > 1.2e6)
                return err("#NUM!");
            const qint64 total = qint64(d->year) * 12 + (d->month - 1) + qint64(months);
            const qint64 year = total >= 0 ? total / 12 : -1, month = total % 12 + 1;
            if (year < 1900 || year > 9999)
                return err("#NUM!");
            const int last = daysInMonth(int(year), int(month));
            const int day = name == "EOMONTH" ? last : std::min(std::max(d->day, 1), last);
            return serialOrNum(serialOfDay(year, month, d->day == 0 && name == "EDATE" ? 0 : day));
        }
        if (name == "YEAR" || name == "MONTH" || name == "DAY") {
            double serial;
            if (a.empty() || !toNumber(scalar(a[0]), serial, e))
                return e.type == CellValue::Error ? e : err("#VALUE!");
            const auto d = dayOfSerial(serial);
            if (!d)
                return err("#NUM!");
            return CellValue::fromNumber(name == "YEAR" ? d->year : name == "MONTH" ? d->month : d->day);
        }
        if (name == "TODAY") {
            const QDate t = QDate::currentDate();
            return serialOrNum(serialOfDay(t.year(), t.month(), t.day()));
        }
        return std::nullopt;
    }
    std::optional<Val> lookupFunction(const QString &name, const std::vector<Val> &a)
    {
        CellValue e;
        if (name == "SUMIF" || name == "COUNTIF") {
            if (a.size() < 2 || !a[0].isRange || a[0].lastSheet)
                return Val{err("#VALUE!")};
            const CellValue c = scalar(a[1]);
            if (c.type == CellValue::Error)
                return Val{c};
            const Criterion crit(c);
            const bool count = name == "COUNTIF";
            const Val &range = a[0];
            const Val sumRange = count || a.size() < 3 ? range : a[2];
            if (!sumRange.isRange || sumRange.lastSheet)
                return Val{err("#VALUE!")};
            const int dr = sumRange.range.first.row - range.range.first.row;
            const int dc = sumRange.range.first.col - range.range.first.col;
            double total = 0;
            qint64 n = 0;
            auto take = [&](int row, int col) -> bool {
                if (count) {
                    ++n;
                    return true;
                }
                const int r2 = row + dr, c2 = col + dc;
                if (r2 < 1 || r2 > kMaxRows || c2 < 1 || c2 > kMaxColumns)
                    return true;
                const CellValue v = eng.cellValue(sumRange.sheet, r2, c2);
                if (v.type == CellValue::Error) {
                    e = v;
                    return false;
                }
                if (v.type == CellValue::Number)
                    total += v.number;
                return true;
            };
            // Only stored cells are looked at; a criterion that blank cells
            // meet counts the blank ones from the range's size.
            qint64 stored = 0, storedMatching = 0;
            const auto &rows = range.sheet->rows();
            const CellRange &rg = range.range;
            for (auto it = rows.lower_bound(rg.first.row); it != rows.end() && it->first <= rg.last.row; ++it)
                for (auto c2 = it->second.cells.lower_bound(rg.first.col);
                     c2 != it->second.cells.end() && c2->first <= rg.last.col; ++c2) {
                    const CellValue v = eng.cellValue(range.sheet, it->first, c2->first);
                    ++stored;
                    if (!crit.matches(v))
                        continue;
                    ++storedMatching;
                    if (!take(it->first, c2->first))
                        return Val{e};
                }
            if (crit.matches(CellValue())) {
                if (count)
                    n += qint64(rg.rows()) * rg.cols() - stored;
                else {
                    // Blank cells of the range whose partner in the sum range holds a figure.
                    const CellRange sr{{rg.first.row + dr, rg.first.col + dc}, {rg.last.row + dr, rg.last.col + dc}};
                    const auto &srows = sumRange.sheet->rows();
                    for (auto it = srows.lower_bound(sr.first.row); it != srows.end() && it->first <= sr.last.row; ++it)
                        for (auto c2 = it->second.cells.lower_bound(sr.first.col);
                             c2 != it->second.cells.end() && c2->first <= sr.last.col; ++c2)
                            if (!range.sheet->cell(it->first - dr, c2->first - dc)
                                && !take(it->first - dr, c2->first - dc))
                                return Val{e};
                }
            }
            return Val{CellValue::fromNumber(count ? double(n) : total)};
        }
        if (name == "INDIRECT") {
            const CellValue t = a.empty() ? CellValue() : scalar(a[0]);
            if (t.type == CellValue::Error)
                return Val{t};
            if (a.size() > 1) {
                const CellValue style = scalar(a[1]);
                double d;
                if (!toNumber(style, d, e))
                    return Val{e};
                if (d == 0) // R1C1 texts are not read
                    return Val{err("#REF!")};
            }
            const QString text = t.toString().trimmed();
            FormulaParser inner{eng, sheet, at, text};
            Val v = text.isEmpty() ? Val{err("#REF!")} : inner.reference();
            tooDeep = tooDeep || inner.tooDeep;
            if (inner.i < text.size() || !v.isRange)
                return Val{v.v.type == CellValue::Error && v.v.text != QLatin1String("#NAME?") ? v.v : err("#REF!")};
            return v;
        }
        if (name == "OFFSET") {
            if (a.size() < 3 || !a[0].isRange || a[0].lastSheet)
                return Val{err("#VALUE!")};
            double rows, cols, height = a[0].range.rows(), width = a[0].range.cols();
            if (!integer(a, 1, rows, e) || !integer(a, 2, cols, e))
                return Val{e};
            if (a.size() > 3 && a[3].v.type != CellValue::Empty && !integer(a, 3, height, e))
                return Val{e};
            if (a.size() > 4 && a[4].v.type != CellValue::Empty && !integer(a, 4, width, e))
                return Val{e};
            const double r1 = a[0].range.first.row + rows, c1 = a[0].range.first.col + cols;
            const double r2 = r1 + height - 1, c2 = c1 + width - 1;
            if (height < 1 || width < 1 || r1 < 1 || c1 < 1 || r2 > kMaxRows || c2 > kMaxColumns)
                return Val{err("#REF!")};
            return rangeVal(a[0].sheet, {{int(r1), int(c1)}, {int(r2), int(c2)}});
        }
        if (name == "VLOOKUP") {
            if (a.size() < 3 || !a[1].isRange || a[1].lastSheet)
                return Val{err("#VALUE!")};
            const CellValue want = scalar(a[0]);
            if (want.type == CellValue::Error)
                return Val{want};
            double col;
            if (!integer(a, 2, col, e))
                return Val{e};
            const CellRange &t = a[1].range;
            if (col < 1)
                return Val{err("#VALUE!")};
            if (col > t.cols())
                return Val{err("#REF!")};
            bool exact = false;
            if (a.size() > 3) {
                bool approximate;
                if (!toLogical(scalar(a[3]), approximate, e))
                    return Val{e};
                exact = !approximate;
            }
            // An exact text looks up with the wildcards * and ? (~ takes them as themselves).
            const QRegularExpression pattern = exact && want.type == CellValue::Text ? wildcardPattern(want.text)
                                                                                     : QRegularExpression();
            // Stored cells of the first column, in order.
            int found = 0;
            const auto &rows = a[1].sheet->rows();
            for (auto it = rows.lower_bound(t.first.row); it != rows.end() && it->first <= t.last.row; ++it) {
                const CellValue key = eng.cellValue(a[1].sheet, it->first, t.first.col);
                if (key.type != want.type)
                    continue;
                if (exact) {
                    const bool same = want.type == CellValue::Text ? pattern.match(key.text).hasMatch()
                                                                   : compare(key, want) == 0;
                    if (same) {
                        found = it->first;
                        break;
                    }
                    continue;
                }
                // Sorted keys: the last one not above the value.
                if (compare(key, want) > 0)
                    break;
                found = it->first;
            }
            if (found == 0)
                return Val{err("#N/A")};
            return Val{eng.cellValue(a[1].sheet, found, t.first.col + int(col) - 1)};
        }
        return std::nullopt;
    }

    std::optional<CellValue> otherFunction(const QString &name, const std::vector<Val> &a)
    {
        if (name == "VALUE") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error || v.type == CellValue::Number)
                return v;
            if (v.type == CellValue::Empty)
                return CellValue::fromNumber(0);
            if (v.type == CellValue::Text)
                if (const auto d = textNumber(v.text))
                    return CellValue::fromNumber(*d);
            return err("#VALUE!");
        }
        if (name == "TRIM") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return v;
            // Spaces only, as a spreadsheet trims: none at the ends, one between words.
            const QStringList words = textOf(v).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            return CellValue::fromText(words.join(QLatin1Char(' ')));
        }
        if (name == "ISERROR" || name == "ISBLANK" || name == "ISNUMBER" || name == "ISTEXT") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            const CellValue::Type want = name == "ISERROR" ? CellValue::Error
                                         : name == "ISBLANK" ? CellValue::Empty
                                         : name == "ISNUMBER" ? CellValue::Number
                                                              : CellValue::Text;
            return CellValue::fromBool(v.type == want);
        }
        return std::nullopt;
    }
};

FormulaEngine::FormulaEngine(Workbook &book) : m_book(book) {}

namespace {

// The lowest address of this thread's stack, read once per thread.
const char *stackLimit()
{
    static thread_local const char *limit = [] {
        pthread_attr_t attr;
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        return static_cast<const char *>(addr);
    }();
    return limit;
}

} // namespace

FormulaEngine::StackBase::StackBase(FormulaEngine &e) : eng(e), outermost(!e.m_stackBase)
{
    if (!outermost)
        return;
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    const char *limit = stackLimit();
    // What is left, less a reserve for the calls at the deepest point
    // (text functions, patterns, a sanitizer's reports); without a known
    // limit a modest fixed room.
    const size_t left = limit && limit < here ? size_t(here - limit) : 0;
    const size_t reserve = std::max<size_t>(kStackReserve, left / 8);
    eng.m_stackBase = here;
    eng.m_stackRoom = left > 2 * reserve ? left - reserve : left > 0 ? left / 2 : kStackReserve;
}

FormulaEngine::StackBase::~StackBase()
{
    if (outermost)
        eng.m_stackBase = nullptr;
}

bool FormulaEngine::stackLow() const
{
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    return m_stackBase && here < m_stackBase && size_t(m_stackBase - here) > m_stackRoom;
}

const QStringList &FormulaEngine::computedFunctions()
{
    static const QStringList names = {
        "ABS", "AND", "AVERAGE", "CONCATENATE", "COUNT", "COUNTA", "COUNTIF", "DATE", "DATEVALUE", "DAY",
        "EDATE", "EOMONTH", "IF", "IFERROR", "INDIRECT", "INT", "ISBLANK", "ISERROR", "ISNUMBER", "ISTEXT",
        "LEFT", "LEN", "MAX", "MID", "MIN", "MOD", "MONTH", "NOT", "OFFSET", "OR", "RIGHT", "ROUND",
        "ROUNDDOWN", "ROUNDUP", "SUM", "SUMIF", "TODAY", "TRIM", "TRUNC", "VALUE", "VLOOKUP", "YEAR"};
    return names;
}

QString FormulaEngine::currentCellName() const
{
    if (!m_stack.empty())
        return m_stack.back().sheet->name() + QLatin1Char('!') + cellName(m_stack.back().pos);
    if (m_topSheet)
        return m_topSheet->name() + QLatin1Char('!') + cellName(m_topCell);
    return {};
}

CellValue FormulaEngine::cellValue(Worksheet *sheet, int row, int col)
{
    const Cell *c = sheet->cell(row, col);
    if (!c)
        return {};
    if (c->formula.isEmpty() || m_done.contains(c))
        return c->value;
    if (auto on = m_computing.constFind(c); on != m_computing.cend()) {
        markCycle(*on);
        return err(kCycleError);
    }
    if (int(m_stack.size()) >= kMaxChain || stackLow()) {
        // Computed later from a shallower start, or not at all; the cells
        // that lean on it must not show a figure made without it.
        noteTooDeep();
        return err(kTooDeepError);
    }
    m_computing.insert(c, int(m_stack.size()));
    m_stack.push_back({c, sheet, {row, col}});
    CellValue v = evaluate(sheet, c->formula, {row, col});
    m_stack.pop_back();
    m_computing.remove(c);
    if (v.type == CellValue::Empty)
        v = CellValue::fromNumber(0);
    // Whatever order the cells of a circle were met in, each shows the error.
    if (m_inCycle.contains(c))
        v = err(kCycleError);
    // A result that changed is written with its sheet: a reader that does
    // not recalculate shows what this engine computed.
    if (!(c->value == v)) {
        const_cast<Cell *>(c)->value = v;
        sheet->m_cellsDirty = true;
    }
    m_done.insert(c);
    return v;
}

void FormulaEngine::markCycle(int from)
{
    for (int k = std::max(0, from); k < int(m_stack.size()); ++k) {
        const Frame &f = m_stack[size_t(k)];
        if (m_inCycle.contains(f.cell))
            continue;
        m_inCycle.insert(f.cell);
        m_cycleCells.append({{f.sheet->index(), f.pos}, f.sheet->name() + QLatin1Char('!') + cellName(f.pos)});
    }
}

FormulaEngine::RangeSummary FormulaEngine::summary(Worksheet *sheet, const CellRange &range)
{
    const RangeKey key{sheet, range};
    if (auto it = m_ranges.constFind(key); it != m_ranges.cend())
        return *it;
    // A cell of the range being gathered that needs the whole range again
    // leans on itself: every cell computed since the gathering began is on
    // that circle.
    if (auto g = m_gathering.constFind(key); g != m_gathering.cend()) {
        markCycle(*g);
        RangeSummary circular;
        circular.error = err(kCycleError);
        return circular;
    }
    m_gathering.insert(key, int(m_stack.size()));
    const int deepBefore = m_tooDeep;
    RangeSummary s;
    const auto &rows = sheet->rows();
    for (auto it = rows.lower_bound(range.first.row); it != rows.end() && it->first <= range.last.row; ++it)
        for (auto c = it->second.cells.lower_bound(range.first.col);
             c != it->second.cells.end() && c->first <= range.last.col; ++c) {
            // A constant is its value: no second look-up of the cell.
            const CellValue v = c->second.formula.isEmpty() ? c->second.value : cellValue(sheet, it->first, c->first);
            s.nonEmpty += v.type != CellValue::Empty;
            s.allNumbers += v.type == CellValue::Number;
            if (s.error.type == CellValue::Error)
                continue;
            if (v.type == CellValue::Error) {
                s.error = v;
            } else if (v.type == CellValue::Number) {
                s.min = s.numbers == 0 ? v.number : std::min(s.min, v.number);
                s.max = s.numbers == 0 ? v.number : std::max(s.max, v.number);
                s.sum += v.number;
                ++s.numbers;
            }
        }
    m_gathering.remove(key);
    // A cell cut off at the chain's limit is not kept as computed: from a
    // shallower start it has a figure, so neither is a summary holding its
    // error.
    if (m_tooDeep != deepBefore)
        return s;
    return *m_ranges.insert(key, s);
}

namespace {

// Runs work on a thread of its own with a stack of `bytes`, and waits for
// it; on the calling thread when no such thread can be made (the stack
// checks still hold there).
void onRoomyStack(size_t bytes, const std::function<void()> &work)
{
    struct Job {
        const std::function<void()> *work;
        std::exception_ptr failure;
    } job{&work, {}};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, bytes) == 0)
            started = pthread_create(
                          &thread, &attr,
                          [](void *p) -> void * {
                              auto *j = static_cast<Job *>(p);
                              try {
                                  (*j->work)();
                              } catch (...) {
                                  j->failure = std::current_exception();
                              }
                              return nullptr;
                          },
                          &job)
                      == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace

CellValue FormulaEngine::evaluate(Worksheet *sheet, const QString &formula, CellPos at)
{
    if (!m_stackBase) {
        CellValue r;
        onRoomyStack(kEngineStack, [&] {
            const StackBase base(*this);
            r = evaluate(sheet, formula, at);
        });
        return r;
    }
    FormulaParser p{*this, sheet, at, formula};
    Val v = p.parse();
    CellValue r = p.scalar(v);
    if (r.type == CellValue::Number && !std::isfinite(r.number))
        r = err("#NUM!");
    return r;
}

void FormulaEngine::recalculate()
{
    m_done.clear();
    m_computing.clear();
    m_stack.clear();
    m_inCycle.clear();
    m_cycleCells.clear();
    m_ranges.clear();
    m_gathering.clear();
    m_names.clear();
    m_namesRead = false;
    m_nameStack.clear();
    m_circularNames.clear();
    m_deepNames.clear();
    m_undefinedNames.clear();
    m_unknownFunctions.clear();
    m_unknownFirst.clear();
    m_tooDeep = 0;
    m_tooDeepFirst.clear();
    // The sheets and names are read here, where reading may fail or touch
    // the workbook's objects; the computing only reads and stores cells.
    for (int s = 0; s < m_book.sheetCount(); ++s)
        m_book.sheet(s)->rows();
    findName(QString(), nullptr);
    onRoomyStack(kEngineStack, [this] {
        const StackBase base(*this);
        // Row by row keeps the recursion shallow for the usual top-down papers.
        for (int s = 0; s < m_book.sheetCount(); ++s) {
            Worksheet *ws = m_book.sheet(s);
            m_topSheet = ws;
            for (const auto &[r, row] : ws->rows())
                for (const auto &[c, cell] : row.cells)
                    if (!cell.formula.isEmpty()) {
                        m_topCell = {r, c};
                        cellValue(ws, r, c);
                    }
        }
        m_topSheet = nullptr;
    });
}

const DefinedName *FormulaEngine::findName(const QString &name, const Worksheet *sheet)
{
    if (!m_namesRead) {
        m_namesRead = true;
        for (const DefinedName &d : m_book.definedNames())
            m_names[d.name.toUpper()].append(d);
    }
    const auto it = m_names.constFind(name.toUpper());
    if (it == m_names.cend())
        return nullptr;
    // A sheet's own name comes before the workbook's.
    const int local = sheet ? sheet->index() : -1;
    const DefinedName *global = nullptr;
    for (const DefinedName &d : *it) {
        if (d.localSheet == local && local >= 0)
            return &d;
        if (d.localSheet < 0 && !global)
            global = &d;
    }
    return global;
}

void FormulaEngine::noteTooDeep()
{
    if (m_tooDeep++ == 0 && m_topSheet)
        m_tooDeepFirst = m_topSheet->name() + QLatin1Char('!') + cellName(m_topCell);
}

void FormulaEngine::noteUnknownFunction(const QString &name)
{
    if (m_unknownFunctions.isEmpty())
        m_unknownFirst = currentCellName();
    if (!m_unknownFunctions.contains(name))
        m_unknownFunctions.append(name);
}

void FormulaEngine::noteNameProblem(const QString &name, bool circular)
{
    QStringList &list = circular ? m_circularNames : m_deepNames;
    if (!list.contains(name, Qt::CaseInsensitive))
        list.append(name);
}

void FormulaEngine::noteUndefinedName(const QString &name)
{
    if (!m_undefinedNames.contains(name, Qt::CaseInsensitive))
        m_undefinedNames.append(name);
}

QString FormulaEngine::tooDeepMessage() const
{
    if (m_tooDeep == 0)
        return {};
    return QStringLiteral("文件“%1”中单元格 %2 等处的公式嵌套过深或所引用的公式超过 %3 层，无法计算，显示为 %4。")
        .arg(QDir::toNativeSeparators(m_book.path()), m_tooDeepFirst.isEmpty() ? QStringLiteral("?") : m_tooDeepFirst)
        .arg(kMaxChain)
        .arg(QLatin1String(kTooDeepError));
}

namespace {
// At most this many items are listed; the count says the rest.
QString listed(const QStringList &items)
{
    constexpr int kListed = 10;
    QString s = items.mid(0, kListed).join(QStringLiteral("、"));
    if (items.size() > kListed)
        s += QStringLiteral(" 等 %1 个").arg(items.size());
    return s;
}
} // namespace

QString FormulaEngine::problems() const
{
    const QString file = QDir::toNativeSeparators(m_book.path());
    QStringList out;
    if (!m_cycleCells.isEmpty()) {
        auto cells = m_cycleCells;
        std::sort(cells.begin(), cells.end(), [](const auto &x, const auto &y) {
            const auto &[sa, pa] = x.first;
            const auto &[sb, pb] = y.first;
            return std::tie(sa, pa.row, pa.col) < std::tie(sb, pb.row, pb.col);
        });
        QStringList names;
        for (const auto &c : cells)
            names << c.second;
        out << QStringLiteral("文件“%1”中单元格 %2 的公式循环引用，无法计算，显示为 %3。")
                   .arg(file, listed(names), QLatin1String(kCycleError));
    }
    if (!m_circularNames.isEmpty())
        out << QStringLiteral("文件“%1”中名称 %2 的定义循环引用，无法计算，显示为 %3。")
                   .arg(file, listed(m_circularNames), QLatin1String(kCycleError));
    if (!m_deepNames.isEmpty())
        out << QStringLiteral("文件“%1”中名称 %2 所引用的名称超过 %3 层，无法计算，显示为 %4。")
                   .arg(file, listed(m_deepNames))
                   .arg(kMaxChain)
                   .arg(QLatin1String(kCycleError));
    if (!m_unknownFunctions.isEmpty())
        out << QStringLiteral("文件“%1”中单元格 %2 等处用到本系统不计算的函数 %3，显示为 #NAME?，请在电子表格程序中重新计算。")
                   .arg(file, m_unknownFirst.isEmpty() ? QStringLiteral("?") : m_unknownFirst,
                        listed(m_unknownFunctions));
    if (!m_undefinedNames.isEmpty())
        out << QStringLiteral("文件“%1”中的公式用到未定义的名称 %2，显示为 #NAME?。").arg(file, listed(m_undefinedNames));
    if (const QString deep = tooDeepMessage(); !deep.isEmpty())
        out << deep;
    return out.join(QString());
}

} // namespace ad::office
