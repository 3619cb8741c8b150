/*
 * Builds financial-statement workbooks from one template and fills them with ledger figures. bbini
 * copies the template to the other books and registers books and sheets in the project database;
 * initialiseStatements rebuilds the template first and carries its formulas over. For a
 * computation, zgetexeclyfbbs puts template content into the target book, then hands each sheet to
 * zgetexeclyfbbs1, which parses row-1 comments into column queries and replaces "#=" cells with
 * amounts. Formulas travel through engine.Memo1, so it must be set just before a parser or fetch
 * call reads it. The stage in engine.ctx selects the branches, and recomputeYear repeats the work
 * for the months in one transaction.
 */
#include "reports/statements.h"
#include "app/books_generation.h"

#include "papers/paper_name.h"
#include "platform/db/money.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "platform/sys/output_file.h"
#include "query/where_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ad::reports {

namespace {

using fetch::FetchError;
using fetch::Tzworkf1;

// These texts are looked up literally in formula comments and condition lines, so changing a
// character stops existing templates from matching.
const QString kAdjusted = QStringLiteral("调整分录有效：------");
const QString kDebitSide = QStringLiteral("科目属性：借------");
const QString kCreditSide = QStringLiteral("科目属性：贷------");
const QString kMonthMarker = QStringLiteral("月份字段");
const QString kKeyMarker = QStringLiteral("#=字段");
// The order is tied to runItems: titles 0 to 3 head the columns filled by kinds 2 to 5, and the
// last heads the formula column at col + 5.
const QStringList kAdjustmentTitles = {QStringLiteral("调整借方"), QStringLiteral("调整贷方"),
                                       QStringLiteral("重分类借方"), QStringLiteral("重分类贷方"),
                                       QStringLiteral("审定数")};
const QString kLineEnd = QStringLiteral("\r\n");
constexpr int kRemarkWidth = 250;

// The path has no extension. zinsertbooksheetname is given this form, while opening and copying
// use the form with the extension from statementFile.
QString bookPath(const Tzworkf1 &engine, const QString &book)
{
    return engine.statementPrefix + "-" + book;
}

bool isStatementColumn(const QString &text)
{
    return fetch::findLabel(fetch::formulaLines(text), fetch::label::statement) >= 0;
}

// The open workbook of a file, or the file opened; nullptr when neither.
office::Workbook *findOrOpen(office::Appbook &excel, const QString &file)
{
    // An already open workbook wins over the file on disk, so its unsaved changes are what the
    // caller sees. A file that does not exist gives nullptr without an attempt to open it.
    int pos = excel.findByPath(file);
    if (pos < 0 && QFileInfo::exists(file))
        pos = excel.open(file);
    return pos < 0 ? nullptr : excel.item(pos);
}

// Saves and closes the workbook of a file when it is open, so that the
// file can be replaced or deleted.
void closeIfOpen(office::Appbook &excel, const QString &file)
{
    const int pos = excel.findByPath(file);
    if (pos < 0)
        return;
    excel.displayAlerts = false;
    office::Workbook *book = excel.item(pos);
    // An unchanged workbook is closed without writing; a changed one is saved first. A failed save
    // throws, so callers stop before they replace or delete the file.
    if (!excel.close(book, book->saved() ? office::Appbook::CloseMode::Discard : office::Appbook::CloseMode::Save))
        throw FetchError(QStringLiteral("报表%1保存失败：%2").arg(QFileInfo(file).fileName(), excel.lastError()));
}

// A byte copy put in place at once, like every file written.
void copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FetchError(QStringLiteral("不能读取报表文件%1").arg(QFileInfo(from).fileName()));
    const QByteArray bytes = in.readAll();
    // writeOutputFile answers with the reason of a failure; an empty string means the copy was
    // written.
    if (const QString why = sys::writeOutputFile(to, bytes, QStringLiteral("报表文件")); !why.isEmpty())
        throw FetchError(QStringLiteral("不能复制报表文件%1：%2").arg(QFileInfo(from).fileName(), why));
}

void removeFile(const QString &file)
{
    // A file that is already gone is no error, so initialisation can pass over months that never
    // had a book.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw FetchError(QStringLiteral("不能删除报表文件%1").arg(QFileInfo(file).fileName()));
}

// The workbook of file is open unchanged and the file holds the template's
// bytes: recopying it would change nothing.
bool isFreshCopy(office::Appbook &excel, const QString &file, const QString &templateFile)
{
    const int pos = excel.findByPath(file);
    if (pos < 0 || !excel.item(pos)->saved())
        return false;
    QFile a(file), b(templateFile);
    // Comparing sizes first avoids reading both files when they must differ. A file that cannot be
    // opened counts as not fresh, which merely leads the caller to copy again.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    return a.readAll() == b.readAll();
}

