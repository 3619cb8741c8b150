/*
 * Builds two sorts of Word draft from an audit project. For notes and issues, gatherRegions scans
 * comments in the indexed workbooks and stores the marked cell regions in a table;
 * writeRegionDraft later reads that table and copies the cells into a document, so it shows what
 * the last gathering stored. writeAuditReportDraft needs no gathering: it combines database lines
 * with one sheet of a statement workbook. Both writers take the same path: copy a blank over the
 * old draft, write the title, add content, save, then register the book in the index. Problems
 * with single papers become text in the result, while a missing blank or failed copy throws
 * OfficeError.
 */
#include "reports/report_drafts.h"
#include "app/books_generation.h"

#include "fetch/formula_text.h"
#include "platform/sys/output_file.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "reports/statements.h"
#include "reports/verification_table.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace ad::reports {

namespace {

// Serves both as part of the draft's file name and as the phase key in the index tables, so files
// and rows agree only while both use this one value.
const QString kPhase = QStringLiteral("审计报告");

// Callers may pass no callback, and calling an empty std::function would throw, hence the test.
void report(const std::function<void(int)> &progress, int percent)
{
    if (progress)
        progress(percent);
}

// The parts are joined as they are, with no separator after workpath, so workpath has to end with
// one. The result is also the key for finding an open workbook and for the cache in
// writeRegionDraft.
QString workbookFile(const QString &workpath, const QString &key, const QString &phase, const QString &book)
{
    return workpath + key + "-" + phase + "-" + book + QString::fromLatin1(papers::WorkbookExtension);
}

// A paper workbook: the copy open in the workspace (what the auditor sees),
// else the file. `owned` keeps a workbook opened here alive.
office::Workbook *paperWorkbook(const QString &file, office::Appbook *excel,
                                std::unique_ptr<office::Workbook> &owned, QString &why)
{
    // Only a positive index counts as found; -1 stands in when there is no Appbook. The open copy
    // is looked for before the disk is checked, so a workbook that is open is used even if its
    // file is gone.
    const int open = excel ? excel->findByPath(file) : -1;
    if (open > 0)
        return excel->item(open);
    if (!QFileInfo::exists(file)) {
        why = QStringLiteral("文件不存在");
        return nullptr;
    }
    // An OfficeError is turned into a reason in `why`, so a caller looping over many papers can
    // note this one and go on. The returned pointer is valid only as long as `owned`, or the
    // Appbook's own copy, lives.
    try {
        owned = office::Workbook::open(file);
        return owned.get();
    } catch (const office::OfficeError &e) {
        why = e.message();
        return nullptr;
    }
}

// The blank copied over the draft's file, a copy open in Word closed first.
std::unique_ptr<office::Document> freshDraft(const QString &file, const QString &blank, office::Appword *word)
{
    // Checked before anything is closed or overwritten: with no blank, the previous draft and its
    // Word window stay as they were.
    if (!QFileInfo::exists(blank))
        throw office::OfficeError(QStringLiteral("找不到草稿的空白文档：%1").arg(blank));
    // Word's documents are looked up by the path without its extension, so the extension's length
    // is cut from the end. Closing has to come before the copy below replaces the file.
    if (word) {
        // The draft is made again from the blank, so there is nothing to keep.
        const int open = word->findByCaption(file.left(file.size() - int(qstrlen(papers::DocumentExtension))));
        if (open > 0)
            word->close(open, office::Appword::SaveOption::DoNotSave);
    }
    // copyToOutputFile answers with an empty text on success and a reason otherwise. The reason is
    // raised as an exception because there is no draft to write into without the copy.
    if (const QString why = sys::copyToOutputFile(blank, file, QStringLiteral("草稿")); !why.isEmpty())
        throw office::OfficeError(QStringLiteral("无法建立草稿：%1").arg(why));
    return office::Document::open(file);
}

const office::RunFormat kHeading{{}, {}, 20.0, QStringLiteral("黑体")};
const office::RunFormat kUnderlined{{}, true, {}, {}};

// The title at the bookmark 表头: `title`, a paragraph mark and "草稿".
void writeTitle(office::Document &doc, const QString &title)
{
    // The order matters: `at` holds a paragraph index taken before the changes. The "草稿" paragraph
    // is filled and formatted first, and the title is inserted above it last, because the
    // insertion moves that paragraph down by one and the index would then point to the title.
    if (const auto at = doc.bookmarkRange(QStringLiteral("表头"))) {
        doc.setBookmarkText(QStringLiteral("表头"), QStringLiteral("草稿"));
        doc.formatParagraph(at->firstParagraph, kHeading);
        doc.setAlignment(at->firstParagraph, office::Alignment::Center);
        doc.insertParagraphBefore(at->firstParagraph, title, kHeading, office::Alignment::Center);
    } else {
        // Without the bookmark the same two lines go to the end of the document; the newline
        // splits the text into two paragraphs.
        doc.appendParagraph(title + QStringLiteral("\n草稿"), kHeading, office::Alignment::Center);
    }
}

void spacer(office::Document &doc, int count = 1)
{
    for (int i = 0; i < count; ++i)
        doc.appendParagraph(QStringLiteral("  "));
}

// "来源: …" linked to a cell of a workbook, then the cells' shown texts as a table.
void writeCells(office::Document &doc, const office::Worksheet &sheet, const office::CellRange &range,
                const QString &source, const QString &file, const QString &subAddress)
{
    // `range` counts from 1 and includes both ends, while the table's cells count from 0. For rows
    // 5 to 7 and columns 4 to 5 the table gets 7-5+1 = 3 rows and 5-4+1 = 2 columns, and table
    // cell (0, 0) takes the text of sheet cell (5, 4).
    spacer(doc);
    const QString line = QStringLiteral("来源: ") + source;
    const int p = doc.appendParagraph(line);
    // The link spans the whole line, "来源: " included, and uses the paragraph index that
    // appendParagraph returned, so it must be set on that same paragraph.
    doc.addHyperlink(office::TextRange::within(p, 0, int(line.size())), file, subAddress);
    spacer(doc, 2);
    const int rows = range.last.row - range.first.row + 1, columns = range.last.col - range.first.col + 1;
    office::DocumentTable table = doc.addTable(rows, columns);
    table.setTitle(source);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The displayed text is taken, not the raw value, so 1234.5 with the format "#,##0.00"
            // arrives as "1,234.50".
            const QString text = sheet.displayText(range.first.row + r, range.first.col + c);
            if (!text.isEmpty())
                table.setCellText(r, c, text);
        }
    spacer(doc);
}

