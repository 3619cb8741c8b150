#include "platform/office/formula_engine.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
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
        bool ok = false;
        out = v.text.trimmed().toDouble(&ok);
        if (!ok)
            error = err("#VALUE!");
        return ok;
    }
    case CellValue::Error:
        error = v;
        return false;
    }
    return false;
}

// Rounds half away from zero on the decimal digits a user sees (2.675 → 2.68).
double roundTo(double x, int digits, int mode /*0 round, 1 up, -1 down*/)
{
    double p = std::pow(10.0, digits);
    double scaled = QString::number(x * p, 'g', 15).toDouble();
    double r;
    if (mode == 0)
        r = std::round(scaled);
    else if (mode > 0)
        r = scaled < 0 ? std::floor(scaled) : std::ceil(scaled);
    else
        r = std::trunc(scaled);
    return r / p;
}

// Excel's dates run from serial 1 (1900-01-01) to 2958465 (9999-12-31).
std::optional<QDate> dateOfSerial(double serial)
{
    if (!std::isfinite(serial) || serial < 1 || serial >= 2958466)
        return std::nullopt;
    return serialToDate(serial);
}

CellValue serialOf(const QDate &d)
{
    if (!d.isValid() || d.year() < 1900 || d.year() > 9999)
        return err("#NUM!");
    return CellValue::fromNumber(dateToSerial(d));
}