int industryNumber(db::Database &project, const QString &key)
{
    // The key is matched against XMMC and ND joined together. Of several matching rows the lowest
    // rowid decides; with no match the number is 0, and the callers then look for the template
    // BBS0.
    const auto r = project.rows("SELECT HY FROM mhsys.SJXMK WHERE XMMC || ND = ?1 ORDER BY rowid LIMIT 1", {key});
    return r.isEmpty() ? 0 : r[0][0].toInt();
}

// The book's rows: the book, then its sheets read from the file. A book
// whose workbook cannot be opened is refused rather than left sheetless.
void registerBook(Tzworkf1 &engine, const QString &book, int number)
{
    const QString file = bookPath(engine, book) + QString::fromLatin1(papers::WorkbookExtension);
    if (!findOrOpen(engine.excel(), file))
        throw FetchError(QStringLiteral("打不开报表%1：%2").arg(QFileInfo(file).fileName(), engine.excel().lastError()));
    engine.zinsertbookname(kStatementPhase, book, QString::number(number));
    engine.zinsertbooksheetname(kStatementPhase, book, bookPath(engine, book));
}

// ---- statement formulas of a template, carried over by 初始化

struct PlacedFormula {
    QString sheet;
    office::CellPos cell;
    QString text;
    bool comment;  // a row-1 statement formula; else an item text
};

// Reads the file on disk through a workbook of its own, not through the Appbook. An open template
// must therefore be saved and closed first, or its latest edits would be missed. A missing file
// gives an empty list.
QVector<PlacedFormula> auditorFormulas(const QString &file)
{
    QVector<PlacedFormula> out;
    if (!QFileInfo::exists(file))
        return out;
    std::unique_ptr<office::Workbook> book;
    try {
        book = office::Workbook::open(file);
    } catch (const office::OfficeError &e) {
        throw FetchError(QStringLiteral("打不开原报表模板，未重建：%1").arg(e.message()));
    }
    for (int i = 0; i < book->sheetCount(); ++i) {
        office::Worksheet &ws = *book->sheet(i);
        for (const office::Comment &c : ws.comments())
            if (c.pos.row == 1 && isStatementColumn(c.text))
                out.append({ws.name(), c.pos, c.text, true});
        // Only constant text beginning with "#=" is an item. A cell with a real spreadsheet
        // formula is passed over even if its result is such a text.
        for (const auto &[r, row] : ws.rows())
            for (const auto &[col, cell] : row.cells)
                if (cell.formula.isEmpty() && cell.value.type == office::CellValue::Text &&
                    cell.value.text.startsWith(QStringLiteral("#=")))
                    out.append({ws.name(), {r, col}, cell.value.text, false});
    }
    return out;
}

// Puts the old template's formulas into the fresh one where its sheet is
// and the cell lies inside the sheet's used range.
void carryFormulas(office::Workbook &book, const QVector<PlacedFormula> &formulas, StatementInit &result)
{
    for (const PlacedFormula &f : formulas) {
        office::Worksheet *ws = book.sheet(f.sheet);
        const office::CellRange used = ws ? ws->usedRange() : office::CellRange{};
        // The last row and column are inclusive. With a used range ending at D40, a formula from
        // F3 is not placed, because column 6 is beyond 4; it is listed in unplaced by sheet and
        // cell instead.
        const bool inside = ws && f.cell.row <= used.last.row && f.cell.col <= used.last.col;
        if (!inside) {
            result.unplaced << f.sheet + "!" + office::cellName(f.cell);
            continue;
        }
        if (f.comment) {
            // A formula the fresh template already holds is skipped, so carried counts only the
            // cells really changed.
            if (Tzworkf1::cellFormula(*ws, f.cell) == f.text)
                continue;
            ws->deleteComment(f.cell.row, f.cell.col);
            ws->setComment(f.cell.row, f.cell.col, f.text);
        } else {
            if (ws->value(f.cell.row, f.cell.col) == office::CellValue::fromText(f.text))
                continue;
            ws->setText(f.cell.row, f.cell.col, f.text);
        }
        ++result.carried;
    }
}

// ---- computation helpers

// The text typed into a cell; read without recalculating the workbook,
// which every number written marks as due.
QString cellText(const office::Worksheet &ws, int row, int col)
{
    // Numbers, formula cells and absent cells all give an empty string, so the caller's test for
    // "#=" simply fails on them.
    const office::Cell *c = ws.cell(row, col);
    return c && c->formula.isEmpty() && c->value.type == office::CellValue::Text ? c->value.text : QString();
}

void writeRemark(office::Worksheet &ws, int row, int col, const QString &remark)
{
    // An empty remark leaves a comment already on the cell untouched; otherwise the old comment is
    // removed before the new one is set, and the new one is hidden.
    if (remark.isEmpty())
        return;
    ws.deleteComment(row, col);
    ws.setComment(row, col, remark);
    ws.setCommentSize(row, col, kRemarkWidth, 0);
    ws.setCommentVisible(row, col, false);
}