// The book of the draft in the paper index: phase 审计报告 (6), a Word book
// of its own without sheets.
void registerDraft(db::Database &project, const QString &book)
{
    // The three index tables are changed in one transaction. Rebuilding a draft repeats this call,
    // so each insert is guarded by a count and adds no second row.
    db::Transaction tx(project);
    if (project.scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {kPhase, book}).toInt() == 0)
        project.execute("INSERT INTO zsjk1 (sjjdname, bookname, jdbh, bookbh, onlyone) VALUES (?1, ?2, 6, 2, 2)",
                        {kPhase, book});
    // Sheet rows left under this book's name are removed each time, which keeps the book without
    // sheets in the index.
    project.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2", {kPhase, book});
    if (project.scalar("SELECT COUNT(*) FROM zsjjdk1 WHERE sjjdname = ?1", {kPhase}).toInt() == 0)
        project.execute("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES (?1, 6)", {kPhase});
    tx.commit();
}

// A written line stops at its first NUL.
QString lineText(const QString &text)
{
    // A QString may carry a NUL in its middle. "ab", NUL, "cd" becomes "ab"; a text that starts
    // with NUL becomes an empty line, which callers still add.
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

} // namespace

// Everything that differs between the two kinds is held here, so gathering and drafting share one
// code path. The table name is spliced into SQL text, as a table name can't be bound as a
// parameter; it must stay a fixed literal.
RegionDraftKind regionDraftKind(RegionKind kind)
{
    if (kind == RegionKind::Notes)
        return {QStringLiteral("zbbfzk1"), fetch::label::note, QStringLiteral("报表附注草稿"),
                QStringLiteral("-审计报告-报表附注汇总"), QStringLiteral("报表附注产生")};
    return {QStringLiteral("zsjwtk1"), fetch::label::issue, QStringLiteral("审计问题草稿"),
            QStringLiteral("-审计报告-审计问题汇总"), QStringLiteral("审计问题汇总")};
}

