/*
 * Turns cell addresses into numbers and back, and rewrites the references inside a formula while
 * copying the text around them. At the centre is scan: it walks the formula, lets matchRef read
 * each reference into a FormulaRef and puts in the text its callback returns. Copy offsets, shifts
 * for inserted or deleted rows and columns, and the conversion to R1C1 are all callbacks on that
 * walk; offsets and shifts go through rewriteFormulaRefs, which adds the check of the sheet
 * limits. The way back from R1C1 is a separate pass with a regular expression.
 */
#include "platform/office/cell_ref.h"

#include <QRegularExpression>

namespace ad::office {

// These digits run from 1 to 26 with no zero, so 1 is taken off before each division. For 28, (28
// - 1) % 26 = 1 gives B and 27 / 26 = 1 then gives A, hence "AB". Zero or a negative number gives
// an empty string.
QString columnName(int col)
{
    QString s;
    while (col > 0) {
        int r = (col - 1) % 26;
        s.prepend(QChar('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

int columnNumber(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters) {
        // A character outside Latin-1 becomes 0 here and so fails the range check.
        char u = c.toUpper().toLatin1();
        if (u < 'A' || u > 'Z')
            return 0;
        n = n * 26 + (u - 'A' + 1);
    }
    // Three letters can still lie past the last column: XFD is 16384 and accepted, XFE is 16385
    // and gives 0.
    return n <= kMaxColumns ? n : 0;
}

QString cellName(int row, int col)
{
    return columnName(col) + QString::number(row);
}

QString cellName(CellPos p)
{
    return cellName(p.row, p.col);
}

std::optional<CellPos> parseCell(const QString &a1)
{
    // Seven digits at most keep toInt from overflowing; valid() then refuses row 0 and rows past
    // the limit. The $ signs are accepted but not reported.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})$"));
    auto m = re.match(a1.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    CellPos p{m.captured(2).toInt(), columnNumber(m.captured(1))};
    if (!p.valid())
        return std::nullopt;
    return p;
}

std::optional<CellRange> parseRange(const QString &a1)
{
    QStringList parts = a1.trimmed().split(':');
    if (parts.size() == 1) {
        auto p = parseCell(parts[0]);
        if (!p)
            return std::nullopt;
        return CellRange{*p, *p};
    }
    if (parts.size() != 2)
        return std::nullopt;
    auto a = parseCell(parts[0]);
    auto b = parseCell(parts[1]);
    if (!a || !b)
        return std::nullopt;
    // The corners may come in any order. Rows and columns are sorted separately, so A3:C1 also
    // becomes A1:C3.
    return CellRange{{std::min(a->row, b->row), std::min(a->col, b->col)},
                     {std::max(a->row, b->row), std::max(a->col, b->col)}};
}

QString rangeName(const CellRange &r)
{
    if (r.first == r.last)
        return cellName(r.first);
    return cellName(r.first) + ":" + cellName(r.last);
}

std::optional<SheetRange> parseSheetRange(const QString &refIn)
{
    QString ref = refIn.trimmed();
    if (ref.startsWith('='))
        ref.remove(0, 1);
    // The last "!" is the separator, because a quoted sheet name may itself contain one.
    int bang = ref.lastIndexOf('!');
    if (bang < 0)
        return std::nullopt;
    QString sheet = ref.left(bang);
    if (sheet.size() >= 2 && sheet.startsWith('\'') && sheet.endsWith('\''))
        sheet = sheet.mid(1, sheet.size() - 2).replace("''", "'");
    auto range = parseRange(ref.mid(bang + 1));
    if (!range || sheet.isEmpty())
        return std::nullopt;
    return SheetRange{sheet, *range};
}

QString quoteSheetName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_\\x{4e00}-\\x{9fff}][A-Za-z0-9_.\\x{4e00}-\\x{9fff}]*$"));
    // A name such as A1 fits the plain pattern but would read as a cell, so it is quoted as well.
    bool looksLikeRef = parseCell(name).has_value();
    if (plain.match(name).hasMatch() && !looksLikeRef)
        return name;
    QString q = name;
    q.replace("'", "''");
    return "'" + q + "'";
}

// ---------------------------------------------------------------- scanning

namespace {

// The $ belongs to the token so that $A$1 is taken whole, and letters of any script count so that
// a sheet name like 数据 needs no quotes.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '.' || c == '$' || c == '\\';
}

// One corner of a reference. A coordinate that was not asked for stays 0.
struct Part {
    bool absCol = false, absRow = false;
    int col = 0, row = 0;
};

// Reads "$A$1"-like (wantCol, wantRow), "$A" or "$1" at p; returns new p or -1.
int readPart(const QString &f, int p, bool wantCol, bool wantRow, Part &out)
{
    int n = f.size();
    if (wantCol) {
        if (p < n && f[p] == '$') {
            out.absCol = true;
            ++p;
        }
        int s = p;
        // Up to four letters are taken, one more than a column can have, so that columnNumber
        // refuses a longer word instead of seeing only its first three letters.
        while (p < n && p - s < 4 && f[p].isLetter() && f[p].unicode() < 128)
            ++p;
        out.col = columnNumber(f.mid(s, p - s));
        if (out.col == 0)
            return -1;
    }
    if (wantRow) {
        if (p < n && f[p] == '$') {
            out.absRow = true;
            ++p;
        }
        int s = p;
        // Eight digits are enough to exceed kMaxRows and still fit an int.
        while (p < n && p - s < 8 && f[p].isDigit())
            ++p;
        if (p == s)
            return -1;
        out.row = f.mid(s, p - s).toInt();
        if (out.row < 1 || out.row > kMaxRows)
            return -1;
    }
    return p;
}

// Tells whether a reference may stop at p. In LOG10( the bracket shows that LOG10 is a function,
// and a following "!" that the text was a sheet name.
bool endsToken(const QString &f, int p)
{
    if (p >= f.size())
        return true;
    QChar c = f[p];
    return !(isIdentChar(c) || c == '(' || c == '!');
}

// Tries to read a reference (no sheet prefix) at p.
int matchRef(const QString &f, int p, FormulaRef &ref)
{
    Part a, b;
    // A full cell is tried first. If what follows its colon is not a cell too, the left cell is
    // returned alone and scan carries on from the colon.
    int q = readPart(f, p, true, true, a);
    if (q >= 0) {
        ref.first = {a.row, a.col};
        ref.absRow1 = a.absRow;
        ref.absCol1 = a.absCol;
        if (q < f.size() && f[q] == ':') {
            int r = readPart(f, q + 1, true, true, b);
            if (r >= 0 && endsToken(f, r)) {
                ref.kind = FormulaRef::Range;
                ref.last = {b.row, b.col};
                ref.absRow2 = b.absRow;
                ref.absCol2 = b.absCol;
                return r;
            }
        }
        if (!endsToken(f, q))
            return -1;
        ref.kind = FormulaRef::Cell;
        // A single cell fills both ends alike, flags included, so that callers can move first and
        // last without a special case.
        ref.last = ref.first;
        ref.absRow2 = ref.absRow1;
        ref.absCol2 = ref.absCol1;
        return q;
    }
    // Whole columns need the colon: a lone A is a name, not a reference. The reset drops what the
    // failed attempt left in a.
    a = Part();
    q = readPart(f, p, true, false, a);
    if (q >= 0 && q < f.size() && f[q] == ':') {
        int r = readPart(f, q + 1, true, false, b);
        if (r >= 0 && endsToken(f, r)) {
            ref.kind = FormulaRef::Columns;
            ref.first = {0, a.col};
            ref.last = {0, b.col};
            ref.absCol1 = a.absCol;
            ref.absCol2 = b.absCol;
            return r;
        }
    }
    // Likewise 3 alone is a number, and only a form like 3:5 means rows.
    a = Part();
    q = readPart(f, p, false, true, a);
    if (q >= 0 && q < f.size() && f[q] == ':') {
        int r = readPart(f, q + 1, false, true, b);
        if (r >= 0 && endsToken(f, r)) {
            ref.kind = FormulaRef::Rows;
            ref.first = {a.row, 0};
            ref.last = {b.row, 0};
            ref.absRow1 = a.absRow;
            ref.absRow2 = b.absRow;
            return r;
        }
    }
    return -1;
}

// Gives the reference without its sheet prefix, which scan puts in front.
QString writeRef(const FormulaRef &r)
{
    auto col = [](bool abs, int c) { return (abs ? "$" : "") + columnName(c); };
    auto row = [](bool abs, int v) { return (abs ? "$" : "") + QString::number(v); };
    switch (r.kind) {
    case FormulaRef::Cell:
        return col(r.absCol1, r.first.col) + row(r.absRow1, r.first.row);
    case FormulaRef::Range:
        return col(r.absCol1, r.first.col) + row(r.absRow1, r.first.row) + ":" + col(r.absCol2, r.last.col)
               + row(r.absRow2, r.last.row);
    case FormulaRef::Columns:
        return col(r.absCol1, r.first.col) + ":" + col(r.absCol2, r.last.col);
    case FormulaRef::Rows:
        return row(r.absRow1, r.first.row) + ":" + row(r.absRow2, r.last.row);
    }
    return {};
}

using RefWriter = std::function<QString(FormulaRef &, bool &ok)>;

// Copies f and replaces each reference by what write returns; write clears ok to get #REF!
// instead. Each turn of the loop moves i past at least one character, which is what ends it.
QString scan(const QString &f, const RefWriter &write)
{
    QString out;
    out.reserve(f.size() + 8);
    int i = 0, n = f.size();
    while (i < n) {
        QChar c = f[i];
        if (c == '"') {
            int j = i + 1;
            while (j < n) {
                if (f[j] == '"') {
                    // A doubled quote is a quote character within the literal, not its end. A
                    // literal that is never closed is copied up to the end of the formula.
                    if (j + 1 < n && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += f.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (!(isIdentChar(c) || c == '\'')) {
            out += c;
            ++i;
            continue;
        }
        QString sheet;
        int p = i;
        bool hasSheet = false;
        if (c == '\'') {
            int j = i + 1;
            QString name;
            while (j < n) {
                if (f[j] == '\'') {
                    if (j + 1 < n && f[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += f[j++];
            }
            if (j + 1 < n && f[j + 1] == '!') {
                sheet = name;
                hasSheet = true;
                p = j + 2;
            } else {
                out += f.mid(i, j - i + 1);
                i = j + 1;
                continue;
            }
        } else {
            int j = i;
            while (j < n && isIdentChar(f[j]))
                ++j;
            // Without a "!" the token is no sheet name, p stays at i, and the same text is tried
            // as a reference.
            if (j < n && f[j] == '!') {
                sheet = f.mid(i, j - i);
                hasSheet = true;
                p = j + 1;
            }
        }
        FormulaRef ref;
        ref.sheet = sheet;
        int end = matchRef(f, p, ref);
        if (end >= 0) {
            bool ok = true;
            // The writer has to run before the prefix is chosen, since it may change ref.sheet. An
            // unchanged sheet keeps its prefix as typed, quotes included, and a reference without
            // a prefix never gains one.
            QString text = write(ref, ok);
            // A visitor may point the reference at another sheet (a rename).
            QString prefix = !hasSheet ? QString()
                             : ref.sheet != sheet ? quoteSheetName(ref.sheet) + "!"
                                                  : f.mid(i, p - i);
            // The error replaces the sheet prefix too.
            if (!ok)
                out += "#REF!";
            else
                out += prefix + text;
            i = end;
            continue;
        }
        // A sheet prefix before something other than a reference, such as a defined name: the
        // prefix is copied and the rest is read on the next turn.
        if (hasSheet) {
            out += f.mid(i, p - i);
            i = p;
            continue;
        }
        // The whole token is skipped at once; going on by single characters would find a false B2
        // in TAX_B2.
        int j = i;
        while (j < n && isIdentChar(f[j]))
            ++j;
        out += f.mid(i, j - i);
        i = j;
    }
    return out;
}

// Only the coordinates a kind uses are tested, because whole columns carry row 0 and whole rows
// carry column 0.
bool inBounds(const FormulaRef &r)
{
    auto okRow = [](int v) { return v >= 1 && v <= kMaxRows; };
    auto okCol = [](int v) { return v >= 1 && v <= kMaxColumns; };
    switch (r.kind) {
    case FormulaRef::Cell:
    case FormulaRef::Range:
        return okRow(r.first.row) && okRow(r.last.row) && okCol(r.first.col) && okCol(r.last.col);
    case FormulaRef::Columns:
        return okCol(r.first.col) && okCol(r.last.col);
    case FormulaRef::Rows:
        return okRow(r.first.row) && okRow(r.last.row);
    }
    return false;
}

// Shifts one coordinate pair (start, end) of a reference for an insert or delete.
bool shiftSpan(int &a, int &b, bool single, int at, int count)
{
    // On an insert each end moves on its own. Two rows inserted at 4 leave the start of B2:B5 and
    // push its end to 7, so the range grows; inserted at 6 they move neither end.
    if (count > 0) {
        if (a >= at)
            a += count;
        if (b >= at)
            b += count;
        return true;
    }
    int d = -count;
    int endDel = at + d; // first position after the deleted band
    // A single cell inside the deleted band has nothing left to point at, and false becomes #REF!.
    if (single) {
        if (a >= at && a < endDel)
            return false;
        if (a >= endDel)
            a -= d;
        b = a;
        return true;
    }
    // An end inside the band moves to the nearest position that survives: the start to at, the
    // finish to at - 1. Deleting rows 3 and 4 gives endDel = 5, so B2:B5 keeps 2 and its 5 becomes
    // 3.
    if (a >= endDel)
        a -= d;
    else if (a >= at)
        a = at;
    if (b >= endDel)
        b -= d;
    else if (b >= at)
        b = at - 1;
    // If both ends lay in the band, a is now at and b is at - 1, and this order marks the range as
    // gone.
    return b >= a;
}

QString shiftFormula(const QString &formula, const QString &formulaSheet, const QString &sheet, int at, int count,
                     bool rows)
{
    return rewriteFormulaRefs(formula, [&](FormulaRef &r) {
        QString target = r.sheet.isEmpty() ? formulaSheet : r.sheet;
        // Returning true keeps the reference as it is. That holds for other sheets and, below, for
        // whole columns when rows move and whole rows when columns move.
        if (target.compare(sheet, Qt::CaseInsensitive) != 0)
            return true;
        if (rows) {
            if (r.kind == FormulaRef::Columns)
                return true;
            return shiftSpan(r.first.row, r.last.row, r.kind == FormulaRef::Cell, at, count);
        }
        if (r.kind == FormulaRef::Rows)
            return true;
        return shiftSpan(r.first.col, r.last.col, r.kind == FormulaRef::Cell, at, count);
    });
}

} // namespace

QString rewriteFormulaRefs(const QString &formula, const RefVisitor &visit)
{
    return scan(formula, [&](FormulaRef &r, bool &ok) {
        // The visitor runs first, so the limits are tested on the moved reference: A1 moved up one
        // row has row 0 and becomes #REF!.
        ok = visit(r) && inBounds(r);
        return ok ? writeRef(r) : QString();
    });
}

void forEachFormulaRef(const QString &formula, const std::function<void(const FormulaRef &)> &visit)
{
    // Only the calls to visit matter here; the text that scan builds is dropped.
    scan(formula, [&](FormulaRef &r, bool &ok) {
        visit(r);
        return writeRef(r);
    });
}

QString offsetFormula(const QString &formula, int dRows, int dCols)
{
    if (dRows == 0 && dCols == 0)
        return formula;
    return rewriteFormulaRefs(formula, [&](FormulaRef &r) {
        // Each end follows its own $ flags, so A$1 copied by (1, 1) becomes B$1. The unused zeros
        // of whole columns and whole rows are left alone.
        if (r.kind != FormulaRef::Columns) {
            if (!r.absRow1)
                r.first.row += dRows;
            if (!r.absRow2)
                r.last.row += dRows;
        }
        if (r.kind != FormulaRef::Rows) {
            if (!r.absCol1)
                r.first.col += dCols;
            if (!r.absCol2)
                r.last.col += dCols;
        }
        return true;
    });
}

QString shiftFormulaRows(const QString &formula, const QString &formulaSheet, const QString &sheet, int at,
                         int count)
{
    return shiftFormula(formula, formulaSheet, sheet, at, count, true);
}

QString shiftFormulaColumns(const QString &formula, const QString &formulaSheet, const QString &sheet, int at,
                            int count)
{
    return shiftFormula(formula, formulaSheet, sheet, at, count, false);
}

QString formulaToR1C1(const QString &a1, int row, int col)
{
    // A relative row is written as its distance from the formula's own row: seen from row 5, row 1
    // is R[-4] and row 5 is a bare R. Columns work the same way.
    auto rowText = [&](bool abs, int v) {
        if (abs)
            return "R" + QString::number(v);
        return v == row ? QStringLiteral("R") : QStringLiteral("R[%1]").arg(v - row);
    };
    auto colText = [&](bool abs, int v) {
        if (abs)
            return "C" + QString::number(v);
        return v == col ? QStringLiteral("C") : QStringLiteral("C[%1]").arg(v - col);
    };
    return scan(a1, [&](FormulaRef &r, bool &ok) -> QString {
        switch (r.kind) {
        case FormulaRef::Cell:
            return rowText(r.absRow1, r.first.row) + colText(r.absCol1, r.first.col);
        case FormulaRef::Range:
            return rowText(r.absRow1, r.first.row) + colText(r.absCol1, r.first.col) + ":"
                   + rowText(r.absRow2, r.last.row) + colText(r.absCol2, r.last.col);
        case FormulaRef::Columns:
            return colText(r.absCol1, r.first.col) + ":" + colText(r.absCol2, r.last.col);
        case FormulaRef::Rows:
            return rowText(r.absRow1, r.first.row) + ":" + rowText(r.absRow2, r.last.row);
        }
        return {};
    });
}

QString formulaToA1(const QString &r1c1, int row, int col)
{
    // The look-arounds refuse a match that is part of a longer name, as in SRC1, or that stands
    // before an opening bracket. Both R and C must be present.
    static const QRegularExpression re(QStringLiteral(
        "(?<![A-Za-z0-9_.$])R(\\[-?\\d+\\]|\\d+)?C(\\[-?\\d+\\]|\\d+)?(?![A-Za-z0-9_.(\\[])"));
    // Reads one captured coordinate. With base 5, an empty text gives 5, "[-4]" gives 1, and a
    // bare "1" gives 1 with abs set, which later writes the $.
    auto value = [](const QString &t, int base, bool &abs) {
        abs = false;
        if (t.isEmpty())
            return base;
        if (t.startsWith('['))
            return base + t.mid(1, t.size() - 2).toInt();
        abs = true;
        return t.toInt();
    };
    QString out;
    int i = 0, n = r1c1.size();
    while (i < n) {
        if (r1c1[i] == '"') {
            int j = i + 1;
            while (j < n && !(r1c1[j] == '"' && (j + 1 >= n || r1c1[j + 1] != '"')))
                j += (r1c1[j] == '"') ? 2 : 1;
            out += r1c1.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // The expression runs only on the stretch up to the next string literal, so "R1C1" in
        // double quotes stays text.
        int next = r1c1.indexOf('"', i);
        if (next < 0)
            next = n;
        QString seg = r1c1.mid(i, next - i);
        QString conv;
        int last = 0;
        auto it = re.globalMatch(seg);
        while (it.hasNext()) {
            auto m = it.next();
            conv += seg.mid(last, m.capturedStart() - last);
            bool absR, absC;
            int r = value(m.captured(1), row, absR);
            int c = value(m.captured(2), col, absC);
            conv += (absC ? "$" : "") + columnName(c) + (absR ? "$" : "") + QString::number(r);
            last = m.capturedEnd();
        }
        // The text after the last match, or the whole stretch if nothing matched.
        conv += seg.mid(last);
        out += conv;
        i = next;
    }
    return out;
}

} // namespace ad::office