// The last identifier of a where line's text before a marker: the field.
QString fieldBefore(const QString &text)
{
    // Works backwards: first over the characters that cannot belong to a name, then over the name
    // itself. For "and flz.kmdm = " it drops the trailing blanks and "=", stops after kmdm, then
    // runs back to the dot and returns "kmdm". Text without a name gives an empty string.
    int end = int(text.size());
    while (end > 0 && !(text[end - 1].isLetterOrNumber() || text[end - 1] == u'_'))
        --end;
    int start = end;
    while (start > 0 && (text[start - 1].isLetterOrNumber() || text[start - 1] == u'_'))
        --start;
    return text.mid(start, end - start);
}

// The adjustment kinds come from the roll-up tables; until they can be
// evaluated a statement still shows its book figures.
struct SheetRun {
    Tzworkf1 &engine;
    office::Worksheet &ws;
    // One formula or item computed, with the cells it wrote, for the
    // run's "完成取数" count.
    void counted(int cells) const
    {
        // The report is optional; without one the computation runs the same and nothing is
        // counted.
        if (fetch::RunReport *r = engine.statementReport) {
            ++r->formulas;
            r->cellsWritten += cells;
        }
    }
};

void runColumnFormulas(SheetRun &run, int col)
{
    // Runs the fetch formulas kept in comments below row 1 of this column. Each one replaces
    // engine.Memo1, so the column's own statement formula is lost from there; that is why the
    // caller parses it into a StatementColumn beforehand.
    Tzworkf1 &engine = run.engine;
    office::Worksheet &ws = run.ws;
    // Taken before any remark comment is added below.
    QList<office::Comment> below;
    for (const office::Comment &c : ws.comments())
        if (c.pos.col == col && c.pos.row > 1)
            below << c;
    for (const office::Comment &c : below) {
        const QStringList lines = fetch::formulaLines(c.text);
        if (fetch::findLabel(lines, fetch::label::single) >= 0) {
            engine.Memo1 = lines;
            double number = 0;
            QString text;
            engine.zdgqs(number, text);
            // Text takes precedence over a number. When the result is no text and zero, the cell
            // keeps its content and the formula is counted with no cells written.
            if (!text.isEmpty())
                ws.setText(c.pos.row, c.pos.col, text);
            else if (number != 0)
                ws.setNumber(c.pos.row, c.pos.col, number);
            run.counted(!text.isEmpty() || number != 0 ? 1 : 0);
        } else if (fetch::findLabel(lines, fetch::label::area) >= 0) {
            engine.Memo1 = lines;
            QVector<QVector<office::CellValue>> value;
            int cells = 0;
            if (engine.zgzdgqs(value)) {
                // A single value goes into the comment's own cell; a larger result is written as a
                // block starting there. A block of 3 rows with 4 values each counts as 12 cells.
                if (value.size() == 1 && value[0].size() == 1)
                    ws.setValue(c.pos.row, c.pos.col, value[0][0]);
                else
                    ws.setValues(c.pos.row, c.pos.col, value);
                for (const auto &row : value)
                    cells += int(row.size());
            }
            run.counted(cells);
        }
    }
}

void runItems(SheetRun &run, int col, const StatementColumn &column, bool adjusted)
{
    Tzworkf1 &engine = run.engine;
    office::Worksheet &ws = run.ws;
    db::Database &db = engine.project();
    const int stage = engine.ctx.zwork1_bblx;
    const int rows = ws.usedRange().last.row;
    for (int r = 1; r <= rows; ++r) {
        // The item text is kept in a local because the cell is overwritten with the book amount
        // below, while the later kinds still need the text.
        const QString text = cellText(ws, r, col);
        if (!text.startsWith(QStringLiteral("#=")))
            continue;
        // The third argument chooses what is fetched: 1 is the book figure, 0 the adjustment added
        // to it at the audited stage, 2 to 5 the four separate adjustment amounts of the trial
        // stage, and 6 the account side, returned in the remark.
        ItemValue book = zgetkjgtocell(db, column, 1, text);
        if (stage == AuditedStatement && adjusted) {
            const ItemValue adjustment = zgetkjgtocell(db, column, 0, text);
            book.amount = db::addFigures(book.amount, adjustment.amount);
            if (!adjustment.remark.isEmpty())
                book.remark += QStringLiteral("调整分录") + kLineEnd + adjustment.remark;
        }
        ws.setNumber(r, col, book.amount);
        writeRemark(ws, r, col, book.remark);
        // The trial stage's adjusted item also fills four adjustment cells
        // and its audited-figure formula.
        run.counted(stage == TrialStatement && adjusted ? 6 : 1);
        if (stage != TrialStatement || !adjusted)
            continue;
        for (int kind = 2; kind <= 5; ++kind) {
            const ItemValue v = zgetkjgtocell(db, column, kind, text);
            // Kind 2 lands in col + 1 and kind 5 in col + 4, matching the titles set by
            // insertAdjustmentColumns.
            ws.setNumber(r, col + kind - 1, v.amount);
            writeRemark(ws, r, col + kind - 1, v.remark);
        }
        // A side fixed by the column formula holds for all its items. Otherwise the side is asked
        // for item by item, and anything other than 贷 counts as debit.
        int side = column.accountSide;
        if (side != 1 && side != 2)
            side = zgetkjgtocell(db, column, 6, text).remark == QStringLiteral("贷") ? 2 : 1;
        // Seen from col + 5, RC[-5] is the book amount and RC[-4] to RC[-1] are the four
        // adjustments. With 1000 in the books and adjustments of 200, 50, 0 and 30, the debit side
        // gives 1000+200-50+0-30 = 1120, the credit side 1000-200+50-0+30 = 880.
        ws.setFormulaR1C1(r, col + 5,
                          side == 2 ? QStringLiteral("=RC[-5]-RC[-4]+RC[-3]-RC[-2]+RC[-1]")
                                    : QStringLiteral("=RC[-5]+RC[-4]-RC[-3]+RC[-2]-RC[-1]"));
    }
}

