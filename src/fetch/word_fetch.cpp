/*
 * Runs the fetch formulas kept in the comments of a Word document and puts their results into its
 * text. zdgqsword opens the paper and loads one comment after another into e.Memo1, the shared
 * state from which the steps here read the formula; runComment then chooses the work by the header
 * lines. A single value becomes the text the comment covers, while column queries and copied
 * workbook areas go through putTable as tables. Such tables carry kFetchTableTitle, by which the
 * next run finds and replaces them.
 */
#include "fetch/word_fetch.h"

#include "platform/db/jet_translator.h"
#include "platform/db/money.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/cell_ref.h"
#include "query/where_builder.h"

#include <QFileInfo>

namespace ad::fetch {

namespace {

// Stands as the operator of a condition line; columnQuery replaces it in the finished where line
// with a comparison to the current month.
const QString kMonthMarker = QStringLiteral("月份字段");

// Figures in Word: fixed point, two decimals, no separators.
QString figureText(double v)
{
    return QString::number(v, 'f', 2);
}

// The place where a comment's result goes: the start of its range.
office::TextRange placeOf(const office::Document &doc, int comment)
{
    // comment is a 0-based index, while messages count from 1. The range returned is empty, start
    // to start, so it marks a position and covers no text.
    const auto r = doc.commentRange(comment);
    if (!r)
        throw FetchError(QStringLiteral("第%1个批注不在正文中").arg(comment + 1));
    return office::TextRange::within(r->firstParagraph, r->start, r->start);
}

// column stays 0 for a field that no "第n列" line precedes; zlqsword refuses such a field.
struct ColumnField {
    int column = 0;
    QString line;  // as written, sign and comma included: the title
    QString sign;
    bool numeric = false;
};

// fields has the order of the select list, so result column k belongs to fields[k]. Anything added
// to the select must keep the two in step.
struct ColumnQuery {
    QString sql;
    QVector<ColumnField> fields;
    bool title = false;
};

// 已取行数： is matched as a prefix because its count follows on the same line, as in "已取行数：7"; the
// other two are whole lines.
bool isLabelLine(const QString &line)
{
    return line == label::sort || line == label::rowCount || line.startsWith(label::rowsTaken);
}

// Steps shared with the Excel column fetch: the statement of the formula in
// Memo1 and its fields by column. Unknown names are refused as in a
// single-cell run.
std::optional<ColumnQuery> columnQuery(Tzworkf1 &e)
{
    const QStringList &m = e.Memo1;
    ColumnQuery q;
    q.title = findLabel(m, label::withTitle) >= 0;
    const int sourceAt = findLabel(m, label::source);
    // value() gives an empty string when the label is the last line, where operator[] would be out
    // of range.
    const QString source = sourceAt >= 0 ? m.value(sourceAt + 1) : QString();
    QString knamec, klxText, table;
    e.zcallklxknamee(source, knamec, klxText, table);
    if (table.isEmpty())
        throw FetchError(QStringLiteral("数据来源“%1”不是已登记的数据库").arg(source));
    // The table name is pasted into the SQL text, so anything but a plain name of an existing
    // table stops the run before a statement is built.
    if (!query::isPlainName(table) || !e.project().tableExists(table))
        throw FetchError(QStringLiteral("数据来源“%1”的数据表%2不存在").arg(source, table));
    const int klx = klxText.toInt();
    if (klx == 5 && fetchHooks().zssphbinsertcol)
        fetchHooks().zssphbinsertcol(e);

    const int take = findLabel(m, label::take);
    const int cond = findLabel(m, label::condition);
    // A missing label is -1, so cond < take catches a missing condition label as well as one
    // standing above the take label.
    if (take < 0 || cond < take)
        throw FetchError(QStringLiteral("缺少“取数：------”或“条件：------”行"));
    QStringList select;
    int column = 0;
    for (int i = take + 1; i < cond; ++i) {
        const QString &line = m[i];
        if (line.contains(QStringLiteral("第")) && line.contains(QStringLiteral("列"))) {
            bool ok = false;
            // Takes the digits between 第 and 列: in "第12列" 列 is at index 3, so mid(1, 2) gives
            // "12". Text after 列, such as "(分组)", is ignored.
            column = line.mid(1, line.indexOf(QStringLiteral("列")) - 1).toInt(&ok);
            if (!ok)
                throw FetchError(QStringLiteral("第%1行：“%2”中的列号不是整数").arg(i + 1).arg(line));
            continue;
        }
        // cutFields always returns two entries, so p[1] exists even when the line has no comma.
        const QStringList p = cutFields(line, 2);
        int zdlx = -1;
        QString field;
        e.zcallklxknamekzdzdlx(knamec, klx, zdlx, field, p[1]);
        if (field.isEmpty() || !query::isPlainName(field))
            throw FetchError(QStringLiteral("第%1行：字段“%2”不在“%3”中").arg(i + 1).arg(p[1], source));
        select << table + "." + field;
        q.fields.append({column, line, p[0], zdlx == 2 || zdlx == 4});
    }
    // Without field lines there is nothing to select; zlqsword then returns false before it
    // touches the table already in the document.
    if (q.fields.isEmpty())
        return std::nullopt;

    // The conditions end at the next label, with or without "排序：------".
    int end = cond + 1;
    while (end < m.size() && !isLabelLine(m[end]))
        ++end;
    // This pass only checks that the field names are known, so that the message can name the line.
    // The clauses come from zwhere, which gets the same span, last line first.
    for (int i = cond + 1; i < end; ++i) {
        const QStringList p = cutFields(m[i], 6);
        if (p[2].isEmpty())
            continue;
        int zdlx = -1;
        QString field;
        e.zcallklxknamekzdzdlx(knamec, klx, zdlx, field, p[2]);
        if (field.isEmpty())
            throw FetchError(QStringLiteral("第%1行：条件字段“%2”不在“%3”中").arg(i + 1).arg(p[2], source));
    }
    QStringList wheres;
    e.zwhere(klx, knamec, wheres, end - 1, cond + 1);
    QString month = e.ctx.currentMonth();
    // The month becomes an SQL literal, in which a single quote has to be doubled.
    month.replace('\'', "''");
    for (QString &line : wheres)
        if (const int at = int(line.indexOf(kMonthMarker)); at >= 0)
            line = line.left(at) + " ='" + month + "'";

    QStringList sorts;
    // A sort name that gives no plain field is left out of the order, whereas an unknown take or
    // condition field stops the run.
    if (const int sortAt = findLabel(m, label::sort); sortAt >= 0)
        for (int i = sortAt + 1; i < m.size() && !isLabelLine(m[i]); ++i) {
            int zdlx = -1;
            QString field;
            e.zcallklxknamekzdzdlx(knamec, klx, zdlx, field, m[i]);
            if (!field.isEmpty() && query::isPlainName(field))
                sorts << table + "." + field;
        }
    QStringList statement = {"select " + select.join(", "), "from " + table};
    statement << wheres;
    if (!sorts.isEmpty())
        statement << " order by " + sorts.join(", ");
    db::jet::Translator translator(&e.project());
    q.sql = translator.translate(statement.join('\n')).statements.value(0);
    return q;
}

// The value of one column group of a record, as the cell shows it.
QString groupText(const QString &text, double number, bool numeric)
{
    // Text "A" with number 12.5 gives "A12.5", and with 0 just "A". Without text, 12.5 gives
    // "12.50"; a zero gives "0.00" if a numeric field took part, else an empty cell.
    if (!text.isEmpty())
        return number != 0 ? text + QString::number(number, 'g', 15) : text;
    if (number != 0 || numeric)
        return figureText(number);
    return {};
}

void fillTable(office::DocumentTable &t, const QVector<QStringList> &cells)
{
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c)
            if (!cells[r][c].isEmpty())
                t.setCellText(r, c, cells[r][c]);
}

// The look of each cell of the run's previous table at a place: what an
// auditor gave its figures.
QVector<QStringList> previousLooks(const office::Document &doc, const office::TextRange &at)
{
    if (const std::optional<int> i = zwordsettable(doc, at))
        return const_cast<office::Document &>(doc).table(*i).cellLooks();
    return {};
}

// The new table keeps the looks: cell by cell where it has the old one's
// shape, else each column its old first row's.
void keepLooks(office::DocumentTable &t, const QVector<QStringList> &looks)
{
    if (looks.isEmpty() || looks.first().isEmpty())
        return;
    // If a table of 3 rows by 2 columns is replaced by one of 4 by 3, each new row takes the two
    // looks of the old first row and the third column is left as created.
    const bool sameShape = looks.size() == t.rowCount() && looks.first().size() == t.columnCount();
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            const QStringList &from = sameShape ? looks[r] : looks.first();
            if (c < from.size())
                t.setCellLook(r, c, from[c]);
        }
}

