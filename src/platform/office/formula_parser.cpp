/*
 * Evaluates a formula while reading it, by recursive descent and without building a tree. Each
 * precedence level reads its operands from the next tighter one, from comparison() down to
 * primary(), and applies its operator at once; brackets and arguments start again at comparison().
 * All levels share the cursor i into f, so a method must leave it just past what it has read.
 * Ranges travel as references until an operator or function needs their values. When nesting goes
 * too far, tooDeep is set and the levels unwind, and parse() turns the flag into the final error.
 * Defined names and texts that name references are read by an inner parser with its own cursor on
 * the same engine.
 */
#include "platform/office/formula_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ad::office {

void FormulaParser::skipWs()
{
    while (i < f.size() && f[i].isSpace())
        ++i;
}

bool FormulaParser::take(const QString &s)
{
    skipWs();
    // Near the end of the formula mid() gives a shorter text, which cannot match. The blanks stay
    // skipped even when s is not found.
    if (f.mid(i, s.size()).compare(s, Qt::CaseInsensitive) == 0) {
        i += int(s.size());
        return true;
    }
    return false;
}

CellValue FormulaParser::scalar(const Val &v)
{
    // An array is no single value: a function taking one never sees its
    // first element alone.
    if (v.isMany())
        return err("#VALUE!");
    if (!v.isRange)
        return v.v;
    // A reference through several sheets has no single cell, even when it is one cell wide on
    // each.
    if (v.lastSheet)
        return err("#VALUE!");
    if (v.range.first == v.range.last)
        return eng.cellValue(v.sheet, v.range.first.row, v.range.first.col);
    // A range in a single value takes the cell in the formula's row or column.
    if (v.range.first.col == v.range.last.col && at.row >= v.range.first.row && at.row <= v.range.last.row)
        return eng.cellValue(v.sheet, at.row, v.range.first.col);
    // The same along a row: for a formula in column C, A1:E1 gives C1.
    if (v.range.first.row == v.range.last.row && at.col >= v.range.first.col && at.col <= v.range.last.col)
        return eng.cellValue(v.sheet, v.range.first.row, at.col);
    // A block of several rows and columns, or a line the formula's cell does not face, offers no
    // one cell to take.
    return err("#VALUE!");
}

Val FormulaParser::parse()
{
    Val v = comparison();
    // The flag decides, not v: the operators and calls around the place that gave up went on
    // computing with its placeholder error. This comes before the check for a remainder so that
    // only the depth is reported.
    if (tooDeep) {
        eng.noteTooDeep();
        return {err(FormulaEngine::kTooDeepError)};
    }
    skipWs();
    if (i < f.size()) {
        // What is left is a way of writing no function name explains:
        // "A1:B2 B1:C3", "(A1,B1)", "表1[金额]", "A1#".
        eng.noteUnsupported(QStringLiteral("“%1”").arg(f.mid(i, 12).trimmed()));
        return {err("#VALUE!")};
    }
    return v;
}

Val FormulaParser::comparison()
{
    Val a = concat();
    for (;;) {
        skipWs();
        QString op;
        // The two-character operators come first; otherwise "<=" would be read as "<" and its "="
        // left to start the right operand.
        for (const char *o : {"<>", "<=", ">=", "=", "<", ">"})
            if (f.mid(i, int(strlen(o))) == QLatin1String(o)) {
                op = o;
                break;
            }
        if (op.isEmpty())
            return a;
        i += int(op.size());
        Val b = concat();
        // Comparisons chain from the left: 1<2<3 becomes TRUE<3, which is FALSE because logicals
        // rank above figures.
        a = binary(a, b, [&op](const CellValue &x, const CellValue &y) {
            // With errors on both sides the left one is the result.
            if (x.type == CellValue::Error)
                return x;
            if (y.type == CellValue::Error)
                return y;
            const int cmp = compare(x, y);
            const bool r = op == "=" ? cmp == 0 : op == "<>" ? cmp != 0 : op == "<" ? cmp < 0 : op == ">" ? cmp > 0
                           : op == "<=" ? cmp <= 0 : cmp >= 0;
            return CellValue::fromBool(r);
        });
    }
}

