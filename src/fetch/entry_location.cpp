/*
 * Writes adjusting entries, note and issue locations and audit marks into the active paper. The
 * installed hook sends an entry to writeEntry, which checks the room below the cell, runs the
 * editor, lays out the table and then hands the entry's text to writeAtPlace. That text is also
 * input for a later run: its labelled sections and row count tell entryRoom which rows an old
 * table took when the sheet has no extent recorded for it. The text, the table layout and the
 * check of the old table must therefore agree on the row count. Locations go through
 * writeLocation, which records the selection in a project table; the audit mark has its own
 * function, outside the hook.
 */
#include "fetch/entry_location.h"

#include "fetch/column_fetch.h"

#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/paper_window.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>

namespace ad::fetch {

namespace {

// These labels are both written by zstringcommtzfls and searched for by section and
// previousEntryRows, so changing one makes the entries already stored in papers unreadable here.
const QString kAdjustingLines = QStringLiteral("调整分录取数：------");
const QString kAdjustingRemark = QStringLiteral("调整分录备注：------");
const QString kAdjustingValid = QStringLiteral("调整分录有效：------");
const QString kReclassLines = QStringLiteral("重分类取数：------");
const QString kReclassRemark = QStringLiteral("重分类备注：------");
const QString kReclassValid = QStringLiteral("重分类有效：------");

// Amounts as plain decimal text: no exponent, no trailing zeros.
QString amountText(double v)
{
    // 1200.50 becomes "1200.5" and 100.00 becomes "100": the loop stops once the point is gone, so
    // zeros of the whole part stay. -0.001 is rounded to "-0.00", cut to "-0" and returned as "0".
    QString s = QString::number(v, 'f', 2);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
        s.chop(1);
    return s == "-0" ? QStringLiteral("0") : s;
}

QString lineText(const EntryLine &l)
{
    // Five fields in fixed order; oldTableIntact cuts them again and compares the first two with
    // the sheet. bh is not part of the text.
    return QStringList{l.kmbh, l.kmmc, l.dbt, amountText(l.jf), amountText(l.df)}.join(',');
}

// The lines of a section up to the label that ends it.
QStringList section(const QStringList &text, const QString &from, const QString &to)
{
    // The end label is searched only after the start label. A missing label gives an empty list,
    // the same as a section without lines.
    const int a = findLabel(text, from);
    const int b = findLabel(text, to, a + 1);
    if (a < 0 || b < a)
        return {};
    return text.mid(a + 1, b - a - 1);
}

// Whether rows cell.row+1 … still hold the old entry's lines where its
// table put them.
bool oldTableIntact(const office::Worksheet &sheet, office::CellPos cell, const QStringList &oldText, int rows)
{
    const QStringList adjusting = section(oldText, kAdjustingLines, kAdjustingRemark);
    const QStringList reclass = section(oldText, kReclassLines, kReclassRemark);
    // The extra row is the one between the two parts. If the sections do not add up to the
    // recorded count, the text cannot describe the table.
    if (int(adjusting.size() + reclass.size()) + 1 != rows)
        return false;
    auto holds = [&](int row, const QString &line) {
        const QStringList f = cutFields(line, 5);
        // Only the account number and name are compared, so an amount changed by hand in the paper
        // does not make the old table count as changed.
        return sheet.value(row, cell.col).toString() == f[0] && sheet.value(row, cell.col + 1).toString() == f[1];
    };
    for (int i = 0; i < adjusting.size(); ++i)
        if (!holds(cell.row + 1 + i, adjusting[i]))
            return false;
    // With two adjusting lines below row 10, those stand in rows 11 and 12, row 13 separates the
    // parts and reclassification starts in row 14, as zinsertexecltzflk lays it out.
    const int first = cell.row + int(adjusting.size()) + 2;
    for (int i = 0; i < reclass.size(); ++i)
        if (!holds(first + i, reclass[i]))
            return false;
    return true;
}

const QStringList kHeader = {QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("借方"),
                             QStringLiteral("贷方"),     QStringLiteral("备注"),     QStringLiteral("编号")};

void writeLines(office::Worksheet &sheet, int row, int col, const QVector<EntryLine> &lines)
{
    // Fills the first four columns of the table; the remark and number columns are left to
    // remarkCells. dbt is not shown in the paper.
    for (int i = 0; i < lines.size(); ++i) {
        sheet.setText(row + i, col, lines[i].kmbh);
        sheet.setText(row + i, col + 1, lines[i].kmmc);
        sheet.setNumber(row + i, col + 2, lines[i].jf);
        sheet.setNumber(row + i, col + 3, lines[i].df);
    }
}

// The merged remark and number cells beside one part of the entry.
void remarkCells(office::Worksheet &sheet, int firstRow, int lastRow, int col, const QStringList &remark,
                 const QString &number)
{
    const office::CellRange text{{firstRow, col}, {lastRow, col}};
    const office::CellRange bh{{firstRow, col + 1}, {lastRow, col + 1}};
    sheet.setAlignment(text, QStringLiteral(""), QStringLiteral("bottom"));
    sheet.setAlignment(bh, QStringLiteral(""), QStringLiteral("center"));
    sheet.setWrap(text, true);
    sheet.setWrap(bh, true);
    sheet.merge(text);
    sheet.merge(bh);
    // The text goes into the first cell of the merged range, the one a merged area displays. Empty
    // remarks and numbers write nothing.
    const QString joined = remark.join('\n');
    if (!joined.isEmpty())
        sheet.setText(firstRow, col, joined);
    if (!number.isEmpty())
        sheet.setText(firstRow, col + 1, number);
}

// The selection a note or issue covers: what the command was given (from
// the active cell), else the paper window's selection, else the active cell.
struct Selection {
    office::CellPos first;  // not valid: the active cell
    int rows = 1, columns = 1;
};

Selection selection(Tzworkf1 &e)
{
    // Here the start stays invalid, which tells writeLocation to leave the active cell where it
    // is.
    if (e.ctx.selectionRows > 0 && e.ctx.selectionColumns > 0)
        return {{}, e.ctx.selectionRows, e.ctx.selectionColumns};
    office::Workbook *book = e.excel().activeWorkbook();
    office::PaperWindow *w = book ? e.excel().window(book) : nullptr;
    if (!w || !w->grid()->selectionModel())
        return {};
    const QModelIndexList chosen = w->grid()->selectionModel()->selectedIndexes();
    if (chosen.isEmpty())
        return {};
    // Takes the rectangle round all selected cells, so separate cells count with the gaps between
    // them. Model indexes start at 0 and sheet cells at 1: model rows 2 to 4 in column 1 give
    // first cell {3, 2}, 3 rows and 1 column.
    int top = chosen[0].row(), bottom = top, left = chosen[0].column(), right = left;
    for (const QModelIndex &i : chosen) {
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
        left = qMin(left, i.column());
        right = qMax(right, i.column());
    }
    // A drag or a shift-click leaves the current cell at the far corner:
    // the region starts at the selection's first cell all the same.
    return {{top + 1, left + 1}, bottom - top + 1, right - left + 1};
}

office::Worksheet &activeSheet(Tzworkf1 &e)
{
    office::Worksheet *sheet = e.excel().activeSheet();
    if (!sheet || !e.excel().activeWorkbook())
        throw FetchError(QStringLiteral("没有打开工作底稿"));
    return *sheet;
}

void writeEntry(Tzworkf1 &e)
{
    if (!entryEditor()) {
        e.message(kNotBuilt);
        return;
    }
    // The dispatcher kept the old text only when it was an entry.
    const QStringList oldText = formulaKind(e.Memo1) == AdjustingEntry ? e.Memo1 : QStringList();
    // Sheet and cell are fixed before the editor opens, and the table is later written at this
    // same place.
    office::Worksheet &sheet = activeSheet(e);
    const office::CellPos cell = e.excel().activeCell();
    // Before the editor stores anything: a place taken stops here.
    entryRoom(sheet, cell, oldText);
    const EditedEntry entry = entryEditor()(e, oldText);
    if (!entry.accepted) {
        // -1 reports an abandoned entry to the context and 1 an accepted one. Nothing has been
        // written to the sheet at this point.
        e.ctx.zwork1_qdbz = -1;
        return;
    }
    e.ctx.zwork1_qdbz = 1;
    e.ctx.zwork1_tzyn = entry.tzyn;
    e.ctx.zwork1_cflyn = entry.cflyn;
    e.Memo1 = entry.remark;
    e.Memo2 = entry.reclassificationRemark;
    int estimate = 0;
    const QString text = zstringcommtzfls(entry, estimate);
    const bool replaced = zinsertexecltzflk(e, sheet, cell, entry, oldText);
    sheet.setFillColor({cell, cell}, office::excelColorIndex(36));
    e.writeAtPlace(AdjustingEntry, text, estimate);
    // The warning waits until the new entry is written, since a kept old table does not stop it.
    if (!replaced)
        e.message(QStringLiteral("原调整分录表格下方的行已有改动，旧表格未删除，请核对。"));
}

void writeLocation(Tzworkf1 &e, int kind)
{
    office::Worksheet &sheet = activeSheet(e);
    const Selection chosen = selection(e);
    // The active cell moves to the start of the selection before it is read again below, so the
    // location row carries the top left cell and not the corner where a drag ended.
    if (chosen.first.valid() && chosen.first != e.excel().activeCell())
        sheet.setActiveCell(chosen.first);
    const office::CellPos cell = e.excel().activeCell();
    // The note says the rows and columns the auditor selected.
    const int rows = chosen.rows, columns = chosen.columns;
    const QString sheetName = papers::normaliseSheetName(sheet.name());
    e.writeAtPlace(kind, renderLocation(kind, rows, columns), 2);
    // Only after the paper with its comment is saved.
    zinserttzflk2(e.project(), kind == ReportNote ? QStringLiteral("zbbfzk1") : QStringLiteral("zsjwtk1"),
                  e.ctx.zwork1_sjjdname, e.ctx.zwork1_bookname, sheetName, cell, rows, columns);
}

} // namespace

EntryEditor &entryEditor()
{
    // Returned by reference so that the editor is installed by assigning to the result. Until then
    // the function object is empty, which writeEntry tests.
    static EntryEditor editor;
    return editor;
}

void readEditedLines(db::Database &project, EditedEntry &entry)
{
    // Replaces only the two line lists; remarks, flags and numbers in the entry stay as the caller
    // set them. The order by bh matters, as the last line's bh may be shown as the entry's number.
    auto read = [&](const char *table) {
        QVector<EntryLine> out;
        for (const QVariantList &r :
             project.rows(QStringLiteral("SELECT kmbh, kmmc, dbt, jf, df, bh FROM %1 ORDER BY bh").arg(table)))
            out.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toDouble(), r[4].toDouble(),
                        r[5].toInt()});
        return out;
    };
    entry.adjusting = read("ztzflk1");
    entry.reclassification = read("ztzflk1cfl");
}