// Puts a table of texts at a comment, replacing the run's previous one there.
void putTable(office::Document &doc, int comment, const QVector<QStringList> &cells, int columns)
{
    // The looks have to be read before the deletion below, since they exist only in the old table.
    const QVector<QStringList> looks = previousLooks(doc, placeOf(doc, comment));
    zwordtbldel(doc, placeOf(doc, comment));
    // The old table is already gone here, so empty cells amount to a plain removal.
    if (cells.isEmpty() || columns < 1)
        return;
    // the removed table's paragraphs no longer count: find the place again
    office::DocumentTable t = doc.addTableAt(placeOf(doc, comment), int(cells.size()), columns);
    // Without this title the next run would not recognise the table and would insert another
    // beside it.
    t.setTitle(kFetchTableTitle);
    fillTable(t, cells);
    keepLooks(t, looks);
}

} // namespace

// Gives the index of the table at the place only if it bears the run's title, so a table the
// auditor put there is neither deleted nor asked for its looks.
std::optional<int> zwordsettable(const office::Document &doc, const office::TextRange &at)
{
    const std::optional<int> i = doc.tableAt(at);
    if (!i)
        return std::nullopt;
    auto &d = const_cast<office::Document &>(doc);
    if (d.table(*i).title() != kFetchTableTitle)
        return std::nullopt;
    return i;
}