// Trial stage: five columns right of every adjusted amount column, from the
// right so that the columns still to do keep their places.
void insertAdjustmentColumns(Tzworkf1 &engine, office::Worksheet &ws)
{
    QVector<int> adjustedColumns;
    for (const office::Comment &c : ws.comments()) {
        if (c.pos.row != 1 || !isStatementColumn(c.text))
            continue;
        // zgetcolgsinibb reads the formula from Memo1. A column it rejects, or one without the
        // adjusted label, gets no extra columns.
        engine.Memo1 = fetch::formulaLines(c.text);
        StatementColumn column;
        bool adjusted = false;
        if (zgetcolgsinibb(engine, column, adjusted) == 1 && adjusted)
            adjustedColumns << c.pos.col;
    }
    // With adjusted columns 3 and 6, column 6 is done first and 3 stays put. In the other order
    // column 6 would have moved to 11 and the stored position would be wrong.
    std::sort(adjustedColumns.begin(), adjustedColumns.end(), std::greater<int>());
    for (int c : adjustedColumns) {
        const int rows = std::max(1, ws.usedRange().last.row);
        ws.insertColumns(c + 1, 5);
        for (int k = 1; k <= 5; ++k) {
            ws.copyColumnCells(c, c + k, 1, rows);
            ws.setColumnWidth(c + k, ws.columnWidth(c));
        }
        // Titles come after the copying loop, since copying starts at row 1 and would overwrite
        // them.
        for (int k = 1; k <= 5; ++k)
            ws.setText(1, c + k, kAdjustmentTitles[k - 1]);
    }
}

void setMonthForStage(fetch::FetchContext &ctx, const QString &book)
{
    if (ctx.months.isEmpty())
        return;
    // The last month is the default. With months 1, 2 and 3, the book monthBook("2") yields "2"
    // before the suffix and so index 1; a book without the suffix or with an unknown month stays
    // at index 2.
    ctx.monthIndex = int(ctx.months.size()) - 1;
    const int at = int(book.indexOf(kMonthBookSuffix));
    if (at >= 0) {
        const int i = int(ctx.months.indexOf(book.left(at)));
        if (i >= 0)
            ctx.monthIndex = i;
    }
}

} // namespace

QString monthBook(const QString &month)
{
    return month + kMonthBookSuffix;
}

QString statementFile(const Tzworkf1 &engine, const QString &book)
{
    return bookPath(engine, book) + QString::fromLatin1(papers::WorkbookExtension);
}

// ---------------------------------------------------------------------------
// Creating and registering

