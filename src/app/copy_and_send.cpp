/*
 * Turns a grid's selection into tab-separated text and carries it to the clipboard or into
 * worksheets, and copies whole datasets into intermediate tables. The paper sends share one path:
 * GridSelectionAsText supplies text and line count, paperWorkbook finds, opens or creates the
 * workbook through the process-wide hooks, then the text is pasted, the clipboard cleared and the
 * workbook saved. Workbook files and database rows do not share a transaction: sendToFixedPaper
 * commits its rows before it touches the workbook, while saveTemporaryPaper writes its rows after
 * the save. Failures are reported by throwing, mostly CopyAndSendError, but an OfficeError can
 * also pass through.
 */
#include "app/copy_and_send.h"

#include "app/app_state.h"
#include "platform/db/jet_functions.h"
#include "platform/sys/output_file.h"
#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/ui/data_grid.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <cmath>

namespace ad::app {

namespace {

// Keeps the grid's current cell and scroll position and stops it repainting
// while its records are walked.
class GridWalk {
public:
    explicit GridWalk(ui::DataGrid &grid)
        : m_view(grid.view()), m_current(m_view->currentIndex()),
          m_top(m_view->verticalScrollBar()->value()), m_left(m_view->horizontalScrollBar()->value()),
          m_updates(m_view->updatesEnabled())
    {
        m_view->setUpdatesEnabled(false);
    }
    // Undoes the walk in a fixed order: the current cell first, because setting it can scroll the
    // view, then the scroll bars, and repainting last so that no intermediate state is drawn.
    ~GridWalk()
    {
        // NoUpdate moves the current cell without altering what is selected.
        if (m_current.isValid() && m_view->currentIndex() != m_current)
            m_view->selectionModel()->setCurrentIndex(m_current, QItemSelectionModel::NoUpdate);
        m_view->verticalScrollBar()->setValue(m_top);
        m_view->horizontalScrollBar()->setValue(m_left);
        // The earlier value is restored rather than true, so a view that was already frozen by its
        // owner stays frozen.
        m_view->setUpdatesEnabled(m_updates);
    }

private:
    QTableView *m_view;
    // A persistent index follows its row while the model grows during fetching; a plain index is
    // not meant to be kept across such changes.
    QPersistentModelIndex m_current;
    int m_top, m_left;
    bool m_updates;
};

// Whether the model has the row, reading on in a model that fetches lazily.
bool hasRow(QAbstractItemModel &m, int row)
{
    // Fetches until the row has arrived or the model has nothing more to give. After a false
    // result, rowCount() is therefore the full number of records.
    while (row >= m.rowCount() && m.canFetchMore({}))
        m.fetchMore({});
    return row < m.rowCount();
}

// Tabs stand between cells only, so columns A and B give "a\tb" without a tab at the end.
QString dataLine(ui::DataGrid &grid, int row, const QList<int> &columns)
{
    QString line;
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += grid.cellText(row, columns[i]);
    }
    return line;
}

QString joinedCaptions(ui::DataGrid &grid, const QList<int> &columns)
{
    QStringList captions;
    for (int c : columns)
        captions << grid.columnCaption(c);
    return captions.join('\t');
}

// Unlike joinedCaptions, this ends with a tab: A and B give "A\tB\t". Row and rectangle selections
// use this form, column and whole-grid selections the other.
QString captionsEachWithTab(ui::DataGrid &grid, const QList<int> &columns)
{
    QString line;
    for (int c : columns)
        line += grid.columnCaption(c) + '\t';
    return line;
}

} // namespace