QString zstringcommtzfls(const EditedEntry &entry, int &estimate)
{
    QStringList l = {label::entry, kAdjustingLines};
    for (const EntryLine &x : entry.adjusting)
        l << lineText(x);
    l << kAdjustingRemark << entry.remark << kAdjustingValid << entry.tzyn << kReclassLines;
    for (const EntryLine &x : entry.reclassification)
        l << lineText(x);
    l << kReclassRemark << entry.reclassificationRemark << kReclassValid << entry.cflyn;
    // Both parts plus the row between them: two adjusting lines and one reclassification line take
    // 4 rows. The same sum is n in zinsertexecltzflk and is checked in oldTableIntact.
    const int rows = int(entry.adjusting.size() + entry.reclassification.size()) + 1;
    l << label::rowsTaken + QString::number(rows);
    estimate = int(entry.adjusting.size() + entry.remark.size() + 3 + entry.reclassification.size() +
                   entry.reclassificationRemark.size() + 3);
    return joinLines(l);
}

int previousEntryRows(const QStringList &oldText)
{
    const int at = findLabel(oldText, kReclassValid);
    if (at < 0)
        return 0;
    // After the label comes the line with cflyn and then the one with the row count, hence + 2. A
    // text that ends earlier yields an empty line and so 0, as does a count that is not a positive
    // number.
    const QString line = oldText.value(at + 2);
    const int from = int(line.indexOf(label::rowsTaken));
    if (from < 0)
        return 0;
    bool ok = false;
    const int n = line.mid(from + label::rowsTaken.size()).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

EntryRoom entryRoom(const office::Worksheet &sheet, office::CellPos cell, const QStringList &oldText)
{
    EntryRoom room;
    const int R = cell.row, C = cell.col;
    const office::CellRange kept = ownedExtent(sheet, cell);
    // A recorded extent takes precedence over the old text. For a cell in row 10 and an extent
    // ending in row 14, the table owns 4 rows.
    if (kept.first.row > 0) {
        room.rows = kept.last.row - R;
    } else if (const int old = previousEntryRows(oldText); old > 0) {
        // A table written before it kept its cells: its rows are its own
        // while they still hold its lines.
        room.rows = oldTableIntact(sheet, cell, oldText, old) ? old : 0;
        // With rows at 0 the caller treats the place as new and inserts fresh rows, which pushes
        // the old table down instead of overwriting it.
        room.oldKept = room.rows == 0;
    }
    // The header row: only what an entry writes there may stand in it.
    QStringList taken;
    for (int k = 0; k < kHeader.size(); ++k) {
        // The standard titles are accepted, so an entry can be made again over its own header; a
        // formula is refused whatever it shows.
        const office::Cell *c = sheet.cell(R, C + k);
        if (c && (!c->formula.isEmpty() || (!c->value.isEmpty() && c->value.toString() != kHeader[k])))
            taken << office::rangeName({{R, C + k}, {R, C + k}});
    }
    if (!taken.isEmpty())
        throw FetchError(QStringLiteral("调整分录表格要写入的%1已有别的内容。本次没有写入任何内容；"
                                        "请把这些内容移开，或在别处制作调整分录")
                             .arg(listPlaces(taken)));
    // Merged cells over the header row or the old table's rows would hide
    // what is written into them; the old table's own merges go with it.
    QStringList merged = mergesIn(sheet, {{R, C}, {R, C + int(kHeader.size()) - 1}});
    // The third argument names the old table's own area, whose merges are removed before the new
    // table is written.
    if (room.rows > 0)
        merged += mergesIn(sheet, {{R + 1, C}, {R + room.rows, C + 5}}, {{R + 1, C}, {R + room.rows, C + 5}});
    if (!merged.isEmpty())
        throw FetchError(QStringLiteral("调整分录表格要写入的区域有合并单元格%1，写入的内容会被遮住。本次没有写入任何内容；"
                                        "请取消合并，或在别处制作调整分录")
                             .arg(listPlaces(merged)));
    return room;
}

bool zinsertexecltzflk(Tzworkf1 &e, office::Worksheet &sheet, office::CellPos cell, const EditedEntry &entry,
                       const QStringList &oldText)
{
    const int R = cell.row, C = cell.col;
    const int p = int(entry.adjusting.size()), q = int(entry.reclassification.size());
    // Asked again although writeEntry has already done so: the editor ran in between, and this
    // function can also be called by itself. A throw here still comes before the first change to
    // the sheet.
    const EntryRoom room = entryRoom(sheet, cell, oldText);
    const int a = room.rows, n = p + q + 1;

    // The old table goes with its merges and border; what else stands in
    // its rows stays.
    if (a > 0) {
        const office::CellRange old{{R + 1, C}, {R + a, C + 5}};
        // Merges that reach beyond the old table are left alone; only those lying wholly within it
        // are undone.
        for (const office::CellRange &m : sheet.mergedRanges())
            if (old.contains(m.first) && old.contains(m.last))
                sheet.unmerge(m);
        for (int row = R + 1; row <= R + a; ++row)
            for (int k = 0; k <= 5; ++k) {
                if (!sheet.cell(row, C + k))
                    continue;
                sheet.clearCell(row, C + k);
                // The line between the two parts spans the first five columns, so the sixth needs
                // no border removed.
                if (k <= 4 && !sheet.style(row, C + k).border[2].isEmpty())
                    sheet.setBorder({{row, C + k}, {row, C + k}}, office::TopEdge, QString());
            }
    }
    if (n > a) {
        // With a = 3 and n = 5, two rows are inserted below the third old row, so whatever stood
        // under the table moves down by two. With no old table all n rows are new.
        sheet.insertRows(R + a + 1, n - a);
    } else {
        // Rows left over: deleted where nothing else is in them, bottom up.
        QSet<int> commentRows;
        // A row whose cells are empty may still carry a comment, which deleting the row would take
        // away.
        for (const office::Comment &c : sheet.comments())
            commentRows << c.pos.row;
        // With a = 5 and n = 3, rows R + 5 and R + 4 are tried in that order; going upward keeps
        // the numbers of rows still to be tried valid. The whole row is examined, not just the
        // table's columns, and a row with content elsewhere stays.
        for (int row = R + a; row > R + n; --row) {
            const auto it = sheet.rows().find(row);
            bool blank = !commentRows.contains(row);
            if (blank && it != sheet.rows().end())
                for (const auto &c : it->second.cells)
                    blank &= c.second.formula.isEmpty() && c.second.value.isEmpty();
            if (blank)
                sheet.deleteRows(row, 1);
        }
    }

    for (int k = 0; k < kHeader.size(); ++k)
        sheet.setText(R, C + k, kHeader[k]);
    writeLines(sheet, R + 1, C, entry.adjusting);
    // Drawn along the top of the separating row, and only when there are reclassification lines to
    // set apart.
    if (q > 0)
        sheet.setBorder({{R + p + 1, C}, {R + p + 1, C + 4}}, office::TopEdge, QStringLiteral("thin"),
                        office::excelColorIndex(5));
    writeLines(sheet, R + p + 2, C, entry.reclassification);
    // Without adjusting lines there is no range to merge: the header stays.
    // 编号: the number the entry is listed under (第N号); an entry not
    // stored through the store shows its last line's number.
    const auto number = [](int stored, const QVector<EntryLine> &lines) {
        return lines.isEmpty() ? QString() : QString::number(stored > 0 ? stored : lines.last().bh);
    };
    if (p > 0)
        remarkCells(sheet, R + 1, R + p, C + 4, entry.remark, number(entry.adjustingNumber, entry.adjusting));
    // Starts on the separating row, so the range holds at least one row even when there are no
    // reclassification lines. With p = 2 and q = 1 it covers R + 3 to R + 4.
    remarkCells(sheet, R + p + 1, R + p + q + 1, C + 4, entry.reclassificationRemark,
                number(entry.reclassificationNumber, entry.reclassification));
    sheet.setBold({{R, C}, {R, C + 5}}, true);
    for (int k = 0; k <= 4; ++k)
        sheet.widenToFit(C + k);
    // The extent leaves out the header row, in line with entryRoom, which counts owned rows from R
    // and checks the header by its texts.
    rememberExtent(e, sheet, cell, {{R + 1, C}, {R + n, C + 5}});
    return !room.oldKept;
}

void zinserttzflk2(db::Database &project, const QString &table, const QString &phase, const QString &book,
                   const QString &sheet, office::CellPos cell, int rows, int columns)
{
    // The table name is put into the SQL text, since a name cannot be bound as a parameter; only
    // the two known tables get that far. The other values are bound.
    if (table != "zbbfzk1" && table != "zsjwtk1")
        throw FetchError(QStringLiteral("不是位置表：%1").arg(table));
    db::Transaction tx(project);
    // Taken before the delete, so the row being replaced still counts: if it holds the highest
    // number, 7, its successor gets 8. An empty table starts at 1.
    const int number =
        project.scalar(QStringLiteral("SELECT COALESCE(MAX(bookbh), 0) FROM %1").arg(table)).toInt() + 1;
    // Phase, book, sheet and cell together identify a location, so making the note again at the
    // same cell leaves one row.
    project.execute(QStringLiteral("DELETE FROM %1 WHERE sjjdname = ?1 AND bookname = ?2 AND sheetname = ?3 AND "
                                   "zrow = ?4 AND zcol = ?5")
                        .arg(table),
                    {phase, book, sheet, cell.row, cell.col});
    project.execute(QStringLiteral("INSERT INTO %1 (sjjdname, bookname, sheetname, bookbh, sheetbh, notebh, zrow, "
                                   "zcol, zfwrow, zfwcol) VALUES (?1, ?2, ?3, ?4, 1, 1, ?5, ?6, ?7, ?8)")
                        .arg(table),
                    {phase, book, sheet, number, cell.row, cell.col, rows, columns});
    tx.commit();
}

void zsetsjbs(Tzworkf1 &e, const QString &content)
{
    if (e.ctx.zwork1_dglx != 1 && e.ctx.zwork1_dglx != 4)
        return;
    // The workbook is not tested here because activeSheet on the next line throws when none is
    // open.
    office::Workbook *book = e.excel().activeWorkbook();
    office::Worksheet &sheet = activeSheet(e);
    const office::CellPos cell = e.excel().activeCell();
    e.excel().book1.connect(book);
    // A valid clock in the context fixes the time of the mark; otherwise the current time is used.
    const QDateTime at = e.ctx.clock.isValid() ? e.ctx.clock : QDateTime::currentDateTime();
    const QString text = joinLines({label::auditMark,
                                    QStringLiteral("时间：---") + at.toString(QStringLiteral("yyyy年MM月dd日-hh:mm:ss")),
                                    QStringLiteral("审计标识内容：---") + content,
                                    QStringLiteral("执行人：---") + e.ctx.zxr});
    Tzworkf1::zsetcommmemo1(sheet, 6, text, cell);
    sheet.setText(cell.row, cell.col, QStringLiteral("  ") + content);
    const office::CellRange r{cell, cell};
    sheet.setAlignment(r, QStringLiteral("center"), QStringLiteral("center"));
    sheet.setWrap(r, true);
    if (!e.excel().save(book))
        throw FetchError(QStringLiteral("底稿保存失败：%1").arg(e.excel().lastError()));
    // The window is shown only under a full QApplication; without one there can be no widgets.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        e.excel().setVisible(true);
    e.excel().book1.disconnect();
}

void installEntryAndLocation(FetchHooks &hooks)
{
    // The kind of document is checked before anything else, so other kinds get a message and
    // neither path touches a sheet. Every kind but AdjustingEntry is handled as a location.
    hooks.entryAndLocation = [](Tzworkf1 &e, int kind) {
        if (e.ctx.zwork1_dglx != 1 && e.ctx.zwork1_dglx != 4) {
            e.message(QStringLiteral("调整分录、报表附注和审计问题只能在Excel底稿中制作"));
            return;
        }
        if (kind == AdjustingEntry)
            writeEntry(e);
        else
            writeLocation(e, kind);
    };
}

} // namespace ad::fetch
