/*
 * Finds, numbers and inserts the index rows of one phase's papers, and ties those rows to the
 * files they describe. A command passes write() two steps: one that changes the disk and reports
 * what it did, often through copyPaperFile, and one that inserts rows through the add methods. If
 * the second step throws, the reported change is used to put the disk back. The queries and
 * inserts take the phase given to the constructor, so one writer serves one phase.
 */
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "platform/sys/output_file.h"
#include "platform/sys/path_name.h"

#include <QFile>
#include <QFileInfo>

namespace ad::papers {

QString PaperSite::file(const QString &book, int kind, const QString &detail) const
{
    // A worksheet has no file of its own, so detail is dropped and the path is that of the .xlsx
    // holding the sheet.
    if (kind == PaperKind::Worksheet)
        return projectFilePath(workpath, key, phase, book, PaperKind::ExcelBook);
    return projectFilePath(workpath, key, phase, book, kind, detail);
}

PaperIndexWriter::PaperIndexWriter(db::Database &project, QString phase) : m_db(project), m_phase(std::move(phase))
{
}

bool PaperIndexWriter::finddg(const QString &name, const QString &book, int kind) const
{
    // The 2 selects the sheet table and is not compared with the kind stored in a row. In the
    // other case book is ignored.
    if (kind == 2)
        return m_db.scalar("SELECT COUNT(*) FROM zsjk2 WHERE bookname = ?1 AND sheetname = ?2 AND sjjdname = ?3",
                           {book, name, m_phase})
                   .toInt() > 0;
    return m_db.scalar("SELECT COUNT(*) FROM zsjk1 WHERE bookname = ?1 AND sjjdname = ?2", {name, m_phase}).toInt() > 0;
}

bool PaperIndexWriter::bookNamed(const QString &book) const
{
    // The second query finds a book that has sheet rows but no row of its own in zsjk1.
    return finddg(book, {}, 1) ||
           m_db.scalar("SELECT COUNT(*) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2", {book, m_phase}).toInt() > 0;
}

int PaperIndexWriter::nextBookNumber() const
{
    // COALESCE turns the NULL of a phase without books into 0, so the first book gets 1. Gaps are
    // not filled: 1, 2, 5 leads to 6.
    return m_db.scalar("SELECT COALESCE(MAX(bookbh), 0) FROM zsjk1 WHERE sjjdname = ?1", {m_phase}).toInt() + 1;
}

int PaperIndexWriter::nextSheetNumber(const QString &book) const
{
    return m_db.scalar("SELECT COALESCE(MAX(sheetbh), 0) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2",
                       {book, m_phase})
               .toInt() + 1;
}

void PaperIndexWriter::adddatabase(const QString &name, const QString &book, int image)
{
    // image is one less than the kind, the reverse of imageOfKind: image 0 is stored as kind 1,
    // image 12 as kind 13.
    if (book.isEmpty())
        addBookRow(name, image + 1, nextBookNumber());
    else
        addSheetRow(book, name, image + 1, nextSheetNumber(book));
}

void PaperIndexWriter::addBookRow(const QString &book, int kind, int bookbh, int jdbh)
{
    m_db.execute("INSERT INTO zsjk1 (bookname, sjjdname, bookbh, onlyone, jdbh) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {book, m_phase, bookbh, kind, jdbh});
}

void PaperIndexWriter::addSheetRow(const QString &book, const QString &sheet, int kind, int sheetbh)
{
    m_db.execute("INSERT INTO zsjk2 (bookname, sheetname, sjjdname, sheetbh, sheetlx) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {book, sheet, m_phase, sheetbh, QString::number(kind)});
}

// Numbers follow the sheet order and ignore rows the book already has, so a book with existing
// sheet rows would get numbers twice.
void PaperIndexWriter::addexecl(const office::Workbook &workbook, const QString &book)
{
    for (int i = 0; i < workbook.sheetCount(); ++i)
        addSheetRow(book, normaliseSheetName(workbook.sheet(i)->name()), PaperKind::Worksheet, i + 1);
}

void PaperIndexWriter::write(const std::function<FileChange()> &makeFile, const std::function<void()> &writeRows)
{
    // Runs outside the try: if makeFile throws, nothing is undone here, so it has to clean up
    // after itself.
    const FileChange change = makeFile();
    try {
        // t lives inside the try block and is destroyed before the handler touches the files.
        // commit() is inside as well, so a failing commit also takes the files back.
        db::Transaction t(m_db);
        writeRows();
        t.commit();
    } catch (...) {
        for (const QString &f : change.created)
            QFile::remove(f);
        if (change.undo)
            change.undo();
        throw;
    }
}

PaperIndexWriter::FileChange copyPaperFile(const QString &from, const QString &to)
{
    // Returned empty when source and target are the same file; a later failure of the rows then
    // leaves the user's own file where it is.
    PaperIndexWriter::FileChange change;
    // A file picked from the working folder under its paper name is already in place.
    if (QFileInfo::exists(to) && QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return change;
    // The old content is kept in memory for undo. A target that cannot be read stops the command
    // here, before it is overwritten.
    QByteArray before;
    const bool existed = QFileInfo::exists(to);
    if (existed) {
        QFile old(to);
        if (!old.open(QIODevice::ReadOnly))
            throw PaperError(QStringLiteral("文件“%1”无法读取，可能正在使用。").arg(to));
        before = old.readAll();
        old.close();
    }
    // A new paper gets a new file's mode, never that of a read-only template
    // or a file from a CD: the paper is the auditor's to edit.
    if (const QString why = sys::copyToOutputFile(from, to, QStringLiteral("底稿文件")); !why.isEmpty())
        throw PaperError(QStringLiteral("无法复制文件“%1”：%2").arg(from, why));
    // A replaced file must not go into created, because write() deletes what is listed there and
    // the old paper would be lost. The lambda captures by value since it outlives this call.
    if (existed)
        change.undo = [to, before] { sys::writeOutputFile(to, before, QStringLiteral("底稿文件")); };
    else
        change.created << to;
    return change;
}

QString checkPaperName(const QString &name)
{
    if (const QString problem = sys::pathNameProblem(name, QStringLiteral("底稿名称")); !problem.isEmpty())
        return problem;
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (bad.contains(c) || c.unicode() < 32)
            return QStringLiteral("底稿名称“%1”含有不能用于文件名的字符（\\ / : * ? \" < > |）。").arg(name);
    // Inner spaces pass; "A " is refused here. Tabs and line breaks were already refused above as
    // control characters.
    if (name != name.trimmed())
        return QStringLiteral("底稿名称“%1”的首尾不能有空格。").arg(name);
    return {};
}

} // namespace ad::papers
