#include "fetch/column_fetch.h"

#include "platform/db/jet_translator.h"
#include "platform/db/money.h"
#include "query/where_builder.h"

#include <QSet>

#include <algorithm>

namespace ad::fetch {

namespace {

const QString kMonthMark = QStringLiteral("月份字段");
const QString kGroupMark = QStringLiteral("分组字段");
const QString kKeyMark = QStringLiteral("#=字段");
const QString kLinkText = QStringLiteral("来源");
const QString kAmountFormat = QStringLiteral("#,##0.00_ ");

// Floating-point and 32-bit integer fields add up; the rest is text.
bool adds(int zdlx)
{
    return zdlx == 2 || zdlx == 4;
}

struct Field {
    int column = 0;
    bool grouped = false;
    QString line;  // sign "," display name, as written
    QString sign;
    QString zdnamee;
    int zdlx = -1;
};

// The consecutive fields of one output column, in select order.
struct OutputColumn {
    int number = 0;
    bool grouped = false;
    int first = 0, count = 0;
    int groupIndex = 0;  // group columns up to and including this one
};

// A column or group formula looked up in the dictionary.
struct BlockFormula {
    FetchFormula f;
    QString knamec, table;
    int klx = 0;
    QVector<Field> fields;
    QVector<OutputColumn> columns;
    int groupColumns = 0;
    int conditionFirst = 0, conditionLast = -1;
    QStringList order;  // table.field of every sort field found
    bool sorted = false;  // the text has "排序：------"
};

std::optional<BlockFormula> readBlockFormula(Tzworkf1 &e, bool group)
{
    BlockFormula b;
    b.f = parseFormula(joinLines(e.Memo1)).formula;
    const QString &source = b.f.source;
    QString klx;
    e.zcallklxknamee(source, b.knamec, klx, b.table);
    if (b.table.isEmpty())
        throw FetchError(QStringLiteral("数据来源“%1”不是已登记的数据库").arg(source));
    if (!query::isPlainName(b.table) || !e.project().tableExists(b.table))
        throw FetchError(QStringLiteral("数据来源“%1”的数据表%2不存在").arg(source, b.table));
    b.klx = klx.toInt();
    if (b.klx == 5 && fetchHooks().zssphbinsertcol)
        fetchHooks().zssphbinsertcol(e);

    bool grouped = false;
    for (const ColumnLine &c : b.f.columns) {
        if (!c.header.isEmpty()) {
            grouped = c.grouped;
            continue;
        }
        Field fd;
        fd.column = c.number;
        fd.grouped = grouped;
        fd.line = c.sign + "," + c.field;
        fd.sign = c.sign;
        e.zcallklxknamekzdzdlx(b.knamec, b.klx, fd.zdlx, fd.zdnamee, c.field);
        if (fd.zdnamee.isEmpty() || !query::isPlainName(fd.zdnamee))
            throw FetchError(QStringLiteral("第%1行：字段“%2”不在“%3”中").arg(c.line + 1).arg(c.field, source));
        b.fields << fd;
    }
    if (b.fields.isEmpty())
        return std::nullopt;
    for (int i = 0; i < b.fields.size(); ++i) {
        if (i == 0 || b.fields[i].column != b.fields[i - 1].column)
            b.columns.append({b.fields[i].column, b.fields[i].grouped, i, 0, 0});
        ++b.columns.last().count;
    }
    for (OutputColumn &c : b.columns) {
        if (c.grouped)
            ++b.groupColumns;
        c.groupIndex = b.groupColumns;
    }

    const int cond = findLabel(b.f.lines, label::condition);
    b.conditionFirst = cond + 1;
    b.conditionLast = b.f.conditions.isEmpty() ? cond : b.f.conditions.last().line;
    int groupRows = 0;
    for (const ConditionLine &c : b.f.conditions) {
        // A marker this evaluator does not resolve would reach the database.
        if (c.op == kKeyMark || (!group && c.op == kGroupMark))
            throw FetchError(QStringLiteral("第%1行：%2不能用“%3”条件")
                                 .arg(c.line + 1)
                                 .arg(group ? QStringLiteral("分组取数") : QStringLiteral("列取数"), c.op));
        if (c.op == kGroupMark && ++groupRows > 1)
            throw FetchError(QStringLiteral("第%1行：分组取数只能有一个“分组字段”条件").arg(c.line + 1));
        int zdlx = -1;
        QString name;
        e.zcallklxknamekzdzdlx(b.knamec, b.klx, zdlx, name, c.field);
        if (name.isEmpty())
            throw FetchError(QStringLiteral("第%1行：条件字段“%2”不在“%3”中").arg(c.line + 1).arg(c.field, source));
    }
    b.sorted = findLabel(b.f.lines, label::sort) >= 0;
    for (const QString &s : b.f.sortFields) {
        int zdlx = -1;
        QString name;
        e.zcallklxknamekzdzdlx(b.knamec, b.klx, zdlx, name, s);
        if (query::isPlainName(name))
            b.order << b.table + "." + name;
    }
    return b;
}

// A month mark becomes an equality with the current month; an offset
// written after the mark has no effect here.
void rewriteMonth(QStringList &wheres, const QString &month)
{
    for (QString &line : wheres)
        if (const int at = int(line.indexOf(kMonthMark)); at >= 0)
            line = line.left(at) + " =" + query::quoted(month);
}

QString selectText(const BlockFormula &b, const QStringList &wheres)
{
    QStringList fields;
    for (const Field &f : b.fields)
        fields << b.table + "." + f.zdnamee;
    QStringList s = {"select " + fields.join(','), "from " + b.table};
    s << wheres;
    if (!b.order.isEmpty())
        s << " order by " + b.order.join(',');
    return s.join('\n');
}

using Block = QVector<QVector<office::CellValue>>;  // records × output columns; Empty = leave the cell

// A "来源" link of one record: the paper's file and the place in it.
struct Source {
    QString file, place;
};

// Runs the statement and gathers every record into its output columns.
// commonToo: false for the later value runs of a group formula, whose
// common columns contribute nothing.
Block readBlock(Tzworkf1 &e, const BlockFormula &b, const QString &sql, bool commonToo, const QString &textTail,
                QVector<Source> *links)
{
    Block out;
    db::Statement q = db::jet::prepare(e.project(), sql);
    const int n = int(b.fields.size());
    const int linkColumn = links ? int(b.columns.size()) - 1 : -1;
    while (q.next()) {
        QVector<office::CellValue> row(b.columns.size());
        for (int k = 0; k < b.columns.size(); ++k) {
            const OutputColumn &c = b.columns[k];
            if (!commonToo && !c.grouped)
                continue;
            if (k == linkColumn) {
                links->append({q.text(n - 2), q.text(n - 1)});
                continue;
            }
            QString text;
            db::FigureSum figure;
            for (int i = c.first; i < c.first + c.count; ++i) {
                const Field &f = b.fields[i];
                if ((f.sign == "+" || f.sign == "-") && adds(f.zdlx)) {
                    const double x = q.isNull(i) ? 0.0 : q.real(i);
                    figure.add(f.sign == "+" ? x : -x);
                } else {
                    text += valueText(q.value(i));
                }
            }
            const double number = figure.value();
            if (!text.isEmpty())
                row[k] = office::CellValue::fromText(text + (number != 0 ? numberText(number) : QString()) + textTail);
            else if (number != 0)
                row[k] = office::CellValue::fromNumber(number);
        }
        out << row;
    }
    return out;
}

// The row memory is the text's last line.
int rowsRemembered(const QStringList &memo)
{
    if (memo.isEmpty() || !memo.last().contains(label::rowsTaken))
        return 0;
    bool ok = false;
    const int n = memo.last().mid(label::rowsTaken.size()).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

void rememberRows(Tzworkf1 &e, office::Worksheet &sheet, office::CellPos cell, int rows)
{
    QStringList memo = e.Memo1;
    if (!memo.isEmpty() && memo.last().contains(label::rowsTaken))
        memo.removeLast();
    memo << label::rowsTaken + QString::number(rows);
    e.Memo1 = memo;
    Tzworkf1::zsetcommmemo1(sheet, int(memo.size()), joinLines(memo), cell);
}

// ---- the cells a block owns
//
// A block owns exactly the cells its last run wrote. Its formula cell, that
// extent and a digest of each of its rows live in a hidden sheet-level name
// ("_取数块…" = "'A'!$B$3,'A'!$B$4:$F$30"): inserting or deleting rows and
// columns anywhere moves the reference with the cells, and the digests tell
// what the auditor changed inside the block since.

const QString kBlockName = QStringLiteral("_取数块");

struct Owned {
    QString name;               // the hidden name; empty when the block has none
    office::CellPos formula;
    office::CellRange range;    // row 0: none (never run, or its rows were deleted)
    QVector<quint32> digests;   // one per row, as the last run left them; empty: not known
    bool hasRange() const { return range.first.row > 0; }
};

// The references of a name's text, split at the commas between them.
QStringList splitRefs(const QString &ref)
{
    QStringList out;
    bool quoted = false;
    int from = 0;
    for (int i = 0; i < ref.size(); ++i) {
        if (ref[i] == '\'')
            quoted = !quoted;
        else if (ref[i] == ',' && !quoted) {
            out << ref.mid(from, i - from);
            from = i + 1;
        }
    }
    out << ref.mid(from);
    return out;
}

QVector<Owned> ownedBlocks(const office::Worksheet &sheet)
{
    QVector<Owned> out;
    for (const office::DefinedName &d : sheet.workbook().definedNames()) {
        if (d.localSheet != sheet.index() || !d.name.startsWith(kBlockName))
            continue;
        Owned o;
        o.name = d.name;
        const QStringList parts = splitRefs(d.ref);
        if (const auto f = office::parseSheetRange(parts.value(0)))
            o.formula = f->range.first;
        if (const auto b = office::parseSheetRange(parts.value(1)))
            o.range = b->range;
        for (int i = 0; i + 8 <= d.comment.size(); i += 8)
            o.digests << d.comment.mid(i, 8).toUInt(nullptr, 16);
        out << o;
    }
    return out;
}

bool hasContent(const office::Cell &c)
{
    return !c.formula.isEmpty() || !c.value.isEmpty();
}

// A formula's text as it stays when rows or columns move round it: R1C1,
// absolute rows left out (an insert above moves them).
QString stableFormula(const QString &a1, int row, int col)
{
    const QString r1c1 = office::formulaToR1C1(a1, row, col);
    QString out;
    out.reserve(r1c1.size());
    for (int i = 0; i < r1c1.size(); ++i) {
        out += r1c1[i];
        if (r1c1[i] == 'R' && (i == 0 || !r1c1[i - 1].isLetterOrNumber()))
            while (i + 1 < r1c1.size() && r1c1[i + 1].isDigit())
                ++i;
    }
    return out;
}

// FNV-1a over the row's filled cells in columns c1..c2.
quint32 rowDigest(const office::Worksheet &sheet, int row, int c1, int c2)
{
    quint32 h = 2166136261u;
    auto add = [&](const void *data, size_t n) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 16777619u;
    };
    const auto r = sheet.rows().find(row);
    if (r == sheet.rows().end())
        return h;
    for (auto it = r->second.cells.lower_bound(c1); it != r->second.cells.end() && it->first <= c2; ++it) {
        const office::Cell &c = it->second;
        if (!hasContent(c))
            continue;
        const int offset = it->first - c1;
        add(&offset, sizeof offset);
        if (!c.formula.isEmpty()) {
            const QString f = stableFormula(c.formula, row, it->first);
            add(f.constData(), size_t(f.size()) * sizeof(QChar));
            continue;
        }
        add(&c.value.type, sizeof c.value.type);
        add(&c.value.number, sizeof c.value.number);
        add(c.value.text.constData(), size_t(c.value.text.size()) * sizeof(QChar));
    }
    return h;
}

bool rowEmpty(const office::Worksheet &sheet, int row, int c1, int c2)
{
    const auto r = sheet.rows().find(row);
    if (r == sheet.rows().end())
        return true;
    for (auto it = r->second.cells.lower_bound(c1); it != r->second.cells.end() && it->first <= c2; ++it)
        if (hasContent(it->second))
            return false;
    return true;
}

QString rowCells(int row, int c1, int c2)
{
    return office::rangeName({{row, c1}, {row, c2}});
}


// Stops the run when the auditor changed the block since its last run:
// rows typed into, inserted with content, or deleted. Rows emptied or
// inserted empty lose nothing when the block is laid out again.
void checkUnchanged(const office::Worksheet &sheet, const Owned &o, int formulaRow, bool entryTable = false)
{
    if (!o.hasRange() || o.digests.isEmpty())
        return;
    const int c1 = o.range.first.col, c2 = o.range.last.col;
    const int top = std::min(o.range.first.row, formulaRow + 1);
    QVector<quint32> now;
    QVector<int> rowOf;
    bool anything = false;
    for (int row = top; row <= o.range.last.row; ++row) {
        now << (row < o.range.first.row ? rowDigest(sheet, row, c1, c2) ^ 1u : rowDigest(sheet, row, c1, c2));
        rowOf << row;
        anything |= !rowEmpty(sheet, row, c1, c2);
    }
    if (!anything)
        return;  // the auditor emptied the block
    const QVector<quint32> &was = o.digests;
    int head = 0, tail = 0;
    while (head < now.size() && head < was.size() && now[head] == was[head])
        ++head;
    while (tail < now.size() - head && tail < was.size() - head &&
           now[now.size() - 1 - tail] == was[was.size() - 1 - tail])
        ++tail;
    QStringList changed;
    for (int i = head; i < now.size() - tail; ++i)
        if (!rowEmpty(sheet, rowOf[i], c1, c2))
            changed << rowCells(rowOf[i], c1, c2);
    const int removed = int(was.size()) - int(now.size());
    if (changed.isEmpty() && removed <= 0)
        return;
    QString what;
    if (!changed.isEmpty())
        what = QStringLiteral("%1的内容不是上次取数写入的").arg(listPlaces(changed));
    if (removed > 0) {
        if (!what.isEmpty())
            what += QStringLiteral("，");
        const int at = head < rowOf.size() ? rowOf[head] : o.range.last.row + 1;
        what += QStringLiteral("第%1行处删除了%2行").arg(at).arg(removed);
    }
    if (entryTable)
        throw FetchError(QStringLiteral("调整分录表格%1在上次制作后被改动（%2）。本次没有写入任何内容；"
                                        "请把改动移到表格以外，或清空该表格后再制作")
                             .arg(office::rangeName(o.range), what.replace(QStringLiteral("取数"), QStringLiteral("制作"))));
    throw FetchError(QStringLiteral("取数块%1在上次取数后被改动（%2）。本次取数没有写入任何内容；"
                                    "请把改动移到取数块以外，或清空该取数块后再取数")
                         .arg(office::rangeName(o.range), what));
}

QString absolute(const office::CellRange &r)
{
    auto one = [](office::CellPos c) { return "$" + office::columnName(c.col) + "$" + QString::number(c.row); };
    return r.first == r.last ? one(r.first) : one(r.first) + ":" + one(r.last);
}

// Another block's rows and columns, formula cell included.
struct Span {
    int firstRow, lastRow, firstCol, lastCol;
};

QVector<Span> otherBlocks(const office::Worksheet &sheet, office::CellPos self, const QVector<Owned> &owned)
{
    QVector<Span> out;
    for (const office::Comment &cm : sheet.comments()) {
        if (cm.pos == self || (!cm.text.contains(label::column) && !cm.text.contains(label::group) &&
                                !cm.text.contains(label::entry)))
            continue;
        Span s{cm.pos.row, cm.pos.row, cm.pos.col, cm.pos.col};
        const auto o = std::find_if(owned.begin(), owned.end(), [&](const Owned &x) { return x.formula == cm.pos; });
        if (o != owned.end()) {
            if (o->hasRange()) {
                s.lastRow = std::max(s.lastRow, o->range.last.row);
                s.firstCol = std::min(s.firstCol, o->range.first.col);
                s.lastCol = std::max(s.lastCol, o->range.last.col);
            }
        } else {
            s.lastRow += rowsRemembered(formulaLines(cm.text));
        }
        out << s;
    }
    return out;
}

// Whole rows inserted at row p would cut a block that goes on across it.
bool cuts(const QVector<Span> &others, int p)
{
    for (const Span &s : others)
        if (s.firstRow < p && s.lastRow >= p)
            return true;
    return false;
}

bool inOthers(const QVector<Span> &others, int row)
{
    for (const Span &s : others)
        if (s.firstRow <= row && s.lastRow >= row)
            return true;
    return false;
}

// Nothing in the row: no value, formula or comment.
bool rowBlank(const office::Worksheet &sheet, int row, const QSet<int> &commentRows)
{
    return !commentRows.contains(row) && rowEmpty(sheet, row, 1, office::kMaxColumns);
}

// Where a block is laid out: r is the formula row, rows r+1..r+height.
struct Placement {
    office::CellPos cell;
    int firstCol = 0;         // the block's first column
    int lastCol = 0;          // its last written column
    int fillFrom = 0;         // the first column fill down may take
    int height = 0;           // rows, title included; 0 = no block
    QVector<int> fillColumns; // columns filled down beside
    int extentLast() const
    {
        int last = lastCol;
        for (int k : fillColumns)
            last = std::max(last, k);
        return last;
    }
};

// Columns of the formula row that extend over the block: filled cells from
// fillFrom on, up to the first column another block holds on these rows.
QVector<int> fillColumnsOf(const office::Worksheet &sheet, const Placement &p, const QVector<Span> &others,
                           int lastRow)
{
    const int r = p.cell.row;
    int limit = sheet.usedRange().last.col + 1;
    for (const Span &s : others)
        if (s.firstRow <= lastRow && s.lastRow >= r && s.firstCol >= p.fillFrom && s.firstCol - 1 < limit &&
            s.lastCol >= p.cell.col)
            limit = s.firstCol - 1;
    QVector<int> out;
    for (int k = p.fillFrom; k <= limit; ++k) {
        const office::Cell *cell = sheet.cell(r, k);
        if (cell && hasContent(*cell))
            out << k;
    }
    return out;
}

// Clears what the block's last run wrote and makes its rows as many as the
// new block needs. Whole rows are inserted below the block, or deleted
// where they hold nothing else, unless another block goes on across them:
// beside such a block the block takes or leaves only cells of its own
// columns. Anything in the way stops the run before a cell is written.
void makeRoom(Tzworkf1 &e, office::Worksheet &sheet, Placement &p)
{
    const int r = p.cell.row;
    const QVector<Owned> owned = ownedBlocks(sheet);
    const auto mine =
        std::find_if(owned.begin(), owned.end(), [&](const Owned &x) { return x.formula == p.cell && !x.name.isEmpty(); });
    const QVector<Span> others = otherBlocks(sheet, p.cell, owned);

    // The old extent.
    int a = 0, oldFirst = p.firstCol, oldLast = 0;
    if (mine != owned.end()) {
        checkUnchanged(sheet, *mine, r);
        if (mine->hasRange() && mine->range.last.row > r) {
            a = mine->range.last.row - r;
            oldFirst = mine->range.first.col;
            oldLast = mine->range.last.col;
        }
    } else if (const int remembered = rowsRemembered(e.Memo1); remembered > 0) {
        // A block of a paper laid out before blocks kept their extent: the
        // remembered rows in the columns the formula fills.
        a = remembered;
        oldLast = p.lastCol;
        for (int k : fillColumnsOf(sheet, p, others, r + a))
            oldLast = std::max(oldLast, k);
    }
    const int n = p.height;
    p.fillColumns = fillColumnsOf(sheet, p, others, r + std::max(a, n));
    if (a <= 0 && n <= 0)
        return;

    e.keepSheetShape(sheet);
    // The old block goes, with the formats it gave its cells.
    QVector<office::CellPos> cells;
    for (auto it = sheet.rows().lower_bound(r + 1); it != sheet.rows().end() && it->first <= r + a; ++it)
        for (auto c = it->second.cells.lower_bound(oldFirst); c != it->second.cells.end() && c->first <= oldLast; ++c)
            cells << office::CellPos{it->first, c->first};
    for (const office::CellPos &c : cells) {
        sheet.clearCell(c.row, c.col);
        const office::CellStyle st = sheet.style(c.row, c.col);
        if (st.numberFormat == kAmountFormat)
            sheet.setNumberFormat({c, c}, QStringLiteral("General"));
        if (st.bold && c.row == r + 1)
            sheet.setBold({c, c}, false);
    }

    if (n > a) {
        int k = n - a;
        // Beside a block that goes on below, the block grows into its own columns.
        int beside = 0;
        while (beside < k) {
            const int row = r + a + 1 + beside;
            bool shared = false;
            for (const Span &s : others)
                shared |= s.firstRow <= r + a && s.lastRow >= row;
            if (!shared)
                break;
            ++beside;
        }
        k -= beside;
        if (k > 0) {
            int at = r + a + 1 + beside;
            // Inside the block, so that ranges over it widen with it.
            if (beside == 0 && a >= 2 && !cuts(others, r + a))
                at = r + a;
            if (cuts(others, at))
                throw FetchError(QStringLiteral("取数结果有%1行，插入的行会穿过旁边的取数块").arg(n - 1));
            if (std::max(sheet.usedRange().last.row, r) + k > office::kMaxRows)
                throw FetchError(QStringLiteral("取数结果有%1行，工作表放不下").arg(n - 1));
            sheet.insertRows(at, k);
        }
    } else if (n < a) {
        // Rows left over: deleted where nothing else is in them, bottom up.
        QSet<int> commentRows;
        for (const office::Comment &c : sheet.comments())
            commentRows << c.pos.row;
        for (int row = r + a; row > r + n;) {
            if (inOthers(others, row) || !rowBlank(sheet, row, commentRows)) {
                --row;
                continue;
            }
            int top = row;
            while (top - 1 > r + n && !inOthers(others, top - 1) && rowBlank(sheet, top - 1, commentRows))
                --top;
            sheet.deleteRows(top, row - top + 1);
            row = top - 1;
        }
    }

    // What the new block covers must be free now: anything left there is
    // someone else's.
    QStringList taken;
    const int last = std::max(p.lastCol, p.extentLast());
    for (int row = r + 1; row <= r + n; ++row)
        if (!rowEmpty(sheet, row, p.firstCol, last))
            taken << rowCells(row, p.firstCol, last);
    if (!taken.isEmpty())
        throw FetchError(QStringLiteral("取数块要写入的%1已有别的内容。本次取数没有写入任何内容；"
                                        "请把这些内容移开后再取数")
                             .arg(listPlaces(taken)));
    if (n > 0)
        if (const QStringList merged = mergesIn(sheet, {{r + 1, p.firstCol}, {r + n, last}}); !merged.isEmpty())
            throw FetchError(QStringLiteral("取数块要写入的区域有合并单元格%1，写入的内容会被遮住。本次取数没有写入任何内容；"
                                            "请取消合并后再取数")
                                 .arg(listPlaces(merged)));
}

// Formulas and constants of the formula row extend over the new rows.
void fillDownBeside(office::Worksheet &sheet, const Placement &p)
{
    for (int k : p.fillColumns)
        for (int j = 0; j < p.height; ++j)
            sheet.fillDown(p.cell.row + j, k);
}

// Keeps the extent and the digest of every row for the next run, and
// counts what the block wrote.
void rememberBlock(Tzworkf1 &e, office::Worksheet &sheet, const Placement &p)
{
    const QVector<Owned> owned = ownedBlocks(sheet);
    const bool named = std::any_of(owned.begin(), owned.end(),
                                   [&](const Owned &o) { return o.formula == p.cell && !o.name.isEmpty(); });
    if (p.height <= 0 && !named && rowsRemembered(e.Memo1) == 0)
        return;  // nothing laid out, now or before
    rememberRows(e, sheet, p.cell, p.height);
    const int r = p.cell.row;
    const office::CellRange extent =
        p.height > 0 ? office::CellRange{{r + 1, p.firstCol}, {r + p.height, p.extentLast()}} : office::CellRange{};
    const int cells = rememberExtent(e, sheet, p.cell, extent);
    if (p.height <= 0)
        return;
    e.blockTally.cells += cells;
    e.blockTally.blocks += 1;
    e.blockTally.rows += p.height;
}

// Title row in bold over the block's own columns, the block's columns
// widened to fit (never narrowed) and shown as amounts.
void finish(office::Worksheet &sheet, int titleRow, bool bold, QVector<int> columns, int firstRow, int lastRow,
            int boldFrom, int boldTo)
{
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    if (bold)
        sheet.setBold({{titleRow, boldFrom}, {titleRow, std::max({boldTo, columns.last(), boldFrom})}}, true);
    for (int col : columns) {
        sheet.setNumberFormat({{firstRow, col}, {lastRow, col}}, kAmountFormat);
        sheet.widenToFit(col);
    }
}

void writeBlock(office::Worksheet &sheet, int firstRow, const Block &block, const QVector<int> &columnAt)
{
    for (int j = 0; j < block.size(); ++j)
        for (int k = 0; k < block[j].size(); ++k)
            if (columnAt[k] > 0 && !block[j][k].isEmpty())
                sheet.setValue(firstRow + j, columnAt[k], block[j][k]);
}

// The group value as a condition value is written: numbers bare, the rest quoted.
QString groupCondition(const QVariant &v, int zdlx)
{
    if (v.isNull())
        return QStringLiteral(" is null");
    if (query::isNumericType(zdlx) && v.typeId() == QMetaType::LongLong)
        return " =" + QString::number(v.toLongLong());
    if (query::isNumericType(zdlx) && v.typeId() == QMetaType::Double)
        return " =" + QString::number(v.toDouble(), 'g', 17);
    return " =" + query::quoted(v.toString());
}

} // namespace

void zlqs(Tzworkf1 &e, office::Worksheet &sheet, office::CellPos cell)
{
    const auto b = readBlockFormula(e, false);
    if (!b)
        return;
    const int r = cell.row, c = cell.col;
    QStringList wheres;
    e.zwhere(b->klx, b->knamec, wheres, b->conditionLast, b->conditionFirst);
    rewriteMonth(wheres, e.ctx.currentMonth());

    const int n = int(b->fields.size());
    const bool linked = b->table.compare("ztzflklink", Qt::CaseInsensitive) == 0 && n >= 2 &&
                        b->fields[n - 2].zdnamee.compare("zlinkb", Qt::CaseInsensitive) == 0 &&
                        b->fields[n - 1].zdnamee.compare("zlinks", Qt::CaseInsensitive) == 0;
    QVector<Source> links;
    const Block block = readBlock(e, *b, selectText(*b, wheres), true, QString(), linked ? &links : nullptr);
    const int records = int(block.size());
    const bool title = b->f.title;

    QVector<int> columnAt;
    for (const OutputColumn &oc : b->columns)
        columnAt << c - 1 + oc.number;
    Placement p;
    p.cell = cell;
    p.firstCol = p.fillFrom = c;
    p.lastCol = *std::max_element(columnAt.begin(), columnAt.end());
    p.height = records > 0 ? records + 1 : 0;
    makeRoom(e, sheet, p);
    if (records < 1) {
        // A rerun without records removes the previous block.
        rememberBlock(e, sheet, p);
        finish(sheet, r, title, {c}, r, r, c, c);
        return;
    }
    fillDownBeside(sheet, p);

    if (title)
        for (int k = 0; k < b->columns.size(); ++k) {
            const OutputColumn &oc = b->columns[k];
            QString heading;
            for (int i = oc.first; i < oc.first + oc.count; ++i)
                heading += b->fields[i].line;
            sheet.setText(r + 1, columnAt[k], heading);
        }
    writeBlock(sheet, r + 2, block, columnAt);
    for (int j = 0; j < links.size(); ++j) {
        if (links[j].file.isEmpty() || links[j].place.isEmpty())
            continue;
        const int col = columnAt.last();
        sheet.addHyperlink(r + 2 + j, col, links[j].file, links[j].place, kLinkText);
        if (col - 1 >= c)
            sheet.clearCell(r + 2 + j, col - 1);
    }
    finish(sheet, r + 1, title, columnAt, r + 1, r + 1 + records, c, p.extentLast());
    rememberBlock(e, sheet, p);
}

office::CellRange ownedExtent(const office::Worksheet &sheet, office::CellPos formula)
{
    const QVector<Owned> owned = ownedBlocks(sheet);
    const auto mine =
        std::find_if(owned.begin(), owned.end(), [&](const Owned &x) { return x.formula == formula && !x.name.isEmpty(); });
    if (mine == owned.end() || !mine->hasRange())
        return {};
    checkUnchanged(sheet, *mine, formula.row, true);
    return mine->range;
}

int rememberExtent(Tzworkf1 &e, office::Worksheet &sheet, office::CellPos formula, const office::CellRange &extent)
{
    office::Workbook &book = sheet.workbook();
    e.keepNames(book);
    QString name;
    QStringList used;
    for (const Owned &o : ownedBlocks(sheet)) {
        used << o.name;
        if (o.formula == formula)
            name = o.name;
        else if (o.formula.row == 0)
            book.removeDefinedName(o.name, sheet.index());  // its formula cell was deleted
    }
    if (extent.first.row <= 0) {
        if (!name.isEmpty())
            book.removeDefinedName(name, sheet.index());
        return 0;
    }
    for (int i = 1; name.isEmpty(); ++i)
        if (!used.contains(kBlockName + QString::number(i)))
            name = kBlockName + QString::number(i);
    const int c1 = extent.first.col, c2 = extent.last.col;
    QString digests;
    digests.reserve((extent.last.row - extent.first.row + 1) * 8);
    int cells = 0;
    for (int row = extent.first.row; row <= extent.last.row; ++row) {
        digests += QStringLiteral("%1").arg(rowDigest(sheet, row, c1, c2), 8, 16, QLatin1Char('0'));
        if (const auto it = sheet.rows().find(row); it != sheet.rows().end())
            for (auto c = it->second.cells.lower_bound(c1); c != it->second.cells.end() && c->first <= c2; ++c)
                cells += hasContent(c->second) ? 1 : 0;
    }
    const QString quoted = office::quoteSheetName(sheet.name());
    office::DefinedName d;
    d.name = name;
    d.localSheet = sheet.index();
    d.hidden = true;
    d.ref = quoted + "!" + absolute({formula, formula}) + "," + quoted + "!" + absolute(extent);
    d.comment = digests;
    book.setDefinedName(d);
    return cells;
}

QStringList mergesIn(const office::Worksheet &sheet, const office::CellRange &area, const office::CellRange &own)
{
    QStringList out;
    const bool hasOwn = own.first.row > 0;
    for (const office::CellRange &m : sheet.mergedRanges()) {
        const bool meets = m.first.row <= area.last.row && m.last.row >= area.first.row &&
                           m.first.col <= area.last.col && m.last.col >= area.first.col;
        if (meets && !(hasOwn && own.contains(m.first) && own.contains(m.last)))
            out << office::rangeName(m);
    }
    return out;
}

QString listPlaces(const QStringList &places)
{
    // At most a few: the auditor finds the rest beside them.
    const int shown = 6;
    QString s = places.mid(0, shown).join(QStringLiteral("、"));
    if (places.size() > shown)
        s += QStringLiteral("等%1处").arg(places.size());
    return s;
}

void zwherefzqs(Tzworkf1 &e, int klx, const QString &knamec, QStringList &lines, int last, int first)
{
    QStringList kept;
    for (int i = first; i <= last && i < e.Memo1.size(); ++i)
        if (cutFields(e.Memo1[i], 6)[3] != kGroupMark)
            kept << e.Memo1[i];
    const QStringList memo = e.Memo1;
    e.Memo1 = kept;
    try {
        e.zwhere(klx, knamec, lines, int(kept.size()) - 1, 0);
    } catch (...) {
        e.Memo1 = memo;
        throw;
    }
    e.Memo1 = memo;
}

void zfzqs(Tzworkf1 &e, office::Worksheet &sheet, office::CellPos cell)
{
    const auto b = readBlockFormula(e, true);
    if (!b)
        return;
    const int r = cell.row, c = cell.col;
    const QString month = e.ctx.currentMonth();
    QStringList wheres;
    e.zwhere(b->klx, b->knamec, wheres, b->conditionLast, b->conditionFirst);
    rewriteMonth(wheres, month);
    int groupLine = -1, groupType = -1, groupMarkAt = -1;
    QString groupField;
    for (int i = int(wheres.size()) - 1; i >= 0; --i) {
        const int at = int(wheres[i].indexOf(kGroupMark));
        if (at < 0)
            continue;
        QString name = wheres[i].left(at);
        name.remove('(');
        e.zcallklxknamekzdzdlxe(b->knamec, b->klx, groupType, groupField, name.trimmed());
        groupLine = i;
        groupMarkAt = at;
    }
    if (!wheres.isEmpty() && wheres.last() == " where ")
        wheres.removeLast();
    if (!b->sorted)
        e.message(QStringLiteral("没有排序条件，可能行对不齐"));
    if (groupField.isEmpty() || !query::isPlainName(groupField)) {
        e.message(QStringLiteral("没有分组条件"));
        return;
    }

    QStringList distinctWheres;
    zwherefzqs(e, b->klx, b->knamec, distinctWheres, b->conditionLast, b->conditionFirst);
    rewriteMonth(distinctWheres, month);
    const QString field = b->table + "." + groupField;
    QStringList distinct = {"select distinct " + field + " from " + b->table};
    distinct << distinctWheres << "order by  " + field;
    QVector<QVariant> values;
    {
        db::Statement q = db::jet::prepare(e.project(), distinct.join('\n'));
        while (q.next())
            values << q.value(0);
    }

    // Every value run is read first: the block is as high as the longest.
    QVector<Block> runs;
    int longest = 0;
    for (int g = 0; g < values.size(); ++g) {
        QStringList run = wheres;
        run[groupLine] = wheres[groupLine].left(groupMarkAt) + groupCondition(values[g], groupType);
        runs << readBlock(e, *b, selectText(*b, run), g == 0, QStringLiteral(" "), nullptr);
        longest = std::max(longest, int(runs.last().size()));
    }
    const int columns = int(b->columns.size()), groups = b->groupColumns;
    // Each run's first column: c for run 0, then C further, then G more a run.
    QVector<int> bases;
    int lastCol = c + 1;
    for (int g = 0, base = c; g < runs.size(); ++g) {
        if (g == 1)
            base += columns;
        else if (g > 1)
            base += groups;
        bases << base;
        if (runs[g].isEmpty())
            continue;
        lastCol = std::max(lastCol, g == 0 ? c + columns - groups + 1 : base + 1);
        for (const OutputColumn &oc : b->columns)
            if (g == 0 || oc.grouped)
                lastCol = std::max(lastCol, base + (g == 0 ? oc.number : oc.groupIndex));
    }
    Placement p;
    p.cell = cell;
    p.firstCol = p.fillFrom = c + 1;
    p.lastCol = lastCol;
    p.height = longest > 0 ? longest + 1 : 0;
    makeRoom(e, sheet, p);
    if (longest < 1) {
        rememberBlock(e, sheet, p);
        return;
    }
    fillDownBeside(sheet, p);

    QVector<int> written;
    for (int g = 0; g < runs.size(); ++g) {
        const int base = bases[g];
        const Block &run = runs[g];
        if (run.isEmpty())
            continue;
        const QString runLabel = valueText(values[g]) + QStringLiteral("-分组 ");
        QVector<int> columnAt;
        for (const OutputColumn &oc : b->columns)
            columnAt << (g == 0 ? base + oc.number : oc.grouped ? base + oc.groupIndex : 0);
        if (g == 0) {
            QString name;
            e.zcallzdnamec(b->knamec, b->klx, name, b->fields.first().zdnamee);
            sheet.setText(r + 1, c + 1, name);
            sheet.setText(r + 1, c + columns - groups + 1, runLabel);
        } else {
            sheet.setText(r + 1, base + 1, runLabel);
        }
        writeBlock(sheet, r + 2, run, columnAt);
        for (int col : columnAt)
            if (col > 0)
                written << col;
    }
    if (written.isEmpty())
        written << c + 1;
    finish(sheet, r + 1, true, written, r + 1, r + 1 + longest, c + 1, p.extentLast());
    rememberBlock(e, sheet, p);
}

void installColumnFetch(FetchHooks &hooks)
{
    hooks.zlqs = zlqs;
    hooks.zfzqs = zfzqs;
}

} // namespace ad::fetch
