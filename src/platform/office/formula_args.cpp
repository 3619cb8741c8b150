#include "platform/office/formula_args.h"
#include "platform/office/formula_parser.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace ad::office {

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

QString numberText(double x)
{
    return generalText(x);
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
std::optional<double> dateTimeText(const QString &text, bool dateOnly)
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
// "-1E3", "50%", "(100)", "1 1/4", a date or a time. Words such as "TRUE"
// are no figure.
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
    // A fraction with its whole part, as a fraction format shows it: "0 1/2", "-1 1/4".
    static const QRegularExpression fraction(QStringLiteral("^([+-]?)(\\d+) +(\\d+)/(\\d+)$"));
    if (const auto m = fraction.match(t); m.hasMatch()) {
        const double den = m.captured(4).toDouble();
        if (den == 0)
            return std::nullopt;
        const double x = m.captured(2).toDouble() + m.captured(3).toDouble() / den;
        return m.captured(1) == QLatin1String("-") ? -x : x;
    }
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

Val rangeVal(Worksheet *ws, CellRange range)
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

CellValue Call::scalar(size_t k)
{
    return k < a.size() ? p.scalar(a[k]) : CellValue();
}

CellValue Call::scalar(const Val &v)
{
    return p.scalar(v);
}

bool Call::number(size_t k, double &out)
{
    if (k < a.size() && toNumber(scalar(k), out, error))
        return true;
    if (error.type != CellValue::Error)
        error = err("#VALUE!");
    return false;
}

bool Call::integer(size_t k, double &out)
{
    if (!number(k, out))
        return false;
    out = std::trunc(out);
    return true;
}

// Texts read figures as their General text and end at the first error.
bool Call::text(size_t k, QString &out)
{
    const CellValue v = scalar(k);
    if (v.type == CellValue::Error) {
        error = v;
        return false;
    }
    out = textOf(v);
    return true;
}

bool Call::logical(size_t k, bool &out)
{
    if (k < a.size() && toLogical(scalar(k), out, error))
        return true;
    if (error.type != CellValue::Error)
        error = err("#VALUE!");
    return false;
}

Val Call::fail() const
{
    return {error.type == CellValue::Error ? error : err("#VALUE!")};
}

bool Call::figures(std::vector<double> &out, Figures rule, size_t from, size_t to)
{
    to = std::min(to, a.size());
    for (size_t k = from; k < to; ++k) {
        const Val &arg = a[k];
        if (!arg.isRange && !arg.array) {
            const CellValue &v = arg.v;
            if (v.type == CellValue::Empty)
                continue;
            if (v.type == CellValue::Error) {
                error = v;
                return false;
            }
            if (rule == Figures::Only && v.type != CellValue::Number)
                continue;
            double d;
            if (!toNumber(v, d, error))
                return false;
            out.push_back(d);
            continue;
        }
        // In a range or an array only figures count (all kinds, for All).
        const bool ok = forEachValue(arg, [&](const CellValue &v) {
            switch (v.type) {
            case CellValue::Number: out.push_back(v.number); break;
            case CellValue::Boolean:
                if (rule == Figures::All)
                    out.push_back(v.number);
                break;
            case CellValue::Text:
                if (rule == Figures::All)
                    out.push_back(0);
                break;
            case CellValue::Error: error = v; return false;
            case CellValue::Empty: break;
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

CellValue Call::cell(Worksheet *ws, int row, int col)
{
    return p.eng.cellValue(ws, row, col);
}

FormulaEngine::RangeSummary Call::summary(Worksheet *ws, const CellRange &range)
{
    return p.eng.summary(ws, range);
}

std::vector<Worksheet *> Call::sheetsOf(const Val &v) const
{
    return p.sheetsOf(v);
}

CellPos Call::at() const
{
    return p.at;
}

Val Call::reference(const QString &text, bool r1c1)
{
    return p.referenceOf(text, r1c1);
}

int Call::compare(const CellValue &x, const CellValue &y)
{
    return FormulaParser::compare(x, y);
}

Val aggregate(Call &c, Aggregate kind)
{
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
    const bool count = kind == Aggregate::Count;
    Acc acc;
    for (const auto &arg : c.a) {
        if (arg.array) {
            // An array's figures count as a range's do.
            CellValue failed;
            c.forEachValue(arg, [&](const CellValue &v) {
                if (v.type == CellValue::Number)
                    acc.add(v.number);
                else if (v.type == CellValue::Error && !count)
                    failed = v;
                return failed.type != CellValue::Error;
            });
            if (failed.type == CellValue::Error)
                return {failed};
            continue;
        }
        if (arg.isRange) {
            for (Worksheet *ws : c.sheetsOf(arg)) {
                const FormulaEngine::RangeSummary s = c.summary(ws, arg.range);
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
        if (toNumber(arg.v, d, c.error))
            acc.add(d);
        else if (!count)
            return c.fail();
    }
    switch (kind) {
    case Aggregate::Sum: return {CellValue::fromNumber(acc.sum)};
    case Aggregate::Count: return {CellValue::fromNumber(acc.n)};
    case Aggregate::Min: return {CellValue::fromNumber(acc.mn)};
    case Aggregate::Max: return {CellValue::fromNumber(acc.mx)};
    case Aggregate::Average: break;
    }
    if (acc.n == 0)
        return {err("#DIV/0!")};
    return {CellValue::fromNumber(acc.sum / acc.n)};
}

} // namespace ad::office
