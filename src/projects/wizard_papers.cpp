/*
 * Reads a phase's paper index from zsjk1 (books) and zsjk2 (sheets) and deletes papers so that
 * index and disk agree. phasePapers builds the BookEntry values that PaperDeleter later takes, and
 * PaperPlace turns names and kinds into paths. Deletion keeps a fixed order, files first and then
 * the matching rows in one transaction, so a file that stays on disk still has a row pointing to
 * it. The kind decides which file is meant, because worksheets share one workbook while other
 * sheets have a file each.
 */
#include "projects/wizard_papers.h"
#include "app/books_generation.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

using papers::PaperKind::ExcelBook;
using papers::PaperKind::VerificationTable;
using papers::PaperKind::Worksheet;

QStringList phaseNames(db::Database &project)
{
    QStringList out;
    for (const auto &r : project.rows("SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh"))
        out << r.value(0).toString().trimmed();
    return out;
}

QVector<BookEntry> phasePapers(db::Database &project, const QString &phase)
{
    QVector<BookEntry> out;
    // DISTINCT compares the three columns together, so a book stored with two different onlyone
    // values comes out as two entries. Both then carry the same sheets, since the inner query
    // looks them up by book name and phase alone.
    const auto books = project.rows("SELECT DISTINCT bookbh, bookname, onlyone FROM zsjk1 "
                                    "WHERE sjjdname = ?1 AND bookname IS NOT NULL ORDER BY bookbh",
                                    {phase});
    for (const auto &b : books) {
        BookEntry e;
        e.book = b.value(1).toString();
        e.kind = b.value(2).toInt();
        for (const auto &s : project.rows("SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 "
                                          "AND sjjdname = ?2 ORDER BY sheetbh",
                                          {e.book, phase}))
            e.sheets.push_back({s.value(0).toString(), s.value(1).toInt()});
        out.push_back(e);
    }
    return out;
}

QStringList ledgerMonths(db::Database &project)
{
    QStringList out;
    if (!project.tableExists("flzyf"))
        return out;
    for (const auto &r : project.rows(app::ledgerMonthsSql("SELECT yf FROM {flzyf} WHERE yf NOT LIKE '%导入' AND yf NOT LIKE '%继承' "
                                      "ORDER BY yf")))
        out << r.value(0).toString();
    return out;
}

// The detail is ignored for a worksheet, so the worksheets of one book resolve to the same path.
// Code that deletes must not treat that path as belonging to a single sheet.
QString PaperPlace::file(const QString &book, int kind, const QString &detail) const
{
    // A worksheet lives in its book's workbook.
    if (kind == Worksheet)
        return papers::projectFilePath(workpath, key, phase, book, ExcelBook);
    return papers::projectFilePath(workpath, key, phase, book, kind, detail);
}

QString PaperPlace::stem(const QString &book, int kind, const QString &detail) const
{
    const QString f = file(book, kind, detail);
    // Cuts the last suffix and its dot: "a.b.xls" has 7 characters and a suffix of 3, so 7 - 3 - 1
    // leaves "a.b". The path must have an extension, as one character is taken for the dot in any
    // case.
    return f.left(f.size() - QFileInfo(f).suffix().size() - 1);
}

// The database and the Appbook are held by reference and must outlive the deleter.
PaperDeleter::PaperDeleter(db::Database &project, PaperPlace place, office::Appbook &excel)
    : m_db(project), m_place(std::move(place)), m_excel(excel)
{
}

bool PaperDeleter::removeFile(const QString &file, QStringList &kept)
{
    // A file that is already missing counts as removed, so its index row can still be cleared.
    if (!QFileInfo::exists(file))
        return true;
    if (release)
        release(file);
    if (QFile::remove(file))
        return true;
    kept << QDir::toNativeSeparators(file);
    return false;
}

void PaperDeleter::deleteVerificationRows(const QString &book, const QString &sheet)
{
    // An empty sheet name stands for the book itself and is looked up as "@"; rows under the names
    // of its sheets stay.
    const QString key = sheet.isEmpty() ? QStringLiteral("@") : sheet;
    // A table name cannot be a bound parameter, so it is spliced in from this fixed list while the
    // values stay bound. Either table may be absent.
    for (const char *table : {"zhtml12", "zhtml13"})
        if (m_db.tableExists(table))
            m_db.execute(QStringLiteral("DELETE FROM %1 WHERE sjjd = ?1 AND sjx = ?2 AND sjxx = ?3").arg(table),
                         {m_place.phase, book, key});
}

QString PaperDeleter::keptMessage(const QStringList &kept) const
{
    return QStringLiteral("以下文件无法删除（可能正被其他程序使用或没有权限），其底稿索引已保留：\n") +
           kept.join('\n');
}