// The order of kinds in a comparison. Everything that is neither text nor logical gets 0, so
// errors and blanks must be dealt with before the rank is asked for.
int FormulaParser::rank(const CellValue &v)
{
    return v.type == CellValue::Text ? 1 : v.type == CellValue::Boolean ? 2 : 0;
}

// Figures before texts before logicals; a blank is 0, "" or FALSE to
// whatever it is compared with.
int FormulaParser::compare(const CellValue &x, const CellValue &y)
{
    CellValue a = x, b = y;
    auto blankAs = [](const CellValue &other) {
        return other.type == CellValue::Text      ? CellValue::fromText(QString())
               : other.type == CellValue::Boolean ? CellValue::fromBool(false)
                                                  : CellValue::fromNumber(0);
    };
    // With two blanks, a becomes the figure 0 first and b then follows a, so they compare as
    // equal.
    if (a.type == CellValue::Empty)
        a = blankAs(b);
    if (b.type == CellValue::Empty)
        b = blankAs(a);
    // Different kinds are never converted to each other: the text "1" is greater than the figure
    // 2.
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    // Only the sign of the result has a meaning here; upper and lower case count as the same.
    if (a.type == CellValue::Text)
        return a.text.compare(b.text, Qt::CaseInsensitive);
    // Logicals come here too and are compared by their number. Nearness is tested before order, so
    // figures taken as equal satisfy "<=" and ">=" but neither "<" nor ">".
    if (approxEqual(a.number, b.number))
        return 0;
    return a.number < b.number ? -1 : 1;
}

// Joining binds looser than addition and tighter than comparison: 1+1&2 joins 2 and 2, and
// A1&B1="xy" compares the joined text.
Val FormulaParser::concat()
{
    Val a = additive();
    while (true) {
        skipWs();
        if (peek() != '&')
            return a;
        ++i;
        Val b = additive();
        a = binary(a, b, [](const CellValue &x, const CellValue &y) {
            if (x.type == CellValue::Error)
                return x;
            if (y.type == CellValue::Error)
                return y;
            return CellValue::fromText(textOf(x) + textOf(y));
        });
    }
}

// One arithmetic operator, applied through binary() so that arrays are handled in the same way for
// all of them. The caller passes only the five characters of the switch.
Val FormulaParser::arith(const Val &a, const Val &b, QChar op)
{
    return binary(a, b, [op](const CellValue &xv, const CellValue &yv) {
        double x, y;
        CellValue e;
        // The left operand is converted first, so its error is the one returned when neither
        // converts.
        if (!toNumber(xv, x, e) || !toNumber(yv, y, e))
            return e;
        double r = 0;
        switch (op.toLatin1()) {
        case '+': r = approxAdd(x, y); break;
        // Subtraction adds the negated figure so that it shares approxAdd()'s treatment of sums.
        case '-': r = approxAdd(x, -y); break;
        case '*': r = x * y; break;
        case '/':
            // Caught before dividing, since the infinite or undefined quotient would otherwise
            // come out as #NUM! below.
            if (y == 0)
                return err("#DIV/0!");
            r = x / y;
            break;
        case '^': r = std::pow(x, y); break;
        }
        // Catches overflow, such as 1E308*10, and powers without a real result, such as (-8)^0.5.
        if (!std::isfinite(r))
            return err("#NUM!");
        return CellValue::fromNumber(r);
    });
}