void bbini(Tzworkf1 &engine, const QString &sourcepath, const std::function<void(office::Workbook &)> &prepareTemplate)
{
    db::Database &db = engine.project();
    const QString templateFile = statementFile(engine, kTemplateBook);
    // An existing template is left as it is, and prepareTemplate is then not called. It runs only
    // on a template just copied from the industry file.
    if (!QFileInfo::exists(templateFile)) {
        const int hy = industryNumber(db, engine.ctx.key);
        const QString industry = sourcepath + "BBS" + QString::number(hy) + QString::fromLatin1(papers::WorkbookExtension);
        if (!QFileInfo::exists(industry))
            throw FetchError(QStringLiteral("没有行业报表模板：%1").arg(QDir::toNativeSeparators(industry)));
        copyFile(industry, templateFile);
        if (prepareTemplate) {
            office::Workbook *book = findOrOpen(engine.excel(), templateFile);
            if (!book)
                throw FetchError(QStringLiteral("打不开报表模板：%1").arg(engine.excel().lastError()));
            prepareTemplate(*book);
            // The template has to reach the disk here, because the other books are copied from its
            // file below and not from the open workbook.
            if (!engine.excel().save(book))
                throw FetchError(QStringLiteral("报表模板保存失败：%1").arg(engine.excel().lastError()));
        }
    }
    // Numbers 1 to 4 belong to the standing books and months follow from 5, so twelve months take
    // 5 to 16. recomputeYear registers months with the same i + 5; the two must agree.
    QVector<QPair<QString, int>> books = {{kTemplateBook, 1}, {kEnteredBook, 2}, {kTrialBook, 3}, {kAuditedBook, 4}};
    for (int i = 0; i < engine.ctx.months.size(); ++i)
        books.append({monthBook(engine.ctx.months[i]), i + 5});
    // Only missing books are created, so figures in existing ones survive a repeated call.
    for (const auto &[book, number] : books)
        if (book != kTemplateBook && !QFileInfo::exists(statementFile(engine, book)))
            copyFile(templateFile, statementFile(engine, book));

    // The phase's rows are dropped and rebuilt as a whole. If a book cannot be opened, the
    // exception leaves before the commit and the old rows remain, though files copied above stay
    // on disk.
    db::Transaction tx(db);
    db.execute("DELETE FROM zsjjdk1 WHERE sjjdname = ?1", {kStatementPhase});
    db.execute("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES (?1, 2)", {kStatementPhase});
    db.execute("DELETE FROM zsjk1 WHERE sjjdname = ?1", {kStatementPhase});
    db.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1", {kStatementPhase});
    for (const auto &[book, number] : books)
        registerBook(engine, book, number);
    tx.commit();
}

StatementInit initialiseStatements(Tzworkf1 &engine, const QString &sourcepath)
{
    StatementInit result;
    // Declining the question returns with done still false and before any file is touched.
    if (!engine.confirm(kInitQuestion))
        return result;
    office::Appbook &excel = engine.excel();
    const QString templateFile = statementFile(engine, kTemplateBook);
    // Closing saves pending edits to the template, so that the next step finds them in the file.
    closeIfOpen(excel, templateFile);
    const QVector<PlacedFormula> formulas = auditorFormulas(templateFile);
    // Refuse before anything is deleted when the industry template is gone.
    const QString industry = sourcepath + "BBS" + QString::number(industryNumber(engine.project(), engine.ctx.key)) +
                             QString::fromLatin1(papers::WorkbookExtension);
    if (!QFileInfo::exists(industry))
        throw FetchError(QStringLiteral("没有行业报表模板：%1").arg(QDir::toNativeSeparators(industry)));
    // Deleting the template is what makes bbini fetch the industry file again and call
    // carryFormulas. The month books are deleted to be copied anew; the entered, trial and audited
    // books are not removed here.
    removeFile(templateFile);
    for (const QString &month : engine.ctx.months) {
        const QString file = statementFile(engine, monthBook(month));
        closeIfOpen(excel, file);
        removeFile(file);
    }
    bbini(engine, sourcepath, [&](office::Workbook &book) { carryFormulas(book, formulas, result); });
    result.done = true;
    return result;
}

// ---------------------------------------------------------------------------
// Computation

int zfindbbmbsheetitem(Tzworkf1 &engine, const QString &sheet)
{
    // The template is left open in the Appbook, and zgetexeclyfbbs relies on that when it looks
    // the workbook up right after this call.
    office::Workbook *book = findOrOpen(engine.excel(), statementFile(engine, kTemplateBook));
    if (!book)
        throw FetchError(QStringLiteral("打不开报表模板：%1").arg(engine.excel().lastError()));
    engine.excel().activate(book);
    for (int i = 0; i < book->sheetCount(); ++i)
        if (book->sheet(i)->name().toUpper() == sheet.toUpper())
            return i + 1;
    return -1;
}