bool zwordtbldel(office::Document &doc, const office::TextRange &at)
{
    const std::optional<int> i = zwordsettable(doc, at);
    if (!i)
        return false;
    doc.deleteTable(*i);
    return true;
}

// Builds one table row per record and returns whether there was any. Fields under the same column
// number share a cell: signed numeric ones are summed, the others joined as text.
bool zlqsword(Tzworkf1 &e, office::Document &doc, int comment)
{
    const std::optional<ColumnQuery> q = columnQuery(e);
    if (!q)
        return false;
    // Column groups: a field whose column differs from the one before starts one.
    QVector<int> groupColumns;
    QStringList titles;
    for (int k = 0; k < q->fields.size(); ++k) {
        // Fields in columns 1, 1, 3 give the groups 1 and 3; the title of the first is its two
        // field lines joined.
        if (k == 0 || q->fields[k].column != q->fields[k - 1].column) {
            groupColumns << q->fields[k].column;
            titles << QString();
        }
        titles.last() += q->fields[k].line;
    }
    int columns = int(groupColumns.size());
    // The width is the highest column number, so with groups 1 and 3 the table has three columns
    // and the second stays empty. Numbers below 1 must be refused, as column - 1 indexes the row.
    for (int c : groupColumns) {
        if (c < 1)
            throw FetchError(QStringLiteral("取数字段前缺少“第1列”这样的列号行"));
        columns = qMax(columns, c);
    }

    QVector<QStringList> cells;
    // The first row is there even without titles, then blank, so more than one row means that
    // records were found.
    cells << QStringList(columns, QString());
    if (q->title)
        for (int g = 0; g < groupColumns.size(); ++g)
            cells[0][groupColumns[g] - 1] = titles[g];
    auto st = e.project().prepare(q->sql);
    while (st.next()) {
        QStringList row(columns, QString());
        QString text;
        db::FigureSum number;
        bool numeric = false;
        for (int k = 0; k < q->fields.size(); ++k) {
            const ColumnField &f = q->fields[k];
            const QVariant v = st.value(k);
            // A sign counts only for a numeric field: "+" 100 and "-" 30 in one column show
            // "70.00". A null counts as zero but still marks the cell numeric.
            if ((f.sign == "+" || f.sign == "-") && f.numeric) {
                const double x = v.isNull() ? 0.0 : v.toDouble();
                number.add(f.sign == "+" ? x : -x);
                numeric = true;
            } else if (!v.isNull()) {
                text += v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
            }
            // The cell is written at the last field of its group; the sums are then cleared so
            // that the next group starts from nothing.
            if (k + 1 == q->fields.size() || q->fields[k + 1].column != f.column) {
                row[f.column - 1] = groupText(text, number.value(), numeric);
                text.clear();
                number = db::FigureSum();
                numeric = false;
            }
        }
        cells << row;
    }
    // No records: the previous table goes, so that no stale figures stay.
    putTable(doc, comment, cells.size() > 1 ? cells : QVector<QStringList>{}, columns);
    return cells.size() > 1;
}