// "行,3,列,2" gives {3, 2}. With "行,3,列,2,9" the column part is "2,9", which is no number, so the
// result is {3, 0}. Missing fields read as empty and also give 0. Negative numbers pass through
// unchanged; writeRegionDraft raises them to 0.
QPair<int, int> regionSize(const QString &settingsLine)
{
    // "行,R,列,C" (rows and columns): the second and the fourth field.
    const QStringList f = settingsLine.split(',');
    bool ok = false;
    int rows = f.value(1).trimmed().toInt(&ok);
    if (!ok)
        rows = 0;
    // The column extent is all that follows the third comma.
    const QString rest = f.size() > 3 ? QStringList(f.mid(3)).join(',') : QString();
    int columns = rest.trimmed().toInt(&ok);
    if (!ok)
        columns = 0;
    return {rows, columns};
}

RegionGathering gatherRegions(db::Database &project, RegionKind kind, const QString &workpath, const QString &key,
                              office::Appbook *excel, const std::function<void(int)> &progress)
{
    const RegionDraftKind k = regionDraftKind(kind);
    report(progress, 0);
    // Grouping yields one row per book and phase even when the index lists several sheets of it.
    // Sorting by the lowest rowid keeps the order of first entry, and the position in this list
    // becomes the stored bookbh.
    const auto books = project.rows(
        "SELECT bookname, sjjdname FROM zsjk2 WHERE sheetlx = '4' AND "
        "(sjjdname <> '会计报表' OR bookname <> '报表模板') GROUP BY bookname, sjjdname ORDER BY MIN(rowid)");
    struct Region {
        QString phase, book, sheet;
        int bookbh, sheetbh, notebh, row, col, rows, cols;
    };
    QVector<Region> found;
    RegionGathering out;
    for (int i = 0; i < books.size(); ++i) {
        // The cast avoids integer division, which would give 0 for each book. Three books report
        // 0, 17 and 33.
        report(progress, int(std::lround(double(i) / books.size() * 50)));
        const QString name = books[i][0].toString(), phase = books[i][1].toString();
        std::unique_ptr<office::Workbook> owned;
        QString why;
        office::Workbook *book = paperWorkbook(workbookFile(workpath, key, phase, name), excel, owned, why);
        if (!book) {
            // An unreadable paper is named and passed over, but it still uses up its number, so
            // bookbh can have gaps.
            out.unreadable << QStringLiteral("%1-%2（%3）").arg(phase, name, why);
            continue;
        }
        ++out.workbooks;
        for (int s = 0; s < book->sheetCount(); ++s) {
            const office::Worksheet *sheet = book->sheet(s);
            const QList<office::Comment> comments = sheet->comments();
            for (int j = 0; j < comments.size(); ++j) {
                // The marker has to be a whole line of the comment but may stand below other
                // lines. Its settings are taken from the line right after it; if there is none,
                // value() yields an empty text and the size is {0, 0}.
                const QStringList lines = fetch::formulaLines(comments[j].text);
                const qsizetype at = lines.indexOf(k.marker);
                if (at < 0)
                    continue;
                // A marker without a settings line marks its cell alone.
                const auto [rows, cols] = regionSize(lines.value(at + 1));
                // The comment number counts all comments of the sheet, marked or not: if the
                // first, fourth and fifth carry the marker, notebh is 1, 4 and 5. Together with
                // bookbh and sheetbh it gives the order in which the draft lists the regions.
                found.append({phase, name, papers::normaliseSheetName(sheet->name()), i, s + 1, j + 1,
                              comments[j].pos.row, comments[j].pos.col, rows, cols});
            }
        }
    }
    // All workbooks have been read by now, so an exception while reading leaves the old rows
    // untouched. The delete has no condition: regions of a paper that was unreadable this time
    // disappear as well, until a later gathering can read it.
    db::Transaction tx(project);
    project.execute(QStringLiteral("DELETE FROM %1").arg(k.table));
    db::Statement insert = project.prepare(
        QStringLiteral("INSERT INTO %1 (sjjdname, bookname, sheetname, bookbh, sheetbh, notebh, zrow, zcol, zfwrow, "
                       "zfwcol) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
            .arg(k.table));
    // The one prepared statement serves all rows, and it must be reset after each run before it
    // can be bound again. The bound values follow the column order of the insert.
    for (const Region &r : found) {
        insert.bindAll({r.phase, r.book, r.sheet, r.bookbh, r.sheetbh, r.notebh, r.row, r.col, r.rows, r.cols});
        insert.run();
        insert.reset();
    }
    tx.commit();
    out.regions = int(found.size());
    report(progress, 50);
    return out;
}

// Only the file name carries the "@"; registerDraft gets the book name without it.
QString draftFile(const QString &workpath, const QString &key, const QString &book)
{
    return workpath + key + "-" + kPhase + "-" + book + "@" + QString::fromLatin1(papers::DocumentExtension);
}

DraftResult writeRegionDraft(db::Database &project, RegionKind kind, const QString &workpath, const QString &key,
                             const QString &sourcepath, office::Appbook *excel, office::Appword *word,
                             const std::function<void(int)> &progress)
{
    const RegionDraftKind k = regionDraftKind(kind);
    DraftResult out;
    out.file = draftFile(workpath, key, k.book);
    // The blank in sourcepath has the same name as the book, without key, phase or "@". From here
    // on the previous draft is gone.
    auto doc = freshDraft(out.file, sourcepath + k.book + QString::fromLatin1(papers::DocumentExtension), word);
    writeTitle(*doc, key + k.title);
    spacer(*doc, 2);

    // An empty text names no paper; a null one is kept and then found missing.
    const auto regions = project.rows(
        QStringLiteral("SELECT sjjdname, bookname, sheetname, zrow, zcol, zfwrow, zfwcol FROM %1 "
                       "WHERE (sjjdname IS NULL OR length(sjjdname) > 0) AND (bookname IS NULL OR length(bookname) > 0) "
                       "AND (sheetname IS NULL OR length(sheetname) > 0) ORDER BY bookbh, sheetbh, notebh")
            .arg(k.table));
    // Keeps workbooks opened here alive for the whole run, so several regions of one paper open
    // its file once. Copies open in Excel belong to the Appbook and are not stored, so they are
    // looked up again for each region. Failures are not remembered either: a missing paper with
    // three regions is named three times.
    QHash<QString, std::shared_ptr<office::Workbook>> opened;
    for (int i = 0; i < regions.size(); ++i) {
        // Continues the scale where gatherRegions ended: four regions report 50, 63, 75 and 88.
        report(progress, 50 + int(std::lround(double(i) / regions.size() * 50)));
        const QVariantList &r = regions[i];
        const QString phase = r[0].toString(), book = r[1].toString(), sheetName = r[2].toString();
        const int row = r[3].toInt(), col = r[4].toInt();
        const int rows = qMax(0, r[5].toInt()), cols = qMax(0, r[6].toInt());
        const QString place = QStringLiteral("%1-%2-%3").arg(phase, book, sheetName);
        const QString file = workbookFile(workpath, key, phase, book);
        office::Workbook *wb = nullptr;
        if (auto it = opened.find(file); it != opened.end()) {
            wb = it->get();
        } else {
            std::unique_ptr<office::Workbook> owned;
            QString why;
            wb = paperWorkbook(file, excel, owned, why);
            if (!wb) {
                out.skipped << QStringLiteral("%1-%2（%3）").arg(phase, book, why);
                continue;
            }
            // Moving the pointer does not move the workbook itself, so `wb` stays valid after
            // ownership passes to the cache. Without this the workbook would be destroyed at the
            // end of this block while `wb` is still in use below.
            if (owned)
                opened.insert(file, std::shared_ptr<office::Workbook>(std::move(owned)));
        }
        // toString() turns a null name into an empty one, so null is tested on the original value
        // and treated as a missing sheet.
        const office::Worksheet *sheet = r[2].isNull() ? nullptr : wb->sheet(sheetName);
        if (!sheet) {
            out.skipped << QStringLiteral("%1（工作表不存在）").arg(place);
            continue;
        }
        // Cells count from 1. A null position reads as 0 and is caught here too.
        if (row < 1 || col < 1) {
            out.skipped << QStringLiteral("%1（单元格位置不对：行%2列%3）").arg(place).arg(row).arg(col);
            continue;
        }
        // The numbers count the selection's rows and columns: the region is
        // the selection (a mark written as 0 rows or columns: its cell alone).
        const office::CellPos last{row + qMax(1, rows) - 1, col + qMax(1, cols) - 1};
        // D5 marked as 3 rows by 2 columns runs from row 5, column 4 to row 7, column 5, since
        // 5+3-1 = 7 and 4+2-1 = 5. On a sheet named 明细 its link goes to "明细!r5c4".
        writeCells(*doc, *sheet, {{row, col}, last}, place, file,
                   sheetName + "!r" + QString::number(row) + "c" + QString::number(col));
        ++out.parts;
    }
    // The note depends on the query finding no rows, not on `parts`. When rows exist but all were
    // skipped, emptyNote stays empty and `skipped` holds the reasons.
    if (regions.isEmpty()) {
        const QString what = kind == RegionKind::Notes ? QStringLiteral("报表附注") : QStringLiteral("审计问题");
        out.emptyNote = QStringLiteral("没有%1：工作底稿中还没有标出%1区域。请在底稿中选定区域，用 底稿附注 > %1 > "
                                       "制作 标出，再重做%2。")
                            .arg(what, k.book);
        doc->appendParagraph(out.emptyNote, kUnderlined);
    }
    // Saving comes first, so a failed save that throws does not leave a new entry in the index.
    doc->save();
    registerDraft(project, k.book);
    report(progress, 100);
    return out;
}

QStringList basicInformationLines(db::Database &project)
{
    QStringList lines{QStringLiteral("----")};
    for (const QVariantList &r : project.rows("SELECT xm, sm FROM zsjxmjb1 WHERE bh >= 100 ORDER BY bh"))
        if (!r[0].toString().isEmpty())
            lines << lineText(r[1].toString() + " :" + r[0].toString());
    // Item 40 is listed after the items from 100 up, despite its lower number. If its row exists
    // the line is written even without a value, as "label :"; if the row is missing there is no
    // line.
    const auto free = project.rows("SELECT xm, sm FROM zsjxmjb1 WHERE bh = 40");
    if (!free.isEmpty())
        lines << lineText(free[0][1].toString() + " :" + free[0][0].toString());
    lines << QStringLiteral("----");
    return lines;
}

QStringList findingsLines(db::Database &project)
{
    QStringList lines;
    // The list of tables comes from zhtml12 alone. A verification table with rows only in zhtml13
    // is therefore not listed, even if it holds amounts.
    const auto tables = project.rows("SELECT DISTINCT sjjd, sjx, sjxx FROM zhtml12 ORDER BY sjjd, sjx, sjxx");
    for (const QVariantList &t : tables) {
        const QVariantList k = {t[0], t[1], t[2]};
        // Field names are compared without regard to case, so "SJRDJE3" finds a row stored as
        // "sjrdje3". A missing row gives an empty text, which `add` below leaves out.
        const auto text = [&](const char *id) {
            return project.scalar("SELECT VAL FROM zhtml12 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3 AND lower(ID) = lower(?4)",
                                  k + QVariantList{QString::fromLatin1(id)})
                .toString();
        };
        // The column name can't be bound and is spliced in; only the literals VAL and VAL1 are
        // passed. The variant is returned as it is so that the caller can tell a null amount from
        // a number.
        const auto finding = [&](const char *id, const char *column) {
            return project
                .scalar(QStringLiteral("SELECT %1 FROM zhtml13 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3 AND "
                                       "lower(ID) = lower(?4)")
                            .arg(QString::fromLatin1(column)),
                        k + QVariantList{QString::fromLatin1(id)});
        };
        QString head = "-----" + t[0].toString() + "-" + t[1].toString();
        // "@" in the third key stands for no further name, so such a heading ends after the second
        // part, as in "-----phase-费用查证".
        if (t[2].toString() != "@")
            head += "-" + t[2].toString();
        lines << lineText(head);
        const auto add = [&](const QString &label, const QString &value) {
            if (!value.isEmpty())
                lines << lineText(label + value);
        };
        add(QStringLiteral("被审计单位:"), text("DW"));
        add(QStringLiteral("查核事项纪实:"), text("CHSXJX"));
        // Classifications and amounts are not paired by equal numbers: xcomb1 goes with SJRDJE3,
        // xcomb2 with SJRDJE1 and xcomb3 with SJRDJE2. Pairing them by digit would put amounts
        // beside the wrong classification.
        const std::pair<const char *, const char *> pairs[] = {
            {"xcomb1", "SJRDJE3"}, {"xcomb2", "SJRDJE1"}, {"xcomb3", "SJRDJE2"}};
        for (const auto &[list, amount] : pairs) {
            const QString classification = finding(list, "VAL").toString();
            const QVariant a = finding(amount, "VAL1");
            const QString money = a.isNull() || a.toString().isEmpty() ? QString() : formatAmount(a.toDouble());
            // Both halves are needed: a classification without an amount is dropped, and so is an
            // amount without a classification.
            if (!classification.isEmpty() && !money.isEmpty())
                lines << lineText(classification + QStringLiteral("--金额：") + money);
        }
        add(QStringLiteral("查核的根据:"), text("CHGJ"));
        add(QStringLiteral("被审计单位意见:"), text("BSDWYJ"));
        lines << QStringLiteral("------------");
    }
    return lines;
}

namespace {

// A statement workbook as 初始化 leaves it: its statement cells still hold
// the "#=" formulas that only a computation turns into figures.
bool statementUncomputed(const office::Workbook &book)
{
    // All sheets are searched, not just 指标, and the first text cell starting with "#=" decides.
    // The scan runs from cell (1, 1) to the end of the used range; cells of another type, such as
    // numbers, don't count.
    for (int s = 0; s < book.sheetCount(); ++s) {
        const office::Worksheet *sheet = book.sheet(s);
        const office::CellRange used = sheet->usedRange();
        for (int r = 1; r <= used.last.row; ++r)
            for (int c = 1; c <= used.last.col; ++c) {
                const office::CellValue v = sheet->value(r, c);
                if (v.type == office::CellValue::Text && v.text.startsWith(QStringLiteral("#=")))
                    return true;
            }
    }
    return false;
}

} // namespace

QString indicatorMonth(db::Database &project)
{
    // Months are compared as text, which for the form 202312 is also the order in time. With
    // 202311, 202312 and "999912导入" the result is 202312, because the suffix filter removes the
    // last one before sorting.
    return project
        .scalar(app::ledgerSql(project, "SELECT yf FROM {flzyf} WHERE yf NOT LIKE '%导入' AND yf NOT LIKE '%继承' ORDER BY yf DESC LIMIT 1"))
        .toString();
}

ReportDraft writeAuditReportDraft(db::Database &project, const QString &workpath, const QString &key,
                                  const QString &sourcepath, office::Appbook *excel, office::Appword *word)
{
    const QString book = QStringLiteral("审计报告草稿");
    ReportDraft out;
    out.file = draftFile(workpath, key, book);
    // Both database parts are read before freshDraft replaces the file, so a query that throws
    // leaves the previous draft in place.
    const QStringList basic = basicInformationLines(project);
    out.findings = findingsLines(project);
    auto doc = freshDraft(out.file, sourcepath + QStringLiteral("审计问题草稿") +
                                        QString::fromLatin1(papers::DocumentExtension),
                          word);
    writeTitle(*doc, key + QStringLiteral("-审计报告-审计报告"));
    spacer(*doc, 3);

    doc->appendParagraph(QStringLiteral("第一部份－基本情况"), kHeading, office::Alignment::Center);
    spacer(*doc, 3);
    for (const QString &line : basic)
        doc->appendParagraph(line, kUnderlined);
    spacer(*doc, 2);

    doc->appendParagraph(QStringLiteral("第二部份－审计查证问题\n汇总"), kHeading, office::Alignment::Center);
    spacer(*doc, 4);
    for (const QString &line : out.findings)
        doc->appendParagraph(line, kUnderlined);
    // Here emptyNote speaks of part two alone; parts one and three are written regardless.
    if (out.findings.isEmpty()) {
        out.emptyNote = QStringLiteral("没有审计查证问题：本项目还没有保存过审计查证表。请在审计实施中添加并填写审计查证表，"
                                       "再重做审计报告草稿。");
        doc->appendParagraph(out.emptyNote, kUnderlined);
    }
    spacer(*doc);

    doc->appendParagraph(QStringLiteral("第三部份－经济指标"), kHeading, office::Alignment::Center);
    spacer(*doc, 2);
    const QString month = indicatorMonth(project);
    // A figure the statements cannot give yet ("#VALUE!" from a statement
    // never computed) is replaced by a line saying what to run.
    if (month.isEmpty()) {
        out.indicatorsNote = QStringLiteral("没有经济指标：本项目还没有分类帐月份。请先做分类帐，再运行 财务帐表 > 初始化 和 算全年，然后重做审计报告草稿。");
    } else {
        const QString statementBook = monthBook(month);
        const QString file = workbookFile(workpath, key, kStatementPhase, statementBook);
        std::unique_ptr<office::Workbook> owned;
        QString why;
        // A statement neither on disk nor open in Excel was not initialised, which calls for other
        // advice than a file that exists but can't be read. That second case falls to the next
        // branch, where `why` has the reason.
        if (!QFileInfo::exists(file) && !(excel && excel->findByPath(file) > 0)) {
            out.indicatorsNote = QStringLiteral("没有经济指标：会计报表尚未初始化。请运行 财务帐表 > 初始化，再运行 算全年，然后重做审计报告草稿。");
        } else if (office::Workbook *wb = paperWorkbook(file, excel, owned, why); !wb) {
            out.indicatorsNote = QStringLiteral("没有经济指标：%1读不出（%2）。").arg(statementBook, why);
        } else if (const office::Worksheet *sheet = wb->sheet(QStringLiteral("指标")); !sheet) {
            // Each condition relies on the ones before it having failed: the sheet is asked for
            // only once the workbook is there, and cells are scanned only once the sheet is found.
            // `wb` and `sheet` stay in scope through the later branches.
            out.indicatorsNote = QStringLiteral("没有经济指标：%1中没有“指标”页。").arg(statementBook);
        } else if (statementUncomputed(*wb)) {
            out.indicatorsNote = QStringLiteral("没有经济指标：%1的会计报表尚未计算。请运行 财务帐表 > 算全年，然后重做审计报告草稿。")
                                     .arg(month);
        } else if (const office::CellRange used = sheet->usedRange(); used.last.row >= 1 && used.last.col >= 1) {
            // The copy starts at A1 even if the used range begins further in, matching the link's
            // r1c1. A used range of B2 to F12 gives a table of 12 rows and 6 columns.
            writeCells(*doc, *sheet, {{1, 1}, used.last}, kStatementPhase + "-" + statementBook + "-" + sheet->name(),
                       file, sheet->name() + "!r1c1");
            out.indicators = file;
            ++out.parts;
        }
    }
    // The note takes the place of the table under the third heading, so the reader of the document
    // sees the reason as well as the caller.
    if (!out.indicatorsNote.isEmpty())
        doc->appendParagraph(out.indicatorsNote, kUnderlined);
    doc->save();
    registerDraft(project, book);
    return out;
}

} // namespace ad::reports