int zgetcolgsinibb(Tzworkf1 &engine, StatementColumn &column, bool &adjusted)
{
    // This is a reference to Memo1, not a copy, so the caller must have put the row-1 formula
    // there.
    const QStringList &m = engine.Memo1;
    const fetch::FetchContext &ctx = engine.ctx;
    column = StatementColumn{};
    column.stage = ctx.zwork1_bblx;
    column.selectedMonth = ctx.currentMonth();
    column.lastMonth = ctx.months.isEmpty() ? QString() : ctx.months.last();
    adjusted = fetch::findLabel(m, kAdjusted) >= 0;
    if (fetch::findLabel(m, kDebitSide) >= 0)
        column.accountSide = 1;
    // When a formula carries both side labels, this later test wins and the side is credit.
    if (fetch::findLabel(m, kCreditSide) >= 0)
        column.accountSide = 2;

    const int sourceAt = fetch::findLabel(m, fetch::label::source);
    // The source name stands on the line after its label. A missing label or line gives an empty
    // name.
    const QString source = sourceAt >= 0 ? m.value(sourceAt + 1) : QString();
    QString knamec, klxText, table;
    engine.zcallklxknamee(source, knamec, klxText, table);
    if (table.isEmpty())
        throw FetchError(QStringLiteral("报表取数公式的数据来源“%1”不是已登记的数据库").arg(source));
    const int klx = klxText.toInt();

    const int take = fetch::findLabel(m, fetch::label::take);
    const int remark = fetch::findLabel(m, fetch::label::remark);
    const int cond = fetch::findLabel(m, fetch::label::condition);
    // A missing label is -1, so this one chain catches both absence and wrong order: with 取数 at 4
    // and no 备注, -1 < 4 refuses the formula.
    if (take < 0 || remark < take || cond < remark)
        throw FetchError(QStringLiteral("报表取数公式缺少“取数：------”、“备注：------”或“条件：------”行"));
    QStringList fields;
    auto physical = [&](const QString &name) {
        int type = -1;
        QString field;
        engine.zcallklxknamekzdzdlx(knamec, klx, type, field, name);
        // The field name is joined into the SQL text and cannot be a bound value, so only a plain
        // name is let through.
        if (field.isEmpty() || !query::isPlainName(field))
            throw FetchError(QStringLiteral("报表取数公式的字段“%1”不在“%2”中").arg(name, source));
        return field;
    };
    for (int i = take + 1; i < remark; ++i) {
        // A line splits into sign, absolute marker and field name. Lines without a name are
        // skipped in all three lists, which keeps signs, absolutes and the leading fields aligned
        // by index.
        const QStringList p = fetch::cutFields(m[i], 3);
        if (p[2].trimmed().isEmpty())
            continue;
        fields << physical(p[2].trimmed());
        column.signs << p[0];
        column.absolutes << p[1];
    }
    if (fields.isEmpty())
        throw FetchError(QStringLiteral("报表取数公式没有取数字段"));
    // Remark fields follow the amount fields in the select list, so the number of signs marks
    // where they begin: two amounts and one remark give three fields but two signs.
    for (int i = remark + 1; i < cond; ++i)
        if (!m[i].trimmed().isEmpty())
            fields << physical(m[i].trimmed());
    column.query = {QStringLiteral(" select "), fields.join(',')};

    if (column.stage == MonthStatement) {
        column.query << "from  " + table;
    } else {
        // Outside the month stage only FLZ is supported. Another table gives a message and -1, on
        // which the callers skip the column without stopping the run.
        if (table.toUpper() != QStringLiteral("FLZ")) {
            engine.message(QStringLiteral("报表项目不支持"));
            return -1;
        }
        column.query << app::ledgerSql(engine.project(), QStringLiteral("from  {flzlr} "));
    }

    QStringList wheres;
    engine.zwhere(klx, knamec, wheres, int(m.size()) - 1, cond + 1);
    for (QString line : wheres) {
        if (const int at = int(line.indexOf(kMonthMarker)); at >= 0) {
            bool ok = false;
            // Up to four characters after the marker are read as the month offset: "月份字段-2" gives
            // -2, and a bare marker gives -1. The line is cut at the marker and ends in "#=yf",
            // the same text going into monthLine and the query.
            const int offset = line.mid(at + kMonthMarker.size(), 4).trimmed().toInt(&ok);
            column.monthOffset = ok ? offset : -1;
            line = line.left(at) + "#=yf";
            column.monthLine = line;
        } else if (const int key = int(line.indexOf(kKeyMarker)); key >= 0) {
            const QString before = line.left(key);
            line = before + "#=";
            column.keyLine = line;
            int type = -1;
            QString field;
            // The field's type decides whether the key is text. The second look-up is tried only
            // when the first finds no field.
            engine.zcallklxknamekzdzdlxe(knamec, klx, type, field, fieldBefore(before));
            if (field.isEmpty())
                engine.zcallklxknamekzdzdlx(knamec, klx, type, field, fieldBefore(before));
            column.keyIsText = type == 1 || type == 3;
        }
        column.query << line;
    }
    return 1;
}