// Copies a named area of the source workbook as displayed text. The name is compared without
// regard to case and the first match decides. A missing book, name or sheet gives an empty result,
// on which runComment removes the old table.
QVector<QStringList> xlqswordformexecl(Tzworkf1 &e)
{
    const int at = findLabel(e.Memo1, label::region);
    const QString area = at >= 0 ? e.Memo1.value(at + 1) : QString();
    office::Workbook *book = e.areaSourceBook();
    if (!book)
        return {};
    for (const office::DefinedName &n : book->definedNames()) {
        if (n.name.toUpper() != area.toUpper())
            continue;
        const auto range = office::parseSheetRange(n.ref);
        office::Worksheet *sheet = range ? book->sheet(range->sheet) : nullptr;
        if (!sheet)
            return {};
        QVector<QStringList> cells;
        for (int r = range->range.first.row; r <= range->range.last.row; ++r) {
            QStringList row;
            for (int c = range->range.first.col; c <= range->range.last.col; ++c)
                row << sheet->displayText(r, c);
            cells << row;
        }
        return cells;
    }
    return {};
}

namespace {

// The headers are tested one by one, not as alternatives, so a comment holding two of them runs
// both and counts two formulas.
void runComment(Tzworkf1 &e, office::Document &doc, int q, WordRunReport &report)
{
    const QStringList &m = e.Memo1;
    if (m.contains(label::single)) {
        ++report.formulas;
        double number = 0;
        QString text;
        e.zdgqs(number, text);
        // A fetched zero is written as "0.00" because tookNumber tells it from a fetch that found
        // nothing, which leaves the covered text alone.
        if (!text.isEmpty() || number != 0 || e.tookNumber()) {
            // The comment covers the value, so a rerun replaces it.
            doc.setCoveredText(q, text.isEmpty() ? figureText(number) : text);
            ++report.values;
        }
    }
    if (m.contains(label::column)) {
        ++report.formulas;
        if (zlqsword(e, doc, q))
            ++report.tables;
    }
    if (m.contains(label::area)) {
        ++report.formulas;
        const QVector<QStringList> cells = xlqswordformexecl(e);
        int columns = 0;
        for (const QStringList &r : cells)
            columns = qMax(columns, int(r.size()));
        // An area that copies nothing pastes nothing; its old table goes.
        putTable(doc, q, cells, columns);
        if (!cells.isEmpty())
            ++report.tables;
    }
}

} // namespace

// Runs the comments in order and returns the counts. The document stays open and unsaved after
// success; saving is left to the caller.
WordRunReport zdgqsword(Tzworkf1 &e, const QString &book)
{
    office::Appword *word = e.word();
    if (!word)
        throw FetchError(QStringLiteral("没有打开文字处理程序"));
    const QString file = e.paperFile(e.ctx.zwork1_sjjdname, book, true);
    // Has to be determined before open() below, after which the paper is among the open documents
    // in either case. A paper that this run opened is closed again on failure.
    const bool wasOpen = [&] {
        for (int i = 1; i <= word->count(); ++i)
            if (QFileInfo(word->item(i)->path()) == QFileInfo(file))
                return true;
        return false;
    }();
    int pos = -1;
    try {
        pos = word->open(file);
    } catch (const office::OfficeError &err) {
        throw FetchError(QStringLiteral("打不开底稿%1：%2").arg(QFileInfo(file).fileName(), err.message()));
    }
    word->activate(pos);
    office::Document &doc = *word->item(pos);
    // Read before the first comment runs, so it describes the document as the run found it.
    const bool wasSaved = doc.isSaved();

    WordRunReport report;
    const int n = int(doc.comments().size());
    try {
        for (int q = 0; q < n; ++q) {
            // The comment list is fetched anew each round because earlier results have changed the
            // document, while the count stays the one taken at the start.
            e.Memo1 = formulaLines(doc.comments().value(q).text);
            try {
                runComment(e, doc, q, report);
            } catch (const FetchError &err) {
                // The three error types are turned into one FetchError with the comment's number
                // in front; the outer handler then does the undoing and passes it on.
                throw FetchError(QStringLiteral("第%1个批注：").arg(q + 1) + err.message());
            } catch (const db::DbError &err) {
                throw FetchError(QStringLiteral("第%1个批注：").arg(q + 1) + err.message());
            } catch (const office::OfficeError &err) {
                throw FetchError(QStringLiteral("第%1个批注：").arg(q + 1) + err.message());
            }
        }
    } catch (...) {
        // All or nothing: the paper goes back to what it was.
        if (!wasOpen)
            word->close(pos, office::Appword::SaveOption::DoNotSave);
        else if (wasSaved)
            doc.reload();
        throw;
    }
    return report;
}

void installWordFetch(FetchHooks &hooks)
{
    // The hook returns nothing, so the report is dropped and its callers learn of a failure only
    // through the exception.
    hooks.zdgqsword = [](Tzworkf1 &e, const QString &book) { zdgqsword(e, book); };
}

} // namespace ad::fetch