// Without an array on either side the operands are reduced by scalar(), so a range gives the cell
// facing the formula. One array is enough to make the whole operation run element by element.
template <class Op>
Val FormulaParser::binary(const Val &a, const Val &b, Op op)
{
    if (!isArray(a) && !isArray(b))
        return {op(scalar(a), scalar(b))};
    const Elements x = elementsOf(a), y = elementsOf(b);
    // The result covers the larger extent each way: a 3×1 and a 1×4 operand give 3×4. For 2×1 with
    // 3×1, the shorter one supplies #N/A in the third row, and op decides what becomes of it.
    const int rows = std::max(x.rows, y.rows), cols = std::max(x.cols, y.cols);
    std::vector<CellValue> values;
    values.reserve(size_t(rows) * size_t(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(op(x.at(r, c), y.at(r, c)));
    return arrayVal(rows, cols, std::move(values));
}

// Reads from left to right, so that 10-4-3 is (10-4)-3 = 3. Products are finished by term() before
// a sum sees them.
Val FormulaParser::additive()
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

Val FormulaParser::term()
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

// Powers group from the left, and a sign binds tighter than "^": 2^3^2 is 8^2 = 64 and -2^2 is
// (-2)^2 = 4. Since the exponent is read by unary(), 2^-1 needs no brackets.
Val FormulaParser::power()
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

Val FormulaParser::unary()
{
    // Two hundred levels are let in and the next is refused. Testing tooDeep as well makes each
    // later operand end at once after the first refusal.
    if (depth >= kMaxDepth || tooDeep || eng.stackLow()) {
        tooDeep = true;
        // With the cursor at the end the callers see no further operator or argument and return.
        // The error given here is only a placeholder.
        i = int(f.size());
        return {err("#VALUE!")};
    }
    // The destructor lowers the count on whichever way unaryBody() is left, so depth measures
    // nesting and not length: the operands of 1+2+3 are all read at the same depth.
    struct Nest {
        int &own;
        Nest(int &d) : own(d) { ++own; }
        ~Nest() { --own; }
    } nest(depth);
    return unaryBody();
}

Val FormulaParser::unaryBody()
{
    skipWs();
    if (peek() == '-') {
        ++i;
        // A minus is 0 − x, which negates arrays element by element and gives the conversion error
        // for a text that is no figure.
        return arith({CellValue::fromNumber(0)}, unary(), '-');
    }
    if (peek() == '+') {
        ++i;
        // A plus changes nothing, not even the kind: a text stays a text and a range stays a
        // reference.
        return unary();
    }
    Val v = rangeOperand();
    skipWs();
    // Percent signs belong to the operand before any sign or power is applied, and may repeat:
    // 50%% is 0.005.
    while (peek() == '%') {
        ++i;
        v = arith(v, {CellValue::fromNumber(100)}, '/');
    }
    return v;
}

// A range between two references, either of which a function may give:
// "B1:INDIRECT(\"S!B3\")", "OFFSET(A1,1,0):A9".
Val FormulaParser::rangeOperand()
{
    Val v = primary();
    // A plain "A1:B2" has been read whole by reference(), so a colon left here stands beside a
    // call or a bracket. No blanks are skipped before it.
    while (peek() == ':') {
        ++i;
        v = span(v, primary());
    }
    return v;
}

// The smallest rectangle holding both operands, whichever corners they give: B9 with A2:C3 makes
// A2:C9. An operand that is an error passes it on; any other value that is no reference is
// #VALUE!.
Val FormulaParser::span(const Val &a, const Val &b)
{
    for (const Val *x : {&a, &b})
        if (!x->isRange)
            return {x->v.type == CellValue::Error ? x->v : err("#VALUE!")};
    // An end written without a sheet lies on the formula's own sheet, so both ends must name the
    // same one.
    if (a.lastSheet || b.lastSheet || a.sheet != b.sheet)
        return {err("#VALUE!")};
    const CellRange &p = a.range, &q = b.range;
    return rangeVal(a.sheet, {{std::min(p.first.row, q.first.row), std::min(p.first.col, q.first.col)},
                              {std::max(p.last.row, q.last.row), std::max(p.last.col, q.last.col)}});
}

// The first character decides what is read: bracket, array, text, error, number, and otherwise a
// call, a logical or a reference. Number and word are only tries: where they turn out to begin a
// reference, the cursor goes back to their start.
Val FormulaParser::primary()
{
    skipWs();
    // An operator with nothing after it, as in "1+", ends here.
    if (i >= f.size())
        return {err("#VALUE!")};
    QChar c = f[i];
    if (c == '(') {
        // The position of the bracket is kept so that a note can quote the formula from there.
        const int open = i++;
        Val v = comparison();
        skipWs();
        if (peek() == ')') {
            ++i;
        } else if (peek() == ',' && !tooDeep) {
            // A union of ranges, "(A1,B1)": read no further.
            eng.noteUnsupported(QStringLiteral("“%1”").arg(f.mid(open, 12)));
            // Moving to the end leaves no remainder, so parse() does not note the same text again.
            i = int(f.size());
            return {err("#VALUE!")};
        }
        return v;
    }
    if (c == '{')
        return arrayConstant();
    if (c == '"') {
        QString s;
        ++i;
        while (i < f.size()) {
            if (f[i] == '"') {
                // Two quotes inside a text stand for one: "a""b" is a"b. A text that is never
                // closed runs to the end of the formula.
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
        // An error typed as itself: read whole, "/" and "?" included.
        if (const QString code = errorLiteral(i); !code.isEmpty()) {
            i += int(code.size());
            return {CellValue::error(code)};
        }
        // An unknown code is skipped up to the next delimiter so that reading can go on after it.
        while (i < f.size() && !QString(",)+-*/&=<> ").contains(f[i]))
            ++i;
        return {err("#NAME?")};
    }
    if (c.isDigit() || c == '.') {
        int s = i;
        while (i < f.size() && (f[i].isDigit() || f[i] == '.'))
            ++i;
        if (i < f.size() && (f[i] == 'E' || f[i] == 'e')) {
            // An E belongs to the number only when digits follow, with or without a sign;
            // otherwise the cursor returns to the E and leaves it unread.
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
        // Covers figures too large for a double, such as 1E999.
        if (!ok || !std::isfinite(d))
            return {err("#NUM!")};
        return {CellValue::fromNumber(d)};
    }
    // Function call?
    int s = i;
    // "$" and the single quote are not part of a word, so "$A$1" and "'My sheet'!A1" give an empty
    // word and go on to reference().
    while (i < f.size() && (f[i].isLetterOrNumber() || f[i] == '_' || f[i] == '.'))
        ++i;
    QString word = f.mid(s, i - s);
    int afterWord = i;
    // Blanks may stand between a function's name and its bracket. When no bracket follows, the
    // cursor goes back to afterWord.
    skipWs();
    if (!word.isEmpty() && peek() == '(') {
        ++i;
        // Files name the functions newer than their format "_xlfn.IFNA".
        QString name = word.toUpper();
        // Only one prefix is removed, so the double one must be tried first; otherwise "_XLWS."
        // would stay in the name.
        for (const char *prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLWS."})
            if (name.startsWith(QLatin1String(prefix))) {
                name.remove(0, int(strlen(prefix)));
                break;
            }
        return call(name);
    }
    i = afterWord;
    // Followed by "!", the word is the name of a sheet, as in TRUE!A1, and is left to reference().
    if (word.compare("TRUE", Qt::CaseInsensitive) == 0 && !isRefStart(s))
        return {CellValue::fromBool(true)};
    if (word.compare("FALSE", Qt::CaseInsensitive) == 0 && !isRefStart(s))
        return {CellValue::fromBool(false)};
    i = s;
    return reference();
}

// Looks ahead from s without moving the cursor.
bool FormulaParser::isRefStart(int s) const
{
    int j = s;
    while (j < f.size() && f[j] != '!' && (f[j].isLetterOrNumber() || f[j] == '_'))
        ++j;
    return j < f.size() && f[j] == '!';
}

Val FormulaParser::reference()
{
    // Read the longest run that can be a reference, then let the shared
    // reference scanner decode it.
    int s = i;
    // Inside quotes a sheet name may hold characters that would end the run below; a doubled quote
    // is part of the name and does not close it.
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
        // In "B1:INDIRECT(" the run has swallowed the function's name. Going back to the last
        // colon leaves "B1" as the reference, and rangeOperand() then reads the colon and the
        // call.
        const int colon = int(f.lastIndexOf(':', i - 1));
        if (colon > s)
            i = colon;
    }
    QString text = f.mid(s, i - s);
    if (text.isEmpty()) {
        // Steps over the character nothing could read, so that the cursor still moves on.
        ++i;
        return {err("#NAME?")};
    }
    // "表!#REF!": a reference the sheet has lost.
    if (text.endsWith('!') && errorLiteral(i) == QLatin1String("#REF!")) {
        i += 5;
        return {err("#REF!")};
    }
    return referenceText(text);
}

// Gives the code in the spelling of the list, whatever case the formula used. It is as long as the
// text matched, so the caller can advance by its size.
QString FormulaParser::errorLiteral(int at) const
{
    for (const QString &code : errorCodes())
        if (f.mid(at, code.size()).compare(code, Qt::CaseInsensitive) == 0)
            return code;
    return {};
}

// The range one reference (without sheet) stands for; "1:1" and "A:A"
// are whole rows and columns, with or without $.
std::optional<CellRange> FormulaParser::plainRange(const QString &text)
{
    std::optional<FormulaRef> found;
    int refs = 0;
    // The rewriting scanner is used here only to find references: the callback keeps the first,
    // counts them all and returns false for each.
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
    // A whole column or row is given its missing bounds, so that callers can treat A:C like any
    // other rectangle, from row 1 to kMaxRows.
    if (found->kind == FormulaRef::Columns) {
        range.first.row = 1;
        range.last.row = kMaxRows;
    } else if (found->kind == FormulaRef::Rows) {
        range.first.col = 1;
        range.last.col = kMaxColumns;
    }
    return range;
}

QString FormulaParser::unquoted(QString name)
{
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.startsWith('\'') && name.endsWith('\''))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return name;
}

// A reference, a reference through several sheets ("表1:表3!A1"), or a
// defined name.
Val FormulaParser::referenceText(const QString &text)
{
    // Finds the last "!" outside quotes. A doubled quote flips the state twice and so leaves it as
    // it was.
    int bang = -1;
    bool quoted = false;
    for (int k = 0; k < text.size(); ++k) {
        if (text[k] == '\'')
            quoted = !quoted;
        else if (text[k] == '!' && !quoted)
            bang = k;
    }
    // Cell references come before names, so a name spelled like a cell is never looked up.
    if (bang < 0) {
        if (auto range = plainRange(text))
            return rangeVal(sheet, *range);
        return nameValue(text);
    }
    const QString prefix = text.left(bang);
    const auto range = plainRange(text.mid(bang + 1));
    // After a sheet only a range is accepted; defined names are not tried there.
    if (!range)
        return {err("#REF!")};
    // 'a:b'!A1 and a:b!A1 both name the sheets a to b.
    QString first = unquoted(prefix), last;
    // A sheet whose own name has the colon comes first; only when there is none is the quoted text
    // split into two names.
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
        // The sheets may be written in either order. sheetsOf() counts upwards from sheet to
        // lastSheet, so the one with the lower index must come first.
        if (to->index() < ws->index())
            std::swap(v.sheet, to);
        // From a sheet to itself is an ordinary range, and lastSheet stays unset so that it can be
        // used as one.
        if (to != v.sheet)
            v.lastSheet = to;
    }
    return v;
}

// Evaluates the definition anew at each use, with the calling cell as its position. The engine's
// name stack runs through all inner parsers and shows which names are still being worked out.
Val FormulaParser::nameValue(const QString &text)
{
    const DefinedName *d = eng.findName(text, sheet);
    if (!d) {
        eng.noteUndefinedName(text);
        return {err("#NAME?")};
    }
    // Upper case makes a cycle show itself however the names are spelled.
    const QString key = d->name.toUpper();
    if (eng.m_nameStack.contains(key)) {
        eng.noteNameProblem(d->name, true);
        return {err(FormulaEngine::kCycleError)};
    }
    if (eng.stackLow()) {
        tooDeep = true;
        return {err(FormulaEngine::kTooDeepError)};
    }
    // Bounds long chains of different names, which the cycle check does not see. The name that
    // began the chain is the one reported.
    if (eng.m_nameStack.size() >= FormulaEngine::kMaxChain) {
        eng.noteNameProblem(eng.m_nameStack.first(), false);
        return {err(FormulaEngine::kCycleError)};
    }
    eng.m_nameStack.append(key);
    QString definition = d->ref.trimmed();
    if (definition.startsWith('='))
        definition.remove(0, 1);
    // The inner parser starts with depth and arrays at 0, so kMaxDepth does not add up across
    // names; stackLow() and the chain limit do that instead.
    FormulaParser inner{eng, sheet, at, definition};
    Val v = inner.comparison();
    inner.skipWs();
    // comparison() is called instead of parse(), so a remainder makes the name invalid without a
    // note about unsupported writing.
    if (inner.i < inner.f.size() && !inner.tooDeep)
        v = {err("#NAME?")};
    // Carried outwards so that the formula using the name gives up too.
    tooDeep = tooDeep || inner.tooDeep;
    eng.m_nameStack.removeLast();
    return v;
}

std::vector<Val> FormulaParser::args(const FunctionDef *def)
{
    std::vector<Val> out;
    skipWs();
    if (peek() == ')') {
        ++i;
        return out;
    }
    for (;;) {
        skipWs();
        // An argument left out keeps its place as an empty value: F(1,,2) has three arguments and
        // F(1,) has two.
        if (peek() == ',' || peek() == ')') {
            out.push_back({CellValue()});
        } else {
            // For an unknown function def is null; its arguments are still read, to bring the
            // cursor past the call.
            const bool whole = def && paramKind(*def, out.size()) == Param::Array;
            // A count and not a flag: a call nested in an array argument still sees its ranges as
            // arrays, even for a parameter of its own that is no array.
            arrays += whole;
            out.push_back(comparison());
            arrays -= whole;
        }
        skipWs();
        if (peek() == ',') {
            ++i;
            continue;
        }
        if (peek() == ')')
            ++i;
        // Whatever is neither comma nor bracket also ends the list and is left for the caller.
        return out;
    }
}

Val FormulaParser::call(const QString &name)
{
    const FunctionDef *def = findFunction(name);
    // All arguments are evaluated before the function is run, and before an unknown name is
    // reported.
    Call c(*this, args(def));
    if (!def) {
        eng.noteUnknownFunction(name);
        return {err("#NAME?")};
    }
    if (auto each = lifted(*def, c))
        return *each;
    return def->fn(c);
}

std::vector<Worksheet *> FormulaParser::sheetsOf(const Val &v) const
{
    if (!v.lastSheet)
        return {v.sheet};
    std::vector<Worksheet *> out;
    // Both ends are included, in the order of the sheets' indexes.
    for (int k = v.sheet->index(); k <= v.lastSheet->index(); ++k)
        out.push_back(eng.m_book.sheet(k));
    return out;
}

namespace {

// "R1C2", "R[-1]C", "R2", "C[1]" at (row, col) in A1 style ("B1", "A5",
// "2:2", "C:C"); empty when the text is not one of these or leaves the sheet.
QString r1c1Part(const QString &part, CellPos at)
{
    // Both halves are optional, so the pattern also matches an empty text, which is why that is
    // ruled out separately.
    static const QRegularExpression form(QStringLiteral("^(?:R(\\[-?\\d+\\]|\\d+)?)?(?:C(\\[-?\\d+\\]|\\d+)?)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(part);
    if (part.isEmpty() || !m.hasMatch())
        return {};
    // The captures are empty both for a bare "R" and for no R at all, so the letters themselves
    // are looked for.
    const bool hasRow = part.startsWith('R', Qt::CaseInsensitive);
    const bool hasCol = part.contains('C', Qt::CaseInsensitive);
    // Nothing means the formula's own line, brackets count from it, and a bare number is absolute:
    // in row 5, "R" is 5, "R[-1]" is 4 and "R2" is 2.
    auto value = [](const QString &t, int base) {
        if (t.isEmpty())
            return base;
        return t.startsWith('[') ? base + t.mid(1, t.size() - 2).toInt() : t.toInt();
    };
    const int row = value(m.captured(1), at.row), col = value(m.captured(2), at.col);
    // Only a dimension that was written is checked; the other one merely holds the formula's
    // position.
    if ((hasRow && (row < 1 || row > kMaxRows)) || (hasCol && (col < 1 || col > kMaxColumns)))
        return {};
    if (hasRow && hasCol)
        return cellName(row, col);
    if (hasRow)
        return QStringLiteral("%1:%1").arg(row);
    return QStringLiteral("%1:%1").arg(columnName(col));
}

// An R1C1 reference ("表!R1C2", "R1C1:R3C2") in A1 style; empty when it is none.
QString r1c1Reference(const QString &text, CellPos at)
{
    int bang = -1;
    bool quoted = false;
    for (int k = 0; k < text.size(); ++k) {
        if (text[k] == '\'')
            quoted = !quoted;
        else if (text[k] == '!' && !quoted)
            bang = k;
    }
    const QStringList parts = text.mid(bang + 1).split(':');
    // A range has at most two corners.
    if (parts.size() > 2)
        return {};
    QStringList a1;
    for (const QString &part : parts) {
        const QString one = r1c1Part(part, at);
        if (one.isEmpty())
            return {};
        a1 << one;
    }
    QString range;
    if (a1.size() == 2) {
        // Whole rows or columns join on their own kind: "1:1" and "3:3" make "1:3".
        const bool lines = a1[0].contains(':'), otherLines = a1[1].contains(':');
        // A cell does not join with a whole line, as in R1C1:R2.
        if (lines != otherLines)
            return {};
        range = lines ? a1[0].section(':', 0, 0) + ':' + a1[1].section(':', 1) : a1[0] + ':' + a1[1];
    } else {
        range = a1[0];
    }
    // The sheet is copied with its quotes and "!"; without one, bang is −1 and nothing is put in
    // front.
    return text.left(bang + 1) + range;
}

} // namespace

Val FormulaParser::referenceOf(const QString &text, bool r1c1)
{
    QString a1 = text;
    if (r1c1) {
        // A defined name is the same in either style.
        a1 = r1c1Reference(text, at);
        // The R1C1 reading comes first, so a name is used only when its text is not also such a
        // reference.
        if (a1.isEmpty() && !text.contains('!') && eng.findName(text, sheet))
            a1 = text;
        if (a1.isEmpty())
            return {err("#REF!")};
    }
    FormulaParser inner{eng, sheet, at, a1};
    // Only reference() is called, so the text may be a reference or a name but no calculation:
    // "A1+1" leaves a remainder and gives #REF!.
    Val v = a1.isEmpty() ? Val{err("#REF!")} : inner.reference();
    tooDeep = tooDeep || inner.tooDeep;
    // An error met on the way is kept, except #NAME?, which becomes #REF!. A name that stands for
    // a plain value is #REF! as well.
    if (inner.i < a1.size() || !v.isRange)
        return {v.v.type == CellValue::Error && v.v.text != QLatin1String("#NAME?") ? v.v : err("#REF!")};
    return v;
}

} // namespace ad::office