void changebook(Tzworkf1 &engine, const QString &file)
{
    office::Appbook &excel = engine.excel();
    office::Workbook *book = findOrOpen(excel, file);
    if (!book)
        throw FetchError(QStringLiteral("打不开试算报表：%1").arg(excel.lastError()));
    if (office::Worksheet *balance = book->sheet(QStringLiteral("资产负债表"))) {
        // The whole sheet is copied before either half is cut. The copy then loses columns 5 to 8
        // and the original columns 1 to 4, so the former column 5 becomes column 1 of the
        // liabilities sheet.
        office::Worksheet *assets = book->addSheet(kTrialAssets);
        assets->copyCellsFrom(*balance);
        balance->deleteColumns(1, 4);
        book->renameSheet(balance->index(), kTrialLiabilities);
    }
    if (office::Worksheet *assets = book->sheet(kTrialAssets))
        assets->deleteColumns(5, 4);
    // Goes from the last sheet down, because a deletion shifts the index of those behind it.
    for (int i = book->sheetCount() - 1; i >= 0; --i) {
        const QString name = book->sheet(i)->name();
        if (name != kTrialAssets && name != kTrialLiabilities)
            book->deleteSheet(i);
    }
    office::Worksheet *assets = book->sheet(kTrialAssets);
    office::Worksheet *liabilities = book->sheet(kTrialLiabilities);
    if (assets && liabilities && assets->index() > liabilities->index())
        book->moveSheet(assets->index(), liabilities->index());
    if (book->sheetCount() > 0)
        book->setActiveSheet(0);
    // The split must be in the file: the caller registers the sheets and opens the workbook again
    // afterwards.
    if (!excel.close(book, office::Appbook::CloseMode::Save))
        throw FetchError(QStringLiteral("试算报表保存失败：%1").arg(excel.lastError()));
}

void zgetexeclyfbbs1(Tzworkf1 &engine, office::Worksheet &ws)
{
    ws.workbook().setActiveSheet(ws.index());
    ws.setActiveCell({1, 1});
    const int stage = engine.ctx.zwork1_bblx;
    // Inserting columns moves the row-1 comments, so this has to precede the collecting of columns
    // below.
    if (stage == TrialStatement)
        insertAdjustmentColumns(engine, ws);
    SheetRun run{engine, ws};
    QVector<office::Comment> columns;
    // The comments are gathered before computing, since computed items add remark comments to the
    // same sheet.
    for (const office::Comment &c : ws.comments())
        if (c.pos.row == 1 && isStatementColumn(c.text))
            columns << c;
    for (const office::Comment &c : columns) {
        engine.Memo1 = fetch::formulaLines(c.text);
        StatementColumn column;
        bool adjusted = false;
        if (zgetcolgsinibb(engine, column, adjusted) != 1)
            continue;
        // The query store is lent from the engine by pointer, so prepared queries are shared
        // between columns and sheets.
        column.queries = &engine.preparedQueries();
        // Comment formulas run before the items, so that remarks written by this column's items
        // are not among the comments scanned for formulas.
        runColumnFormulas(run, c.pos.col);
        runItems(run, c.pos.col, column, adjusted);
    }
}

void zgetexeclyfbbs(Tzworkf1 &engine, const QString &bookName)
{
    fetch::FetchContext &ctx = engine.ctx;
    office::Appbook &excel = engine.excel();
    const int stage = ctx.zwork1_bblx;
    // The trial book is split anew from the template on each run, so computing just the current
    // page is switched off.
    if (stage == TrialStatement)
        ctx.zwork1_dqy = false;
    const QString file = statementFile(engine, bookName);
    const QString templateFile = statementFile(engine, kTemplateBook);
    if (!QFileInfo::exists(templateFile))
        throw FetchError(QStringLiteral("没有报表模板，请先在“财务帐表”中初始化"));

    office::Workbook *book = nullptr;
    if (ctx.zwork1_dqy) {
        const int pos = excel.findByPath(file);
        if (pos < 0)
            throw FetchError(QStringLiteral("报表%1没有打开，不能只算当前页").arg(bookName));
        book = excel.item(pos);
        office::Worksheet *active = book->activeSheet();
        const int at = zfindbbmbsheetitem(engine, active->name());
        // The check comes before clearAll, so a sheet unknown to the template keeps its content.
        if (at < 0)
            throw FetchError(QStringLiteral("报表模板中没有工作表“%1”，当前页未计算").arg(active->name()));
        office::Workbook *templ = excel.item(excel.findByPath(templateFile));
        active->clearAll();
        // Bringing the template cells back restores the "#=" items, which the previous computation
        // had replaced by numbers.
        active->copyCellsFrom(*templ->sheet(at - 1));
        active->setFontSizeAll(9);
        book->setActiveSheet(active->index());
        active->setActiveCell({1, 1});
        excel.displayAlerts = false;
        // Closing ends the use of book and active; the workbook is opened again below from the
        // saved file.
        if (!excel.close(book, office::Appbook::CloseMode::Save))
            throw FetchError(QStringLiteral("报表%1保存失败：%2").arg(bookName, excel.lastError()));
    } else if (stage != TrialStatement && isFreshCopy(excel, file, templateFile)) {
        // Just copied and registered (算全年): already what a recopy gives.
    } else {
        // The old workbook has to be closed before its file is replaced; otherwise findOrOpen
        // below would return the old content still in memory.
        closeIfOpen(excel, file);
        copyFile(templateFile, file);
        if (stage == TrialStatement) {
            changebook(engine, file);
            // changebook altered the sheets, so the trial book's rows are written again, under the
            // number 3 it has in bbini.
            engine.zinsertbookname(kStatementPhase, kTrialBook, "3");
            engine.zinsertbooksheetname(kStatementPhase, kTrialBook, bookPath(engine, kTrialBook));
        }
    }

    book = findOrOpen(excel, file);
    if (!book)
        throw FetchError(QStringLiteral("打不开报表%1：%2").arg(bookName, excel.lastError()));
    excel.activate(book);
    // Computing a sheet makes it the active one, so the starting sheet is remembered here and
    // restored before saving.
    const int active = book->activeSheetIndex();
    try {
        if (ctx.zwork1_dqy) {
            zgetexeclyfbbs1(engine, *book->activeSheet());
        } else {
            for (int i = 0; i < book->sheetCount(); ++i)
                zgetexeclyfbbs1(engine, *book->sheet(i));
        }
    } catch (...) {
        // The file stays the fresh copy: nothing half computed is kept.
        excel.close(book, office::Appbook::CloseMode::Discard);
        throw;
    }
    book->setActiveSheet(active);
    if (!excel.save(book))
        throw FetchError(QStringLiteral("报表%1保存失败：%2").arg(bookName, excel.lastError()));
}