// Goes on after a file fails, so one locked file does not hold back the others. Take a worksheet
// and two papers with files of their own, the second of them locked: the rows of the worksheet and
// the first paper go, while the locked paper's row and the zsjk1 row stay.
DeleteResult PaperDeleter::deleteBook(const BookEntry &book)
{
    DeleteResult res;
    if (book.kind == VerificationTable && !book.sheets.isEmpty()) {
        res.message = QStringLiteral("请先删除下一级底稿!");
        return res;
    }
    QStringList kept;
    // Worksheets live in the book's workbook; the other children have files
    // of their own.
    bool hasWorksheets = false;
    // The entries of worksheets are left at true and not used; the row loop reads workbookGone for
    // those.
    QVector<bool> childGone(book.sheets.size(), true);
    for (int i = 0; i < book.sheets.size(); ++i) {
        const SheetEntry &s = book.sheets[i];
        if (s.kind == Worksheet) {
            hasWorksheets = true;
            continue;
        }
        childGone[i] = removeFile(m_place.file(book.book, s.kind, s.sheet), kept);
    }
    bool workbookGone = true;
    if (hasWorksheets && book.kind != ExcelBook)
        workbookGone = removeFile(m_place.file(book.book, ExcelBook), kept);
    // For an ExcelBook this file is the workbook itself, so its removal also settles the
    // worksheets.
    bool bookFileGone = removeFile(m_place.file(book.book, book.kind), kept);
    if (book.kind == ExcelBook)
        workbookGone = bookFileGone;

    db::Transaction t(m_db);
    bool allGone = bookFileGone && workbookGone;
    for (int i = 0; i < book.sheets.size(); ++i) {
        const SheetEntry &s = book.sheets[i];
        const bool gone = s.kind == Worksheet ? workbookGone : childGone[i];
        allGone = allGone && gone;
        if (!gone)
            continue;
        m_db.execute("DELETE FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND sheetname = ?3",
                     {book.book, m_place.phase, s.sheet});
        if (s.kind == VerificationTable)
            deleteVerificationRows(book.book, s.sheet);
    }
    if (allGone) {
        m_db.execute("DELETE FROM zsjk1 WHERE bookname = ?1 AND sjjdname = ?2", {book.book, m_place.phase});
        // Also clears rows that the passed BookEntry did not list, such as sheets indexed after it
        // was read.
        m_db.execute("DELETE FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2", {book.book, m_place.phase});
        if (book.kind == VerificationTable)
            deleteVerificationRows(book.book, {});
    }
    t.commit();
    // Some sheet rows may be gone even when this is false, so false does not mean that the index
    // is unchanged.
    res.removed = res.bookRemoved = allGone;
    if (!kept.isEmpty())
        res.message = keptMessage(kept);
    return res;
}

// A worksheet is cut out of the shared workbook, while another kind loses its own file. The row is
// deleted last, because each failure before it returns early and must leave the row in place.
DeleteResult PaperDeleter::deleteSheet(const BookEntry &book, const QString &sheet)
{
    DeleteResult res;
    int kind = 0;
    for (const SheetEntry &s : book.sheets)
        if (s.sheet == sheet)
            kind = s.kind;
    if (kind == Worksheet) {
        if (book.sheets.size() == 1) // its only paper: the whole book goes
            return deleteBook(book);
        const QString file = m_place.file(book.book, Worksheet);
        if (QFileInfo::exists(file)) {
            // A position above 0 means found. wasOpen matters for the refusal below: a workbook
            // that was already open stays open there, and one opened just for this check is closed
            // again.
            int pos = m_excel.findByPath(file);
            const bool wasOpen = pos > 0;
            if (!wasOpen)
                pos = m_excel.open(file);
            office::Workbook *wb = pos > 0 ? m_excel.item(pos) : nullptr;
            if (!wb) {
                res.message = m_excel.lastError();
                return res;
            }
            office::Worksheet *ws = wb->sheet(sheet);
            if (ws && wb->sheetCount() <= 1) {
                // The book's other papers are not worksheets: dropping the row
                // would leave a workbook that no index row names.
                if (!wasOpen)
                    m_excel.close(wb, office::Appbook::CloseMode::Discard);
                res.message = QStringLiteral("工作表“%1”是工作簿中仅有的一张工作表，不能单独删除；"
                                             "如不再需要，请删除整个底稿“%2”。")
                                  .arg(sheet, book.book);
                return res;
            }
            // A sheet that the workbook does not have needs no edit or save; its index row is
            // still dropped below.
            if (ws) {
                wb->deleteSheet(ws->index());
                if (wb->sheet(0))
                    wb->setActiveSheet(0);
                if (!m_excel.save(wb)) {
                    res.message = QStringLiteral("工作簿无法保存，工作表未删除：") + m_excel.lastError();
                    // Discarding the in-memory deletion leaves no open copy without the sheet
                    // beside the row that stays.
                    m_excel.close(wb, office::Appbook::CloseMode::Discard);
                    return res;
                }
            }
            m_excel.close(wb, office::Appbook::CloseMode::Discard);
        }
    } else {
        QStringList kept;
        if (!removeFile(m_place.file(book.book, kind, sheet), kept)) {
            res.message = keptMessage(kept);
            return res;
        }
    }
    db::Transaction t(m_db);
    m_db.execute("DELETE FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND sheetname = ?3",
                 {book.book, m_place.phase, sheet});
    if (kind == VerificationTable)
        deleteVerificationRows(book.book, sheet);
    t.commit();
    res.removed = true;
    return res;
}

} // namespace ad::projects
