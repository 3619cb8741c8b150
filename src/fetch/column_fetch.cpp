#include "fetch/column_fetch.h"

#include "platform/db/jet_translator.h"
#include "query/where_builder.h"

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
            double number = 0;
            for (int i = c.first; i < c.first + c.count; ++i) {
                const Field &f = b.fields[i];
                if ((f.sign == "+" || f.sign == "-") && adds(f.zdlx)) {
                    const double x = q.isNull(i) ? 0.0 : q.real(i);
                    number += f.sign == "+" ? x : -x;
                } else {
                    text += valueText(q.value(i));
                }
            }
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

// Removes the previous block below row r and makes room for the new one.
void replaceRows(Tzworkf1 &e, office::Worksheet &sheet, int r, int oldRows, int newRows)
{
    if (oldRows <= 0 && newRows <= 0)
        return;
    const int lastRow = std::max(sheet.usedRange().last.row, r);
    if (lastRow - oldRows + newRows > office::kMaxRows)
        throw FetchError(QStringLiteral("取数结果有%1行，工作表放不下").arg(newRows - 1));
    e.keepSheetShape(sheet);
    if (oldRows > 0)
        sheet.deleteRows(r + 1, oldRows);
    if (newRows > 0)
        sheet.insertRows(r + 1, newRows);
}

// Formulas and constants of the formula row extend over the new rows.
void fillDownBeside(office::Worksheet &sheet, int r, int fromCol, int rows)
{
    const int lastCol = sheet.usedRange().last.col + 1;
    for (int k = fromCol; k <= lastCol; ++k) {
        const office::Cell *cell = sheet.cell(r, k);
        if (!cell || (cell->formula.isEmpty() && cell->value.isEmpty()))
            continue;
        for (int j = 0; j < rows; ++j)
            sheet.fillDown(r + j, k);
    }
}

// Title row in bold, the block's columns fitted and shown as amounts.
void finish(office::Worksheet &sheet, int titleRow, bool bold, QVector<int> columns, int firstRow, int lastRow)
{
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    if (bold)
        sheet.setBold({{titleRow, 1}, {titleRow, std::max(sheet.usedRange().last.col, columns.last())}}, true);
    for (int col : columns) {
        sheet.setNumberFormat({{firstRow, col}, {lastRow, col}}, kAmountFormat);
        sheet.autofitColumn(col);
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
    const int previous = rowsRemembered(e.Memo1);
    const bool title = b->f.title;

    if (records < 1) {
        // A rerun without records removes the previous block.
        if (previous > 0) {
            replaceRows(e, sheet, r, previous, 0);
            rememberRows(e, sheet, cell, 0);
        }
        finish(sheet, r, title, {c}, r, r);
        return;
    }
    replaceRows(e, sheet, r, previous, records + 1);
    fillDownBeside(sheet, r, c, records + 1);
    rememberRows(e, sheet, cell, records + 1);

    QVector<int> columnAt;
    for (const OutputColumn &oc : b->columns) {
        const int col = c - 1 + oc.number;
        columnAt << col;
        if (!title)
            continue;
        QString heading;
        for (int i = oc.first; i < oc.first + oc.count; ++i)
            heading += b->fields[i].line;
        sheet.setText(r + 1, col, heading);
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
    finish(sheet, r + 1, title, columnAt, r + 1, r + 1 + records);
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
    const int previous = rowsRemembered(e.Memo1);
    if (longest < 1) {
        if (previous > 0) {
            replaceRows(e, sheet, r, previous, 0);
            rememberRows(e, sheet, cell, 0);
        }
        return;
    }
    replaceRows(e, sheet, r, previous, longest + 1);
    fillDownBeside(sheet, r, c + 1, longest + 1);
    rememberRows(e, sheet, cell, longest + 1);

    const int columns = int(b->columns.size()), groups = b->groupColumns;
    QVector<int> written;
    int base = c;
    for (int g = 0; g < runs.size(); ++g) {
        if (g == 1)
            base += columns;
        else if (g > 1)
            base += groups;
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
    finish(sheet, r + 1, true, written, r + 1, r + 1 + longest);
}

void installColumnFetch(FetchHooks &hooks)
{
    hooks.zlqs = zlqs;
    hooks.zfzqs = zfzqs;
}

} // namespace ad::fetch