// ---------------------------------------------------------------------------
// 算全年

void recomputeYear(YearRun &run)
{
    auto progress = [&](int p, int month) {
        if (run.progress)
            run.progress(p, month);
    };
    progress(1, -1);
    fetch::FetchContext ctx = run.base;
    ctx.zwork1_sjjdname = kStatementPhase;
    ctx.zwork1_sheetname.clear();
    ctx.zwork1_dglx = 1;
    ctx.zwork1_dqy = false;
    ctx.zwork1_qdbz = -1;
    {
        fetch::FetchContext fixed = ctx;
        // Without months bbini creates and registers only the four standing books; the loop below
        // takes care of the month books.
        fixed.months.clear();
        fixed.monthIndex = -1;
        Tzworkf1 engine(run.project, run.excel, fixed);
        engine.zini();
        if (!QFileInfo::exists(statementFile(engine, kTemplateBook)))
            bbini(engine, run.sourcepath);
    }
    const QStringList months = ctx.months;
    const int n = int(months.size());
    // The months' rows and the runs' scratch rows in one transaction: a
    // failing month leaves the rows as they were.
    db::Transaction tx(run.project);
    // One engine for the year: its dictionary and condition look-ups hold
    // for every month, as no month's computation changes them.
    fetch::FetchContext monthCtx = ctx;
    Tzworkf1 engine(run.project, run.excel, monthCtx);
    if (run.message)
        engine.message = run.message;
    engine.zini();
    for (int i = 0; i < n; ++i) {
        // Reported before the month is computed: of twelve months the first shows 8 and the
        // seventh 58, and 100 appears when the last one starts.
        progress(int(std::lround((i + 1) * 100.0 / n)), i);
        const QString book = monthBook(months[i]);
        // Each month starts from the common context again, with only book name and month index
        // set.
        monthCtx = ctx;
        monthCtx.zwork1_bookname = book;
        monthCtx.monthIndex = i;
        try {
            const QString file = statementFile(engine, book);
            closeIfOpen(run.excel, file);
            // The copy and its registration come before RUN, which lets zgetexeclyfbbs recognise
            // an unchanged open copy and skip copying twice.
            copyFile(statementFile(engine, kTemplateBook), file);
            engine.zinsertbookname(kStatementPhase, book, QString::number(i + 5));
            engine.zinsertbooksheetname(kStatementPhase, book, bookPath(engine, book));
            const fetch::RunReport r = engine.RUN();
            if (!r.ran)
                throw FetchError(QStringLiteral("报表不在底稿索引中"));
        } catch (const FetchError &e) {
            // Adds the month to the message. Leaving here skips the commit, so the rows roll back,
            // but month files already written are not restored.
            throw FetchError(QStringLiteral("%1月份计算报表计算失败：%2").arg(months[i], e.message()));
        } catch (const db::DbError &e) {
            throw FetchError(QStringLiteral("%1月份计算报表计算失败：%2").arg(months[i], e.message()));
        }
    }
    tx.commit();
}

void installStatementRun(fetch::FetchHooks &hooks)
{
    hooks.statementStage = [](Tzworkf1 &engine, const QString &book) {
        const int stage = engine.ctx.zwork1_bblx;
        // The month is chosen before the roll-up and the computation, as column parsing takes the
        // selected month from the context.
        setMonthForStage(engine.ctx, book);
        // The roll-up hook is looked up at run time, so it may be installed after this one; when
        // it is unset, the computation goes ahead without it.
        if ((stage == TrialStatement || stage == AuditedStatement) && fetch::fetchHooks().zssphbinsertcol) {
            fetch::fetchHooks().zssphbinsertcol(engine);
            engine.preparedQueries().clear();  // what is read next comes after the roll-up
        }
        zgetexeclyfbbs(engine, book);
    };
}

} // namespace ad::reports
