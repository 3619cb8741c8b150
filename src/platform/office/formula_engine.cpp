#include "platform/office/formula_engine.h"

#include <QDir>

#include <cmath>
#include <functional>

namespace ad::office {

namespace {

struct Val {
    CellValue v;
    Worksheet *sheet = nullptr;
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
            if (i < f.size() && f[i] == ':')
                return reference();
            return {CellValue::fromNumber(f.mid(s, i - s).toDouble())};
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
        std::optional<FormulaRef> found;
        QString rest = rewriteFormulaRefs(text, [&](FormulaRef &r) {
            if (!found)
                found = r;
            return true;
        });
        if (found) {
            Worksheet *ws = found->sheet.isEmpty() ? sheet : eng.m_book.sheet(found->sheet);
            if (!ws)
                return {err("#REF!")};
            CellRange range{found->first, found->last};
            if (found->kind == FormulaRef::Columns) {
                range.first.row = 1;
                range.last.row = kMaxRows;
            } else if (found->kind == FormulaRef::Rows) {
                range.first.col = 1;
                range.last.col = kMaxColumns;
            }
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
        // A defined name.
        for (const auto &d : eng.m_book.definedNames()) {
            if (d.name.compare(text, Qt::CaseInsensitive) != 0)
                continue;
            if (auto sr = parseSheetRange(d.ref)) {
                Worksheet *ws = eng.m_book.sheet(sr->sheet);
                if (!ws)
                    return {err("#REF!")};
                Val v;
                v.isRange = true;
                v.sheet = ws;
                v.range = sr->range;
                return v;
            }
            FormulaParser inner{eng, sheet, at, d.ref};
            return inner.parse();
        }
        return {err("#NAME?")};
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
                    const FormulaEngine::RangeSummary s = eng.summary(arg.sheet, arg.range);
                    if (s.numbers > 0) {
                        acc.mn = acc.n == 0 ? s.min : std::min(acc.mn, s.min);
                        acc.mx = acc.n == 0 ? s.max : std::max(acc.mx, s.max);
                        acc.sum += s.sum;
                        acc.n += s.numbers;
                    }
                    if (s.error.type == CellValue::Error) {
                        e = s.error;
                        failed = true;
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
            for (const auto &arg : a)
                n += arg.isRange ? eng.summary(arg.sheet, arg.range).nonEmpty : arg.v.type != CellValue::Empty;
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
        eng.m_unknown = true;
        return {err("#NAME?")};
    }
};

FormulaEngine::FormulaEngine(Workbook &book) : m_book(book) {}

CellValue FormulaEngine::cellValue(Worksheet *sheet, int row, int col)
{
    const Cell *c = sheet->cell(row, col);
    if (!c)
        return {};
    if (c->formula.isEmpty())
        return c->value;
    int st = m_state.value(c, 0);
    if (st == 2)
        return c->value;
    if (st == 1)
        return CellValue::fromNumber(0); // circular: shown as 0, as Excel does
    if (m_depth >= kMaxChain) {
        // Computed later from a shallower start, or not at all; the cells
        // that lean on it must not show a figure made without it.
        noteTooDeep();
        return err(kTooDeepError);
    }
    m_state.insert(c, 1);
    ++m_depth;
    bool outerUnknown = m_unknown;
    m_unknown = false;
    CellValue v = evaluate(sheet, c->formula, {row, col});
    bool unknown = m_unknown;
    m_unknown = outerUnknown || unknown;
    --m_depth;
    if (v.type == CellValue::Empty)
        v = CellValue::fromNumber(0);
    if (unknown) {
        m_unknownSeen = true;
        m_state.insert(c, 2);
        return c->value; // the last result the spreadsheet program stored
    }
    const_cast<Cell *>(c)->value = v;
    m_state.insert(c, 2);
    return v;
}

FormulaEngine::RangeSummary FormulaEngine::summary(Worksheet *sheet, const CellRange &range)
{
    const RangeKey key{sheet, range};
    if (auto it = m_ranges.constFind(key); it != m_ranges.cend())
        return *it;
    static const RangeSummary circular;
    // A cell of the range being gathered that refers to the whole range
    // again: circular, so it counts as nothing, as a circular cell is 0.
    if (m_gathering.contains(key))
        return circular;
    m_gathering.insert(key);
    const int deepBefore = m_tooDeep;
    RangeSummary s;
    bool outerUnknown = m_unknown;
    m_unknown = false;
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
    s.unknown = m_unknown;
    m_unknown = outerUnknown || s.unknown;
    m_gathering.remove(key);
    // A cell cut off at the chain's limit is not kept as computed: from a
    // shallower start it has a figure, so neither is a summary holding its
    // error. One that met a circular cell is as good as the cell's 0.
    if (m_tooDeep != deepBefore)
        return s;
    return *m_ranges.insert(key, s);
}

CellValue FormulaEngine::evaluate(Worksheet *sheet, const QString &formula, CellPos at)
{
    FormulaParser p{*this, sheet, at, formula};
    Val v = p.parse();
    return p.scalar(v);
}

void FormulaEngine::recalculate()
{
    m_state.clear();
    m_ranges.clear();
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

void FormulaEngine::noteTooDeep()
{
    if (m_tooDeep++ == 0 && m_topSheet)
        m_tooDeepFirst = m_topSheet->name() + QLatin1Char('!') + cellName(m_topCell);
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

} // namespace ad::office
