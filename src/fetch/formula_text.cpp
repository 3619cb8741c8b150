/*
 * Translates between the text of a fetch formula and its structured form, in both directions.
 * Parsing splits the text into lines, picks one kind by priority, then lets a reader walk the
 * labelled sections, filling the formula and collecting errors and warnings instead of throwing.
 * The render functions build the same sections from structured parts, so label order and comma
 * order must agree between reader and writer. The last two functions serve display: an estimate of
 * the lines needed and the positions of labels in stored text.
 */
#include "fetch/formula_text.h"

namespace ad::fetch {

namespace {

struct Special {
    int kind;
    // UTF-8 bytes, which have to pass through QString::fromUtf8 before they are compared with a
    // line.
    const char *line;
};
// Kind priority: the first line a text holds decides.
const Special kSpecials[] = {{CurrentMonth, "取月份---"}, {Executor, "取执行人---"}, {Industry, "取会计制度---"},
                             {ProjectName, "取项目名称---"}, {AuditPeriod, "取审计年度---"},
                             {IndexNumber, "取索引号---"}, {RunDate, "取日期---"}};

bool sameLine(const QString &a, const QString &b)
{
    // Case is ignored but spaces are not: a label with a trailing blank is treated as ordinary
    // text.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool holds(const QStringList &lines, const QString &label)
{
    return findLabel(lines, label) >= 0;
}

// Lines that end a section. A new label has to be listed here, or items() would run through it and
// read it as data. The row memory is missing because it is matched by prefix, with its number on
// the same line.
const QStringList &allLabels()
{
    static const QStringList l = {label::single, label::column, label::group, label::area, label::entry,
                                  label::note, label::issue, label::statement, label::auditMark, label::source,
                                  label::take, label::condition, label::sort, label::remark, label::rowCount,
                                  label::phase, label::book, label::region, label::monthStatement,
                                  label::withTitle, label::withoutTitle};
    return l;
}

bool isLabel(const QString &line)
{
    for (const QString &l : allLabels())
        if (sameLine(line, l))
            return true;
    return false;
}

// Keeps references to the check and to the lines inside it, so the FormulaCheck must outlive the
// reader. Findings are appended as they are met and reading goes on, so one pass can report
// several problems.
class Reader {
public:
    explicit Reader(FormulaCheck &c) : m_c(c), m_lines(c.formula.lines) {}

    // Callers pass 0-based indexes while issues store 1-based lines. Passing -1 therefore gives 0,
    // which means the whole text.
    void error(int line, const QString &reason) { m_c.errors.append({line + 1, reason}); }
    void warning(int line, const QString &reason) { m_c.warnings.append({line + 1, reason}); }
    void errorWhole(const QString &reason) { m_c.errors.append({0, reason}); }

    // The line index of a required label, or -1 with an error.
    int require(const QString &l, int from = 0)
    {
        int at = findLabel(m_lines, l, from);
        if (at < 0)
            errorWhole(QStringLiteral("缺少“%1”行").arg(l));
        return at;
    }

    // The section's item lines after label at, up to the next label line
    // (or the row memory, which ends a text that lacks the closing labels).
    QVector<int> items(int at)
    {
        // The label index must be checked first: with -1 the walk would begin at the top of the
        // text.
        QVector<int> out;
        for (int i = at + 1; i < m_lines.size() && !isLabel(m_lines[i]) && !m_lines[i].startsWith(label::rowsTaken);
             ++i)
            out << i;
        return out;
    }

    void readSource(FetchFormula &f)
    {
        const int at = require(label::source);
        if (at < 0)
            return;
        if (at + 1 >= m_lines.size() || m_lines[at + 1].trimmed().isEmpty() || isLabel(m_lines[at + 1])) {
            error(at, QStringLiteral("“选取数据库：---”下面没有数据来源"));
            return;
        }
        // Stored untrimmed, and kept even if the dot check below reports an error.
        f.source = m_lines[at + 1];
        const int dot = f.source.indexOf('.');
        // The first dot needs text on both sides: "a.b" passes, while "ab", ".b" and "a." are
        // errors.
        if (dot <= 0 || dot == f.source.size() - 1)
            error(at + 1, QStringLiteral("数据来源“%1”应写成“类名.库名”").arg(f.source));
    }

    // With toEnd every line after the label counts as a condition, which suits the single-cell
    // form, where nothing follows the conditions. Column and group texts continue with sort and
    // row count labels, so there the section ends at the next label.
    void readConditions(FetchFormula &f, int at, bool toEnd)
    {
        if (at < 0)
            return;
        f.firstCondition = at + 1;
        const int end = toEnd ? int(m_lines.size()) : -1;
        QVector<int> rows;
        if (toEnd)
            for (int i = at + 1; i < end; ++i)
                rows << i;
        else
            rows = items(at);
        for (int i : rows) {
            const QString &line = m_lines[i];
            if (line.trimmed().isEmpty()) {
                warning(i, QStringLiteral("空的条件行，不起作用"));
                // Blank rows are dropped, so a position in f.conditions can differ from the row's
                // place in the text; the line member keeps the real index.
                continue;
            }
            // Surplus commas stay in the sixth field. "and,0,f,=,a,b,0" gives the value "a" and
            // the closing bracket "b,0", which passes the comma count but draws the bracket
            // warning below.
            const QStringList p = cutFields(line, 6);
            ConditionLine c{p[0], p[1], p[2], p[3], p[4], p[5], i};
            if (line.count(',') < 5)
                error(i, QStringLiteral("条件行应有6项：and/or,括弧,字段名,条件,值,括弧"));
            else if (c.andor.compare("and", Qt::CaseInsensitive) != 0 && c.andor.compare("or", Qt::CaseInsensitive) != 0)
                error(i, QStringLiteral("条件行的第1项应为and或or，现为“%1”").arg(c.andor));
            else if (c.field.isEmpty())
                error(i, QStringLiteral("条件行没有字段名"));
            else if (c.op.isEmpty())
                error(i, QStringLiteral("条件行没有条件"));
            else {
                for (const QString &b : {c.kh1, c.kh2})
                    if (!b.isEmpty() && b != "0" && b != "1")
                        warning(i, QStringLiteral("括弧“%1”不是0或1，按无括弧处理（值或字段名中有逗号？）").arg(b));
            }
            // Rows that failed a check are stored too, so a formula with errors may hold
            // incomplete conditions.
            f.conditions << c;
        }
    }

    void readSingle(FetchFormula &f)
    {
        readSource(f);
        const int take = require(label::take);
        const int cond = require(label::condition);
        if (take < 0 || cond < 0)
            return;
        if (cond < take) {
            error(cond, QStringLiteral("“条件：------”应在“取数：------”之后"));
            return;
        }
        // Unlike a blank condition, a blank row here is an error, since it lacks the three commas
        // of "+,n,n,field". Rejected rows are not stored; rows with mere warnings are.
        for (int i = take + 1; i < cond; ++i) {
            const QString &line = m_lines[i];
            const QStringList p = cutFields(line, 4);
            TakeLine t{p[0], p[1], p[2], p[3], i};
            if (line.count(',') < 3 || t.field.isEmpty()) {
                error(i, QStringLiteral("取数行没有字段名"));
                continue;
            }
            if (t.sign != "+" && t.sign != "-")
                warning(i, QStringLiteral("符号“%1”不是+或-，取该字段的文字").arg(t.sign));
            for (const QString &flag : {t.absolute, t.sum})
                if (!flag.isEmpty() && flag != "y" && flag != "n")
                    warning(i, QStringLiteral("标志“%1”不是y或n，按n处理").arg(flag));
            f.takes << t;
        }
        // Reported only when no error exists yet, so that a section whose rows were all rejected
        // does not get a second message for the same cause.
        if (f.takes.isEmpty() && m_c.errors.isEmpty())
            error(take, QStringLiteral("没有取数行"));
        readConditions(f, cond, true);
    }

    // Builds one flat list in which a header entry is followed by its field entries. The header's
    // number is carried along and copied to the fields below it, so the order of the rows decides
    // which column a field belongs to.
    void readColumns(FetchFormula &f, bool grouped)
    {
        readSource(f);
        const int take = require(label::take);
        const int cond = require(label::condition);
        // Without the sort label the conditions still end at the next label.
        const int sort = findLabel(m_lines, label::sort);
        if (take >= 0) {
            int number = 0;
            for (int i : items(take)) {
                const QString &line = m_lines[i];
                // The comma test separates a header from a field row that happens to begin with
                // the same character.
                if (line.startsWith(QStringLiteral("第")) && !line.contains(',')) {
                    ColumnLine c;
                    c.header = line;
                    c.grouped = line.contains(QStringLiteral("分组"));
                    c.line = i;
                    const int end = int(line.indexOf(QStringLiteral("列")));
                    bool ok = false;
                    // In "第12列" the closing character is at index 3, so two characters from index
                    // 1 give 12. In "第列" it is at index 1, so the number stays 0 and an error
                    // follows.
                    number = end > 1 ? line.mid(1, end - 1).trimmed().toInt(&ok) : 0;
                    if (!ok || number < 1)
                        error(i, QStringLiteral("“%1”应写成“第n列”，n为正整数").arg(line));
                    c.number = number;
                    f.columns << c;
                    continue;
                }
                const QStringList p = cutFields(line, 2);
                if (!line.contains(',') || p[1].isEmpty()) {
                    error(i, QStringLiteral("取数行没有字段名"));
                    continue;
                }
                // The field is still stored, with number 0, because no header has set one.
                if (f.columns.isEmpty())
                    error(i, QStringLiteral("取数行前没有“第n列”行"));
                ColumnLine c;
                c.sign = p[0];
                c.field = p[1];
                c.number = number;
                c.line = i;
                f.columns << c;
            }
        }
        readConditions(f, cond, false);
        if (grouped) {
            bool groupField = false;
            for (const ConditionLine &c : f.conditions)
                groupField |= c.op == QStringLiteral("分组字段");
            // Without the condition label an error already exists, and there would be no line to
            // attach this warning to.
            if (!groupField && cond >= 0)
                warning(cond, QStringLiteral("没有“分组字段”条件"));
        }
        if (sort >= 0)
            for (int i : items(sort))
                f.sortFields << m_lines[i];
        // The whole text is searched, not one section, and if several such lines exist the last
        // one decides.
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(label::rowsTaken)) {
                bool ok = false;
                const int n = m_lines[i].mid(label::rowsTaken.size()).trimmed().toInt(&ok);
                if (!ok)
                    warning(i, QStringLiteral("已取行数不是整数，按0处理"));
                f.rowsTaken = ok ? n : 0;
            }
        f.title = holds(m_lines, label::withTitle);
    }

    void readArea(FetchFormula &f)
    {
        // On failure the output keeps its former value, so the three area fields can remain empty
        // beside an error.
        auto valueAfter = [&](const QString &l, QString &out) {
            const int at = require(l);
            if (at < 0)
                return;
            if (at + 1 >= m_lines.size() || m_lines[at + 1].trimmed().isEmpty() || isLabel(m_lines[at + 1]))
                error(at, QStringLiteral("“%1”下面没有内容").arg(l));
            else
                out = m_lines[at + 1];
        };
        valueAfter(label::phase, f.areaPhase);
        valueAfter(label::book, f.areaBook);
        valueAfter(label::region, f.areaName);
        const int month = findLabel(m_lines, label::monthStatement);
        if (month < 0)
            return;
        // The month part is optional, but once its label is present a value is expected. A missing
        // or unreadable one becomes 0 with monthPositionReadable false, which tells it apart from
        // a written 0.
        const QString v = month + 1 < m_lines.size() ? m_lines[month + 1].trimmed() : QString();
        bool ok = false;
        const int n = v.toInt(&ok);
        f.monthPosition = ok ? n : 0;
        f.monthPositionReadable = ok;
        if (!ok)
            warning(month + 1, QStringLiteral("月份位置“%1”不是整数，取不到月份报表").arg(v));
        else if (n == 0)
            warning(month + 1, QStringLiteral("月份位置0不对应任何月份"));
        if (sameLine(f.areaBook, label::ownBook))
            warning(month, QStringLiteral("“审计项自动替换”时不用月份报表"));
    }

    // Validates without storing anything in the formula. Accepted is a row such as "行,12,列,3":
    // exactly four parts, with integers in the second and fourth.
    void readLocation(int kind)
    {
        const int at = require(kind == ReportNote ? label::note : label::issue);
        if (at < 0)
            return;
        const QString next = at + 1 < m_lines.size() ? m_lines[at + 1] : QString();
        const QStringList p = next.split(',');
        bool r = false, c = false;
        if (p.size() == 4 && p[0] == QStringLiteral("行") && p[2] == QStringLiteral("列")) {
            p[1].toInt(&r);
            p[3].toInt(&c);
        }
        if (!r || !c)
            error(at + 1, QStringLiteral("位置行应写成“行,行数,列,列数”"));
    }

private:
    FormulaCheck &m_c;
    const QStringList &m_lines;
};

} // namespace

QString FormulaIssue::text() const
{
    return line > 0 ? QStringLiteral("第%1行：%2").arg(line).arg(reason) : reason;
}

QString specialLine(int kind)
{
    for (const Special &s : kSpecials)
        if (s.kind == kind)
            return QString::fromUtf8(s.line);
    return {};
}

QStringList formulaLines(const QString &text)
{
    QString t = text;
    // Pairs must be replaced before lone carriage returns; otherwise each CRLF would become two
    // breaks and add an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace('\r', '\n');
    QStringList lines = t.split('\n');
    // Drops the empty piece after a final break, so "a\r\nb\r\n" gives two lines and output of
    // joinLines reads back unchanged. Just one is removed; further blank lines at the end remain.
    // Empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int findLabel(const QStringList &lines, const QString &label, int from)
{
    // A negative start is treated as 0, and the match is against the whole line, not a part of it.
    for (int i = qMax(0, from); i < lines.size(); ++i)
        if (sameLine(lines[i], label))
            return i;
    return -1;
}

int formulaKind(const QStringList &lines)
{
    // Special lines are tested first because renderSpecial also writes the single-cell label; in
    // the other order such texts would be taken for plain single cells.
    for (const Special &s : kSpecials)
        if (holds(lines, QString::fromUtf8(s.line)))
            return s.kind;
    // Order is priority here: a text with both the area and the single-cell label is a PaperArea.
    const QPair<QString, int> headers[] = {{label::statement, StatementColumn}, {label::issue, AuditIssue},
                                           {label::note, ReportNote},           {label::entry, AdjustingEntry},
                                           {label::area, PaperArea},            {label::group, GroupFetch},
                                           {label::column, ColumnFetch},        {label::single, SingleCell}};
    for (const auto &h : headers)
        if (holds(lines, h.first))
            return h.second;
    return NoFormula;
}

int formulaKind(const QString &text)
{
    return formulaKind(formulaLines(text));
}

// Returns exactly count fields for a count of 1 or more, so callers may index them without a size
// check. "and,0" cut into 4 gives "and", "0" and two empty strings; "a,b,c" cut into 2 gives "a"
// and "b,c".
QStringList cutFields(const QString &line, int count)
{
    QStringList out;
    QString rest = line;
    for (int i = 0; i < count - 1; ++i) {
        const int comma = rest.indexOf(',');
        if (comma < 0) {
            out << rest;
            rest.clear();
            // Continues the outer counter, so the padding stops at the requested number of fields.
            for (++i; i < count; ++i)
                out << QString();
            return out;
        }
        out << rest.left(comma);
        rest = rest.mid(comma + 1);
    }
    out << rest;
    return out;
}

FormulaCheck parseFormula(const QString &text)
{
    FormulaCheck c;
    // Checked before splitting, so oversized text is refused without building a line list from it.
    if (text.size() > kMaxFormulaChars) {
        c.errors.append({0, QStringLiteral("公式文本过长（%1个字符，最多%2个）").arg(text.size()).arg(kMaxFormulaChars)});
        return c;
    }
    FetchFormula &f = c.formula;
    f.lines = formulaLines(text);
    if (f.lines.size() > kMaxFormulaLines) {
        c.errors.append({0, QStringLiteral("公式文本过长（%1行，最多%2行）").arg(f.lines.size()).arg(kMaxFormulaLines)});
        f.lines.clear();
        return c;
    }
    f.kind = formulaKind(f.lines);
    f.hasSingle = holds(f.lines, label::single);
    f.hasArea = holds(f.lines, label::area);
    f.hasColumn = holds(f.lines, label::column);
    f.hasGroup = holds(f.lines, label::group);
    if (f.kind == NoFormula)
        return c;
    Reader r(c);
    const int evaluated = int(f.hasSingle) + int(f.hasArea) + int(f.hasColumn) + int(f.hasGroup);
    if (evaluated > 1)
        r.warning(-1, QStringLiteral("公式含有多个取数标题，每一种都会执行"));
    // The kind test keeps out special texts, which carry the single-cell label but no source, take
    // or condition sections and would otherwise collect errors for missing labels.
    if (f.hasSingle && f.kind == SingleCell)
        r.readSingle(f);
    if (f.hasArea)
        r.readArea(f);
    if (f.hasColumn)
        r.readColumns(f, false);
    if (f.hasGroup)
        r.readColumns(f, true);
    if (f.kind == ReportNote || f.kind == AuditIssue)
        r.readLocation(f.kind);
    // The dispatcher writes an audit mark's four lines itself.
    return c;
}

// ---- writing

QString joinLines(const QStringList &lines)
{
    QString out;
    // Every line ends with CRLF, the last one included.
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

namespace {

QString conditionText(const ConditionLine &c)
{
    // The order must match the positions readConditions takes from cutFields.
    return QStringList{c.andor, c.kh1, c.field, c.op, c.value, c.kh2}.join(',');
}

// Grouped headers are rebuilt and numbered from 1, so headers numbered 2 and 5 come out as 1 and
// 2, the group mark following each entry's flag. Ungrouped headers are written as they stand.
QStringList columnLines(const QVector<ColumnLine> &columns, bool grouped)
{
    QStringList out;
    int n = 0;
    for (const ColumnLine &c : columns) {
        // An entry with neither header nor field also counts as a header: it takes a number when
        // grouped and gives an empty line otherwise.
        if (!c.header.isEmpty() || c.field.isEmpty()) {
            ++n;
            out << (grouped ? QStringLiteral("第%1列%2").arg(n).arg(c.grouped ? QStringLiteral("(分组)") : QString())
                            : c.header);
        } else {
            out << c.sign + "," + c.field;
        }
    }
    return out;
}

} // namespace

QString renderSingleCell(const QString &source, const QVector<TakeLine> &takes,
                         const QVector<ConditionLine> &conditions)
{
    QStringList l = {label::single, label::source, source, label::take};
    for (const TakeLine &t : takes)
        l << QStringList{t.sign, t.absolute, t.sum, t.field}.join(',');
    l << label::condition;
    for (const ConditionLine &c : conditions)
        l << conditionText(c);
    return joinLines(l);
}

static QString renderColumns(const QString &header, const QStringList &titleLine, const QString &source,
                             const QVector<ColumnLine> &columns, bool grouped,
                             const QVector<ConditionLine> &conditions, const QStringList &sortFields)
{
    QStringList l = QStringList{header} + titleLine;
    l << label::source << source << label::take << columnLines(columns, grouped) << label::condition;
    for (const ConditionLine &c : conditions)
        l << conditionText(c);
    // The closing labels are written even when there are no sort fields; the sort label is what
    // ends the conditions on reading.
    l << label::sort << sortFields << label::rowCount;
    return joinLines(l);
}

QString renderColumn(bool title, const QString &source, const QVector<ColumnLine> &columns,
                     const QVector<ConditionLine> &conditions, const QStringList &sortFields)
{
    return renderColumns(label::column, {title ? label::withTitle : label::withoutTitle}, source, columns, false,
                         conditions, sortFields);
}

QString renderGroup(const QString &source, const QVector<ColumnLine> &columns,
                    const QVector<ConditionLine> &conditions, const QStringList &sortFields)
{
    return renderColumns(label::group, {}, source, columns, true, conditions, sortFields);
}

QString renderPaperArea(const QString &phase, const QString &book, const QString &area,
                        std::optional<int> monthPosition)
{
    QStringList l = {label::area, label::phase, phase, label::book, book, label::region, area};
    // The test is for presence, so a given position of 0 is written as "0".
    if (monthPosition)
        l << label::monthStatement << QString::number(*monthPosition);
    return joinLines(l);
}

QString renderSpecial(int kind)
{
    return joinLines({label::single, specialLine(kind)});
}

QString renderLocation(int kind, int rows, int columns)
{
    return joinLines({kind == ReportNote ? label::note : label::issue,
                      QStringLiteral("行,%1,列,%2").arg(rows).arg(columns)});
}

int lineEstimate(const FetchFormula &f)
{
    const QStringList &l = f.lines;
    // Counts the rows between a label and the next one, or 0 if the label is missing.
    auto sectionSize = [&](const QString &lab) {
        int at = findLabel(l, lab);
        if (at < 0)
            return 0;
        int n = 0;
        for (int i = at + 1; i < l.size() && !isLabel(l[i]); ++i)
            ++n;
        return n;
    };
    switch (f.kind) {
    case SingleCell:
        // Conditions weigh double: two take rows and three conditions give 2 + 2 * 3 = 8.
        return sectionSize(label::take) + 2 * sectionSize(label::condition);
    case ColumnFetch:
    case GroupFetch:
        // Once a row count is remembered, the full length of the text is used instead of the
        // section sum.
        if (f.rowsTaken)
            return int(l.size());
        return sectionSize(label::take) + 2 * sectionSize(label::condition) + sectionSize(label::sort);
    case PaperArea:
        return f.monthPosition ? 10 : 8;
    case ReportNote:
    case AuditIssue:
        return 2;
    case StatementColumn:
        return sectionSize(label::take) + sectionSize(label::remark) + 2 * sectionSize(label::condition);
    case AdjustingEntry:
        return int(l.size());
    case NoFormula:
        // formulaKind does not test for the audit mark label, so a text whose sole label is that
        // one arrives here as NoFormula.
        return holds(l, label::auditMark) ? 6 : int(l.size());
    default:
        return 3;  // 10 to 16
    }
}

// Each label contributes its first occurrence at most, matched with exact case and anywhere in the
// text, unlike findLabel. The spans follow the order of the label list, not of the text, so a
// caller needing ascending positions has to sort them.
QVector<LabelSpan> labelSpans(const QString &storedText)
{
    static const QStringList labels = {
        label::take, label::remark, label::sort, label::rowCount, label::condition, label::source, label::phase,
        label::book, label::region, QStringLiteral("调整分录取数：------"), QStringLiteral("调整分录备注：------"),
        QStringLiteral("重分类取数：------"), QStringLiteral("重分类备注：------"),
        QStringLiteral("重分类有效：------"), QStringLiteral("调整分录有效：------"),
        QStringLiteral("科目属性：借------"), QStringLiteral("科目属性：贷------")};
    QVector<LabelSpan> out;
    for (const QString &l : labels) {
        const int at = int(storedText.indexOf(l));
        if (at >= 0)
            out.append({at, l == label::rowCount ? 11 : 9});
    }
    return out;
}

} // namespace ad::fetch