SelectionText GridSelectionAsText(ui::DataGrid &grid, bool withTitles)
{
    SelectionText out;
    QAbstractItemModel *m = grid.model();
    if (!m)
        return out;
    using Selected = ui::DataGrid::Selected;
    const ui::DataGrid::Selection s = grid.selection();
    if (s.kind == Selected::Nothing) {
        // The line count stays 0 here although the text ends with a line break, so a later send
        // moves the cell cursor down by one row.
        if (s.current.isValid())
            out.text = grid.cellText(s.current.row(), s.current.column()) + "\r\n";
        return out;
    }
    GridWalk keep(grid);
    QString &text = out.text;
    const int titleLines = withTitles ? 1 : 0;
    switch (s.kind) {
    case Selected::Nothing:
        break;
    case Selected::Rows:
        if (withTitles)
            text += captionsEachWithTab(grid, s.columns) + "\r\n";
        for (int row : s.rows)
            if (hasRow(*m, row))
                text += dataLine(grid, row, s.columns) + "\r\n";
        out.lines = titleLines + int(s.rows.size());
        break;
    case Selected::Rectangle: {
        if (withTitles)
            text += captionsEachWithTab(grid, s.columns) + "\r\n";
        int written = 0;
        // The line break goes before each row except the first, so a rectangle, unlike the other
        // kinds, ends without one.
        for (int row = s.top; row <= s.bottom && hasRow(*m, row); ++row, ++written)
            text += (written > 0 ? "\r\n" : "") + dataLine(grid, row, s.columns);
        // One less than the lines written, matching the missing final break: three rows give 2, or
        // 3 with titles. The lower bound keeps an empty rectangle without titles from giving -1.
        out.lines = std::max(0, titleLines + written - 1);
        break;
    }
    case Selected::Columns:
    case Selected::All: {
        if (withTitles)
            text += joinedCaptions(grid, s.columns) + "\r\n";
        int records = 0;
        // The number of records is not known beforehand in a lazy model, so it is counted while
        // reading to the end. With a title line, 10 records and one footer, `lines` becomes 12.
        for (; hasRow(*m, records); ++records)
            text += dataLine(grid, records, s.columns) + "\r\n";
        const int footers = grid.footerRowCount();
        for (int f = 0; f < footers; ++f) {
            QStringList cells;
            for (int c : s.columns)
                cells << grid.footerText(c);
            text += cells.join('\t') + "\r\n";
        }
        out.lines = titleLines + records + footers;
        break;
    }
    }
    return out;
}

void putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!text.isEmpty())
        clipboard->setText(text);
}

CopyAndSendHooks &copyAndSendHooks()
{
    // Created on first use and handed out by reference, so a hook assigned by one caller is seen
    // by all.
    static CopyAndSendHooks hooks;
    return hooks;
}

namespace {

void saveWorkbook(office::Appbook &appbook, office::Workbook *book)
{
    if (!appbook.save(book))
        throw CopyAndSendError{QStringLiteral("保存工作底稿“%1”失败：%2").arg(book->fileName(), appbook.lastError())};
}

office::Appbook &sharedAppbook()
{
    // An unset hook and a hook that returns null end in the same message.
    office::Appbook *appbook = copyAndSendHooks().appbook ? copyAndSendHooks().appbook() : nullptr;
    if (!appbook)
        throw CopyAndSendError{QStringLiteral("没有打开工作底稿")};
    return *appbook;
}

// The workbook of a paper path (without extension): the open one, else the
// file opened, else a copy of the blank workbook whose first sheet is named
// `firstSheet`. A file that exists but does not open is reported, never
// replaced by a blank one.
office::Workbook *paperWorkbook(office::Appbook &appbook, const QString &path, const QString &firstSheet)
{
    const CopyAndSendHooks &hooks = copyAndSendHooks();
    const QString file = path + QStringLiteral(".xlsx");
    // A lambda rather than a ready message, so that lastError() is read at the moment of the
    // failure.
    auto cannotOpen = [&] {
        return CopyAndSendError{QStringLiteral("无法打开工作底稿“%1”：%2").arg(file, appbook.lastError())};
    };
    // Positions count from 1. A missing hook, 0 and -1 all mean that the workbook is not open.
    int pos = hooks.zfindappbookitem ? hooks.zfindappbookitem(path) : -1;
    if (pos < 1 && hooks.execlopenfile && QFile::exists(file)) {
        pos = hooks.execlopenfile(path);
        if (pos < 1)
            throw cannotOpen();
    }
    if (pos > 0)
        return appbook.item(pos);
    const QString blank = state().sourcepath + QStringLiteral("onlyone.xlsx");
    if (!QFile::exists(blank))
        throw CopyAndSendError{QStringLiteral("没有找到空白工作簿“%1”").arg(blank)};
    // The copy reports failure by returning a reason; an empty string means the new file is in
    // place.
    if (const QString why = sys::copyToOutputFile(blank, file, QStringLiteral("工作底稿")); !why.isEmpty())
        throw CopyAndSendError{QStringLiteral("无法建立工作底稿“%1”：%2").arg(file, why)};
    pos = hooks.execlopenfile ? hooks.execlopenfile(path) : -1;
    office::Workbook *book = pos > 0 ? appbook.item(pos) : nullptr;
    if (!book) {
        // The fresh copy is removed again. Left behind, it would count as an existing paper at the
        // next attempt, with its first sheet still unnamed.
        QFile::remove(file);
        throw cannotOpen();
    }
    try {
        book->renameSheet(0, firstSheet);
    } catch (const office::OfficeError &) {
        // A name the workbook refuses leaves no new paper behind.
        appbook.close(book, office::Appbook::CloseMode::Discard);
        QFile::remove(file);
        // The OfficeError goes on unchanged, so callers have to expect it besides
        // CopyAndSendError.
        throw;
    }
    return book;
}

} // namespace