// Dates as papers type them: 2023-12-31, 2023/12/31, 2023年12月31日,
// 2023-12-31 with a time after it.
std::optional<QDate> parseDateText(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\s*[-/年.]\\s*(\\d{1,2})\\s*[-/月.]\\s*(\\d{1,2})\\s*日?(\\s+\\d{1,2}:\\d{2}(:\\d{2})?)?\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// A criterion of SUMIF and COUNTIF: "100", ">=100", "<>0", "应收*".
struct Criterion {
    enum Op { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
    bool numeric = false;
    double number = 0;
    QString text;
    QRegularExpression pattern; // for = and <> on text, with * and ?

    explicit Criterion(const CellValue &c)
    {
        if (c.type == CellValue::Number || c.type == CellValue::Boolean) {
            numeric = true;
            number = c.number;
            return;
        }
        QString t = c.toString();
        for (auto [sign, o] : std::initializer_list<std::pair<const char *, Op>>{
                 {"<>", Ne}, {"<=", Le}, {">=", Ge}, {"<", Lt}, {">", Gt}, {"=", Eq}})
            if (t.startsWith(QLatin1String(sign))) {
                op = o;
                t = t.mid(int(strlen(sign)));
                break;
            }
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        if (ok && !t.trimmed().isEmpty()) {
            numeric = true;
            number = d;
            return;
        }
        text = t;
        QString re;
        for (int i = 0; i < t.size(); ++i) {
            const QChar ch = t[i];
            if (ch == '~' && i + 1 < t.size()) {
                re += QRegularExpression::escape(QString(t[++i]));
            } else if (ch == '*') {
                re += QStringLiteral(".*");
            } else if (ch == '?') {
                re += QLatin1Char('.');
            } else {
                re += QRegularExpression::escape(QString(ch));
            }
        }
        pattern = QRegularExpression(QRegularExpression::anchoredPattern(re),
                                     QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    }

    bool matches(const CellValue &v) const
    {
        if (v.type == CellValue::Error)
            return false;
        if (numeric) {
            double x;
            if (v.type == CellValue::Number)
                x = v.number;
            else if (v.type == CellValue::Text && op == Eq) {
                bool ok = false;
                x = v.text.trimmed().toDouble(&ok);
                if (!ok)
                    return false;
            } else
                return op == Ne;
            switch (op) {
            case Eq: return x == number;
            case Ne: return x != number;
            case Lt: return x < number;
            case Le: return x <= number;
            case Gt: return x > number;
            case Ge: return x >= number;
            }
            return false;
        }
        if (op == Eq || op == Ne) {
            bool same;
            if (text.isEmpty())
                same = v.type == CellValue::Empty || (v.type == CellValue::Text && v.text.isEmpty());
            else
                same = v.type == CellValue::Text && pattern.match(v.text).hasMatch();
            return op == Eq ? same : !same;
        }
        if (v.type != CellValue::Text)
            return false;
        const int cmp = v.text.compare(text, Qt::CaseInsensitive);
        return op == Lt ? cmp < 0 : op == Le ? cmp <= 0 : op == Gt ? cmp > 0 : cmp >= 0;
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

    static int compare(const CellValue &x, const CellValue &y)
    {
        CellValue a = x, b = y;
        if (a.type == CellValue::Empty)
            a = b.type == CellValue::Text ? CellValue::fromText("") : CellValue::fromNumber(0);
        if (b.type == CellValue::Empty)
            b = a.type == CellValue::Text ? CellValue::fromText("") : CellValue::fromNumber(0);
        if (rank(a) != rank(b))
            return rank(a) < rank(b) ? -1 : 1;
        if (a.type == CellValue::Text)
            return a.text.compare(b.text, Qt::CaseInsensitive);
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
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
            a = {CellValue::fromText(x.toString() + y.toString())};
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
        case '+': r = x + y; break;
        case '-': r = x - y; break;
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

    // Every nested bracket, argument or sign passes through here. The total
    // also counts formulas of cells still being evaluated further up.
    static constexpr int kMaxDepth = 200, kMaxTotalDepth = 2000;
    static inline thread_local int totalDepth = 0;
    int depth = 0;
    bool tooDeep = false;

    Val unary()
    {
        if (depth >= kMaxDepth || totalDepth >= kMaxTotalDepth || tooDeep) {
            tooDeep = true;
            i = int(f.size());
            return {err("#VALUE!")};
        }
        struct Nest {
            int &own;
            Nest(int &d) : own(d) { ++own, ++totalDepth; }
            ~Nest() { --own, --totalDepth; }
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
        Val v = primary();
        skipWs();
        while (peek() == '%') {
            ++i;
            v = arith(v, {CellValue::fromNumber(100)}, '/');
        }
        return v;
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
        auto num = [&](size_t k, double &out, CellValue &e) { return k < a.size() && toNumber(scalar(a[k]), out, e); };
        CellValue e;
        // Aggregates over numbers: texts and blanks in ranges are skipped;
        // the first error ends them. A range counts through its summary,
        // added as one term.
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
        auto aggregate = [&](Acc &acc, bool &failed, bool countText) {
            for (const auto &arg : a) {
                if (failed)
                    return;
                if (arg.isRange) {
                    for (Worksheet *ws : sheetsOf(arg)) {
                        const FormulaEngine::RangeSummary s = eng.summary(ws, arg.range);
                        if (s.numbers > 0) {
                            acc.mn = acc.n == 0 ? s.min : std::min(acc.mn, s.min);
                            acc.mx = acc.n == 0 ? s.max : std::max(acc.mx, s.max);
                            acc.sum += s.sum;
                            acc.n += s.numbers;
                        }
                        if (s.error.type == CellValue::Error) {
                            e = s.error;
                            failed = true;
                            break;
                        }
                    }
                    continue;
                }
                const CellValue &v = arg.v;
                if (v.type == CellValue::Error) {
                    e = v;
                    failed = true;
                } else if (v.type == CellValue::Number || v.type == CellValue::Boolean) {
                    acc.add(v.number);
                } else if (v.type == CellValue::Text) {
                    double d;
                    if (toNumber(v, d, e))
                        acc.add(d);
                    else if (!countText)
                        failed = true;
                }
            }
        };
        if (name == "SUM" || name == "AVERAGE" || name == "MIN" || name == "MAX" || name == "COUNT") {
            Acc acc;
            bool failed = false;
            aggregate(acc, failed, name == "COUNT");
            if (failed && name != "COUNT")
                return {e};
            if (name == "SUM")
                return {CellValue::fromNumber(acc.sum)};
            if (name == "COUNT")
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
        if (name == "ROUND" || name == "ROUNDUP" || name == "ROUNDDOWN") {
            double x, d = 0;
            if (!num(0, x, e) || (a.size() > 1 && !num(1, d, e)))
                return {e.type == CellValue::Error ? e : err("#VALUE!")};
            int mode = name == "ROUND" ? 0 : name == "ROUNDUP" ? 1 : -1;
            return {CellValue::fromNumber(roundTo(x, int(std::trunc(d)), mode))};
        }
        if (name == "INT" || name == "ABS") {
            double x;
            if (!num(0, x, e))
                return {e.type == CellValue::Error ? e : err("#VALUE!")};
            return {CellValue::fromNumber(name == "INT" ? std::floor(x) : std::fabs(x))};
        }
        if (name == "IF") {
            if (a.empty())
                return {err("#VALUE!")};
            CellValue c = scalar(a[0]);
            double d;
            if (!toNumber(c, d, e))
                return {e};
            if (d != 0)
                return a.size() > 1 ? Val{scalar(a[1])} : Val{CellValue::fromBool(true)};
            return a.size() > 2 ? Val{scalar(a[2])} : Val{CellValue::fromBool(false)};
        }
        if (name == "IFERROR") {
            CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return {a.size() > 1 ? scalar(a[1]) : CellValue()};
            return {v};
        }
        if (name == "AND" || name == "OR") {
            bool acc = name == "AND";
            for (const auto &arg : a) {
                double d;
                if (!toNumber(scalar(arg), d, e))
                    return {e};
                acc = name == "AND" ? (acc && d != 0) : (acc || d != 0);
            }
            return {CellValue::fromBool(acc)};
        }
        if (name == "NOT") {
            double d;
            if (!num(0, d, e))
                return {e};
            return {CellValue::fromBool(d == 0)};
        }
        if (name == "LEN") {
            CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            return {CellValue::fromNumber(v.toString().size())};
        }
        if (name == "LEFT" || name == "RIGHT" || name == "MID") {
            QString s = a.empty() ? QString() : scalar(a[0]).toString();
            double p = 1, n = 1;
            if (name == "MID") {
                if (!num(1, p, e) || !num(2, n, e))
                    return {err("#VALUE!")};
                return {CellValue::fromText(s.mid(int(p) - 1, int(n)))};
            }
            if (a.size() > 1 && !num(1, n, e))
                return {err("#VALUE!")};
            return {CellValue::fromText(name == "LEFT" ? s.left(int(n)) : s.right(int(n)))};
        }
        if (name == "CONCATENATE") {
            QString s;
            for (const auto &arg : a)
                s += scalar(arg).toString();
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
        if (name == "DATE") {
            double y, m, d;
            if (!integer(a, 0, y, e) || !integer(a, 1, m, e) || !integer(a, 2, d, e))
                return e;
            if (y >= 0 && y < 1900)
                y += 1900;
            if (y < 1900 || y > 9999 || std::fabs(m) > 120000 || std::fabs(d) > 3e6)
                return err("#NUM!");
            // Months and days beyond their ends carry over, as in Excel.
            const QDate date = QDate(int(y), 1, 1).addMonths(int(m) - 1).addDays(qint64(d) - 1);
            return serialOf(date);
        }
        if (name == "DATEVALUE") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return v;
            if (v.type != CellValue::Text)
                return err("#VALUE!");
            const auto d = parseDateText(v.text);
            if (!d)
                return err("#VALUE!");
            return serialOf(*d);
        }
        if (name == "EDATE" || name == "EOMONTH") {
            double start, months;
            if (!integer(a, 0, start, e) || !integer(a, 1, months, e))
                return e;
            const auto d = dateOfSerial(start);
            if (!d || std::fabs(months) > 120000)
                return err("#NUM!");
            QDate r = d->addMonths(int(months));
            if (name == "EOMONTH")
                r = QDate(r.year(), r.month(), r.daysInMonth());
            return serialOf(r);
        }
        if (name == "YEAR" || name == "MONTH" || name == "DAY") {
            double serial;
            if (!integer(a, 0, serial, e))
                return e;
            if (serial == 0) // Excel's day 0 is 1900-01-00
                return CellValue::fromNumber(name == "YEAR" ? 1900 : name == "MONTH" ? 1 : 0);
            const auto d = dateOfSerial(serial);
            if (!d)
                return err("#NUM!");
            return CellValue::fromNumber(name == "YEAR" ? d->year() : name == "MONTH" ? d->month() : d->day());
        }
        if (name == "TODAY")
            return serialOf(QDate::currentDate());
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
                double d;
                if (!toNumber(scalar(a[3]), d, e))
                    return Val{e};
                exact = d == 0;
            }
            // Stored cells of the first column, in order.
            int found = 0;
            const auto &rows = a[1].sheet->rows();
            for (auto it = rows.lower_bound(t.first.row); it != rows.end() && it->first <= t.last.row; ++it) {
                const CellValue key = eng.cellValue(a[1].sheet, it->first, t.first.col);
                if (key.type == CellValue::Empty || key.type == CellValue::Error)
                    continue;
                if ((key.type == CellValue::Text) != (want.type == CellValue::Text))
                    continue;
                const int cmp = compare(key, want);
                if (exact) {
                    if (cmp == 0) {
                        found = it->first;
                        break;
                    }
                    continue;
                }
                // Sorted keys: the last one not above the value.
                if (cmp > 0)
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
        CellValue e;
        if (name == "MOD") {
            double x, y;
            if (a.size() < 2 || !toNumber(scalar(a[0]), x, e) || !toNumber(scalar(a[1]), y, e))
                return e.type == CellValue::Error ? e : err("#VALUE!");
            if (y == 0)
                return err("#DIV/0!");
            return CellValue::fromNumber(x - y * std::floor(x / y));
        }
        if (name == "TRUNC") {
            double x, d = 0;
            if (a.empty() || !toNumber(scalar(a[0]), x, e) || (a.size() > 1 && !toNumber(scalar(a[1]), d, e)))
                return e.type == CellValue::Error ? e : err("#VALUE!");
            return CellValue::fromNumber(roundTo(x, int(std::trunc(d)), -1));
        }
        if (name == "VALUE") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error || v.type == CellValue::Number)
                return v;
            bool ok = false;
            const QString t = v.toString().trimmed().remove(QLatin1Char(','));
            const double d = t.toDouble(&ok);
            if (ok && std::isfinite(d))
                return CellValue::fromNumber(d);
            if (const auto date = parseDateText(t))
                return serialOf(*date);
            return err("#VALUE!");
        }
        if (name == "TRIM") {
            const CellValue v = a.empty() ? CellValue() : scalar(a[0]);
            if (v.type == CellValue::Error)
                return v;
            return CellValue::fromText(v.toString().simplified());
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
    if (int(m_stack.size()) >= kMaxChain) {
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
    const_cast<Cell *>(c)->value = v;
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

CellValue FormulaEngine::evaluate(Worksheet *sheet, const QString &formula, CellPos at)
{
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