bool sendToActiveCell(office::Appbook &appbook, const SelectionText &t)
{
    office::Worksheet *sheet = appbook.activeSheet();
    if (!sheet)
        return false;
    // Read before pasting, because the new cursor position is reckoned from where the text began.
    const office::CellPos at = sheet->activeCell();
    sheet->pasteText(at.row, at.col, t.text);
    QGuiApplication::clipboard()->clear();
    // For three selected rows pasted at row 5, `lines` is 3: the text fills rows 5 to 7 and the
    // cursor lands on row 9, leaving row 8 empty. A rectangle of the same three rows counts 2 and
    // ends on row 8, directly below the text.
    sheet->setActiveCell({at.row + t.lines + 1, at.col});
    saveWorkbook(appbook, appbook.activeWorkbook());
    return true;
}

QString fixedPaperBook(FixedPaper paper)
{
    return paper == FixedPaper::VouchersToExamine ? QStringLiteral("待查会计凭证") : QStringLiteral("查证表");
}

void sendToFixedPaper(db::Database &project, FixedPaper paper, const SelectionText &t)
{
    const QString phase = QStringLiteral("审计报告");
    const QString book = fixedPaperBook(paper);
    const int bookNumber = paper == FixedPaper::VouchersToExamine ? 2 : 3;
    {
        // The index rows are committed before the workbook is opened, so they remain even when
        // opening, pasting or saving fails afterwards.
        db::Transaction tx(project);
        // Counted first so that repeated sends do not enter the same book twice; the phase row
        // below is handled the same way.
        if (project.scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book}).toInt() == 0)
            project.execute("INSERT INTO zsjk1 (sjjdname, bookname, jdbh, bookbh, onlyone) VALUES (?1, ?2, 6, ?3, 1)",
                            {phase, book, bookNumber});
        project.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book});
        if (project.scalar("SELECT COUNT(*) FROM zsjjdk1 WHERE sjjdname = ?1", {phase}).toInt() == 0)
            project.execute("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES (?1, 6)", {phase});
        tx.commit();
    }
    office::Appbook &appbook = sharedAppbook();
    const AppState &s = state();
    office::Workbook *workbook = paperWorkbook(appbook, s.workpath + s.xmkey + "-" + phase + "-" + book, book);
    // The active sheet is asked of the application, not of the workbook, so this workbook has to
    // be made active first.
    appbook.activate(workbook);
    office::Worksheet *sheet = appbook.activeSheet();
    if (!sheet)
        throw CopyAndSendError{QStringLiteral("工作底稿“%1”没有工作表").arg(workbook->fileName())};
    const office::CellPos at = sheet->activeCell();
    if (paper == FixedPaper::VouchersToExamine) {
        sheet->pasteText(at.row + 1, 1, t.text);
        // Two rows beyond `lines`, because the paste itself started one row below the cursor: from
        // row 5, three selected rows fill 6 to 8 and the cursor goes to row 10.
        sheet->setActiveCell({at.row + t.lines + 2, 1});
    } else {
        sheet->pasteText(at.row, at.col, t.text);
        sheet->setActiveCell({at.row + t.lines + 1, at.col});
    }
    QGuiApplication::clipboard()->clear();
    saveWorkbook(appbook, workbook);
}

int nextIntermediateNumber(db::Database &project)
{
    // COALESCE turns the NULL of an empty list into 0. The number is not reserved by this call; it
    // counts as taken once saveIntermediateTable has registered it.
    return project.scalar("SELECT COALESCE(MAX(bh), 0) FROM zfind1v2 WHERE klx = 2").toInt() + 1;
}

int intermediateWidth(int pixels)
{
    // The division is by 8.0 to keep the fraction that the rounding needs: 20 pixels are 2.5 and
    // give 2, 28 pixels are 3.5 and give 4.
    return int(db::jet::roundHalfEven(pixels / 8.0));
}

namespace {

// These values are stored in the dictionary's zdlxint column, so changing them would alter the
// meaning of rows already saved.
enum class FieldType { Text = 1, Real = 2, Integer = 4 };

// Visits every record of a lazy model without holding more of it than it keeps.
template <typename F>
void eachRecord(db::QueryModel &dataset, F &&visit)
{
    for (int row = 0; hasRow(dataset, row); ++row)
        visit(dataset.row(row));
}

// Field types from the values: text wins over numbers, reals over integers;
// a field without values is text.
QList<FieldType> fieldTypes(db::QueryModel &dataset)
{
    const int fields = int(dataset.columnNames().size());
    // The bits are local to this function and differ from the FieldType values, where text is 1
    // and integer is 4.
    QList<int> seen(fields, 0);  // bit 1 integer, 2 real, 4 text
    eachRecord(dataset, [&](const QVariantList &values) {
        for (int i = 0; i < fields && i < values.size(); ++i) {
            const QVariant &v = values[i];
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int: seen[i] |= 1; break;
            case QMetaType::Double: seen[i] |= 2; break;
            // Every other value type, dates and byte arrays included, makes the field text.
            default: seen[i] |= 4; break;
            }
        }
    });
    QList<FieldType> types;
    // A field with 7 and 2.5 collects bits 1 and 2 and becomes real; 7 and "x" give 1 and 4 and
    // become text.
    for (int bits : seen)
        types << ((bits & 4) || bits == 0 ? FieldType::Text : (bits & 2) ? FieldType::Real : FieldType::Integer);
    return types;
}

const char *declaredType(FieldType t)
{
    return t == FieldType::Real ? "REAL" : t == FieldType::Integer ? "INTEGER" : "TEXT";
}

} // namespace

int saveIntermediateTable(db::Database &project, db::QueryModel &dataset, const QList<IntermediateColumn> &columns,
                          int n, const QString &name, const std::function<void(int percent)> &progress)
{
    // A fixed prefix and an integer, so the name can go into the SQL unquoted; field names come
    // from the query and are quoted below.
    const QString table = QStringLiteral("zfindtwo%1").arg(n);
    const QStringList fields = dataset.columnNames();
    if (fields.isEmpty())
        throw CopyAndSendError{QStringLiteral("没有可保存的数据")};
    const QList<FieldType> types = fieldTypes(dataset);
    // Reading the types went through every record: their count is known.
    const int total = dataset.rowCount();
    int saved = 0;
    QStringList declarations, marks;
    for (int i = 0; i < fields.size(); ++i) {
        declarations << db::quoteIdentifier(fields[i]) + " " + declaredType(types[i]);
        marks << QStringLiteral("?%1").arg(i + 1);
    }
    // Dropping, creating, filling and registering share this transaction, so an exception on the
    // way brings back a replaced table and its dictionary rows.
    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS " + table);
    project.exec("CREATE TABLE " + table + " (" + declarations.join(", ") + ")");
    {
        db::Statement insert = project.prepare("INSERT INTO " + table + " VALUES (" + marks.join(", ") + ")");
        eachRecord(dataset, [&](const QVariantList &values) {
            // A statement that has run must be reset before new values can be bound to it.
            insert.reset();
            for (int i = 0; i < fields.size(); ++i)
                insert.bind(i + 1, values.value(i));
            insert.run();
            // Reported once per 4096 records: of 10000, the calls give 40 and 81. Smaller tables
            // report nothing and 100 is not guaranteed, so the caller cannot take it as the end
            // signal. The 64-bit product avoids overflow beyond about 21 million records.
            if (progress && ++saved % 4096 == 0)
                progress(int(qint64(saved) * 100 / qMax(1, total)));
        });
    }
    project.execute("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (?1, ?2, ?3, 2, '中间库')",
                    {n, name, table});
    // Field rows of a replaced table of that name would double its fields.
    project.execute("DELETE FROM zfind2v2 WHERE klx = 2 AND knamee = ?1", {table});
    for (int i = 0; i < fields.size() && i < columns.size(); ++i) {
        const IntermediateColumn &c = columns[i];
        // Skipped columns still exist in the table with their data; they only get no dictionary
        // row. Numbering uses the field position, so hiding the second of three fields leaves
        // numbers 1 and 3.
        if (c.caption.isEmpty() || !c.visible)
            continue;
        project.execute("INSERT INTO zfind2v2 (klx, showyn, showynwide, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxint) "
                        "VALUES (2, '是', ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                        {QString::number(intermediateWidth(c.width)), name, table, i + 1, c.caption, fields[i],
                         int(types[i])});
    }
    tx.commit();
    return total;
}

QStringList projectPhases(db::Database &project)
{
    QStringList phases;
    for (const QVariantList &row : project.rows("SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh"))
        phases << row.value(0).toString();
    return phases;
}

namespace {

bool hasFromLine(const QString &sql)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // A plain substring test: a column called valid_from is enough, and an empty text gives false.
    for (const QString &line : sql.split(lineBreak))
        if (line.contains(QStringLiteral("from"), Qt::CaseInsensitive))
            return true;
    return false;
}

void enterTemporarySheet(db::Database &project, const QString &phase, const QString &sheetName)
{
    const QString book = QStringLiteral("临时底稿");
    db::Transaction tx(project);
    // Taken before the row of the same name goes, so numbers only grow.
    const int highest =
        project.scalar("SELECT COALESCE(MAX(sheetbh), 0) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2", {book, phase})
            .toInt();
    // Only this sheet's row is replaced, while the book's row is renewed as a whole. If the sheets
    // have numbers 1 to 3 and number 3 is saved again, it becomes 4.
    project.execute("DELETE FROM zsjk2 WHERE bookname = ?1 AND sheetname = ?2 AND sjjdname = ?3",
                    {book, sheetName, phase});
    project.execute("DELETE FROM zsjk1 WHERE bookname = ?1 AND sjjdname = ?2", {book, phase});
    project.execute("INSERT INTO zsjk2 (bookname, sheetname, sjjdname, sheetlx, sheetbh) VALUES (?1, ?2, ?3, '4', ?4)",
                    {book, sheetName, phase, highest + 1});
    project.execute("INSERT INTO zsjk1 (bookname, sjjdname, bookbh, onlyone) VALUES (?1, ?2, 100, 1)", {book, phase});
    tx.commit();
}

} // namespace

bool saveTemporaryPaper(db::Database &project, ui::DataGrid &grid, const QString &datasetSql, const QString &phase,
                        const QString &sheetName)
{
    if (phase.isEmpty() || sheetName.isEmpty())
        return false;
    using Selected = ui::DataGrid::Selected;
    const Selected kind = grid.selection().kind;
    SelectionText t;
    if (kind == Selected::Rows || kind == Selected::Rectangle || kind == Selected::Columns) {
        t = GridSelectionAsText(grid, state().copyWithTitles);
    } else {
        if (!hasFromLine(datasetSql))
            return false;
        // This changes the grid's selection and it is not put back: afterwards the whole grid is
        // selected.
        grid.selectWholeGrid();
        t = GridSelectionAsText(grid, true);
    }
    office::Appbook &appbook = sharedAppbook();
    const AppState &s = state();
    const QString path = s.workpath + s.xmkey + "-" + phase + QStringLiteral("-临时底稿");
    // Has to be determined before paperWorkbook runs, since that call creates the file and both
    // cases would then look alike.
    const bool existed = [&] {
        const CopyAndSendHooks &hooks = copyAndSendHooks();
        return (hooks.zfindappbookitem && hooks.zfindappbookitem(path) > 0) || QFile::exists(path + ".xlsx");
    }();
    office::Workbook *workbook = paperWorkbook(appbook, path, sheetName);
    if (existed)
        workbook->addSheet(sheetName);  // refuses a name in use or one with forbidden characters
    // An added sheet is the last one. In a new paper the renamed sheet is at index 0, so this line
    // relies on the blank workbook having a single sheet.
    office::Worksheet *sheet = workbook->sheet(workbook->sheetCount() - 1);
    appbook.activate(workbook);
    workbook->setActiveSheet(sheet->index());
    const office::CellRange filled = sheet->pasteText(1, 1, t.text);
    QGuiApplication::clipboard()->clear();
    sheet->setActiveCell({1, 1});
    // The pasted range tells how far the first row reaches. It is made bold even if the selection
    // was copied without titles.
    sheet->setBold({{1, 1}, {1, filled.last.col}}, true);
    sheet->autofitColumn(1);
    saveWorkbook(appbook, workbook);
    // Entered only after the save succeeded, so a failed save leaves no index row for a sheet that
    // is not in the file.
    enterTemporarySheet(project, phase, sheetName);
    return true;
}

} // namespace ad::app
