/*
 * Checks one drop against the template tables of the system database and the index of the project
 * database, then copies files and adds index rows. dock() picks one of three private methods by
 * whether the source and the target name a sheet. Each looks up its template row, refuses a name
 * already in the index, and hands PaperIndexWriter two steps: one copies files and returns a
 * FileChange, the other adds the rows. These checks run before the writer, so a refusal touches no
 * file. The static functions only read, to fill the trees a drop starts from and lands on.
 */
#include "projects/paper_docking.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "platform/sys/output_file.h"

#include <QFile>
#include <QFileInfo>

namespace ad::projects {

using papers::PaperError;
using papers::PaperIndexWriter;
using namespace papers::PaperKind;

namespace {

// Shared by the three docking methods so that a duplicate reads the same whichever way it was
// dropped; the tests compare this text word for word.
PaperError duplicate()
{
    return PaperError(QStringLiteral("模板名重复"));
}

// Several file changes taken back together.
struct FileChanges {
    // Kept in the order the copies were made, because merged() undoes them from the back.
    QVector<PaperIndexWriter::FileChange> changes;
    void add(PaperIndexWriter::FileChange c) { changes << std::move(c); }
    PaperIndexWriter::FileChange merged() const
    {
        PaperIndexWriter::FileChange out;
        // The undo below runs after this object is gone, so it captures its own copy of the list
        // and not this.
        const auto all = changes;
        for (const auto &c : all)
            out.created << c.created;
        out.undo = [all] {
            // Newest first: with changes A, B, C the undo runs C, B, A. A change without an undo
            // is skipped, while the merged one has an undo even when the list is empty.
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (it->undo)
                    it->undo();
        };
        return out;
    }
};

// Copies a template file; a missing one is passed over.
void copyIfThere(FileChanges &changes, const QString &from, const QString &to)
{
    if (!QFileInfo::exists(from))
        return;
    try {
        changes.add(papers::copyPaperFile(from, to));
    } catch (...) {
        // An exception here leaves the file step before it has returned a FileChange, so the
        // writer has nothing to take back. The earlier copies of the same drop are therefore
        // removed here: if a book's second detail fails, its own file and the first detail go too.
        // The original exception is then passed on.
        const PaperIndexWriter::FileChange done = changes.merged();
        for (const QString &f : done.created)
            QFile::remove(f);
        done.undo();
        throw;
    }
}

// Puts sheet of the template workbook into the project workbook target,
// replacing a sheet of the same name; the blank workbook first when target
// is absent.
PaperIndexWriter::FileChange copyWorksheet(const QString &from, const QString &sheet, const QString &target,
                                           const QString &blank)
{
    // Stays without created files or an undo on the early returns below, where the target has not
    // been touched yet.
    PaperIndexWriter::FileChange change;
    std::unique_ptr<office::Workbook> source;
    try {
        source = office::Workbook::open(from);
    } catch (const std::exception &) {
        return change;  // a missing template workbook copies nothing
    }
    // ws is a raw pointer obtained from source, so source has to stay open until copySheet() is
    // done.
    office::Worksheet *ws = source->sheet(sheet);
    if (!ws)
        return change;
    // Must be read before the blank workbook is copied to target; afterwards the file would exist
    // in either case and restore could not tell a new workbook from an old one.
    const bool existed = QFileInfo::exists(target);
    QByteArray before;
    if (existed) {
        QFile f(target);
        if (!f.open(QIODevice::ReadOnly))
            throw PaperError(QStringLiteral("无法读取底稿文件：%1").arg(target));
        before = f.readAll();
    } else if (!QFileInfo::exists(blank)) {
        // The blank workbook is needed only when target is absent, so a project that already has
        // the workbook can dock without it.
        throw PaperError(QStringLiteral("找不到空白工作簿：%1").arg(blank));
    } else if (const QString why = sys::copyToOutputFile(blank, target, QStringLiteral("底稿文件")); !why.isEmpty()) {
        throw PaperError(why);
    }
    // Captures path, flag and old bytes by value, since it also serves as the undo that runs after
    // this function has returned. A workbook made here is deleted; one that was there gets its
    // former bytes back.
    auto restore = [target, existed, before] {
        if (!existed) {
            QFile::remove(target);
            return;
        }
        sys::writeOutputFile(target, before, QStringLiteral("底稿文件"));
    };
    try {
        auto dest = office::Workbook::open(target);
        // The old sheet goes first so that the copy can take its name. dockSheet has already
        // refused names in the index, so a sheet found here is one the workbook holds without an
        // index row.
        if (office::Worksheet *old = dest->sheet(sheet))
            dest->deleteSheet(old->index());
        source->copySheet(ws->index(), *dest, sheet);
        dest->save();
    } catch (const std::exception &e) {
        // dest was declared inside the try block, so the open workbook is already destroyed when
        // the file is put back.
        restore();
        throw PaperError(QStringLiteral("工作表“%1”无法复制到 %2：%3").arg(sheet, target, QString::fromUtf8(e.what())));
    }
    // A newly made target is not listed in created, because restore removes it by itself.
    change.undo = restore;
    return change;
}

} // namespace

// Both databases are held by reference and must outlive the docker. root and sourcepath are joined
// to names without a separator, so each has to end in one.
PaperDocker::PaperDocker(db::Database &project, db::Database &system, QString root, QString workpath, QString key,
                         QString sourcepath)
    : m_project(project), m_system(system), m_root(std::move(root)), m_workpath(std::move(workpath)),
      m_key(std::move(key)), m_sourcepath(std::move(sourcepath))
{
}

QString PaperDocker::templatePath(const DockSource &source, const QString &fileName) const
{
    // With root "T/", set "S" and phase "P", the file "a.xlsx" becomes "T/S/P/a.xlsx".
    return m_root + source.set + "/" + source.phase + "/" + fileName;
}

QString PaperDocker::projectPath(const QString &phase, const QString &book, int kind, const QString &detail) const
{
    return papers::projectFilePath(m_workpath, m_key, phase, book, kind, detail);
}

bool PaperDocker::dock(const DockSource &source, const DockTarget &target)
{
    if (target.book.isEmpty() || target.phase.isEmpty() || source.book.isEmpty())
        return false;
    // The source sheet is tested first: a sheet or detail joins target.book whether it was dropped
    // on the book or on one of its sheets. target.sheet matters only when a whole book is dropped.
    if (!source.sheet.isEmpty())
        return dockSheet(source, target);
    return target.sheet.isEmpty() ? dockBook(source, target) : dockBookAsDetail(source, target);
}

bool PaperDocker::dockBook(const DockSource &source, const DockTarget &target)
{
    const auto found = m_system.rows("SELECT onlyone, bookbh FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 "
                                     "AND bookname = ?3 AND LENGTH(bookname) > 0",
                                     {source.set, source.phase, source.book});
    if (found.isEmpty())
        throw PaperError(QStringLiteral("底稿模板中没有底稿“%1”。").arg(source.book));
    const int kind = found[0][0].toInt();
    const int bookbh = found[0][1].toInt();
    // Looks in the target phase only, so the same book may stand in several phases. target.book
    // plays no part here: the new book keeps its template name beside it.
    if (m_project.scalar("SELECT COUNT(*) FROM zsjk1 WHERE bookname = ?1 AND sjjdname = ?2",
                         {source.book, target.phase})
            .toInt() > 0)
        throw duplicate();
    // Read before writing because both steps need it: the first to find the detail files, the
    // second to add the rows in sheetbh order.
    const auto sheets = m_system.rows("SELECT sheetname, sheetlx, sheetbh FROM zsjk2 WHERE mbmc = ?1 "
                                      "AND sjjdname = ?2 AND bookname = ?3 ORDER BY sheetbh",
                                      {source.set, source.phase, source.book});
    PaperIndexWriter writer(m_project, target.phase);
    writer.write(
        [&] {
            FileChanges changes;
            // The book's own file: the workbook, or the "@" file of a document or picture.
            copyIfThere(changes, templatePath(source, papers::templateFileName(source.book, kind)),
                        projectPath(target.phase, source.book, kind));
            for (const QVariantList &s : sheets) {
                // Worksheets live inside the book's workbook and came along with the copy above;
                // only details with a file of their own are left to copy. Blank names have no file
                // to look for.
                const int sheetKind = s[1].toInt();
                if (s[0].toString().trimmed().isEmpty() || !papers::isDetailKind(sheetKind) || sheetKind == Worksheet)
                    continue;
                copyIfThere(changes,
                            templatePath(source, papers::templateFileName(source.book, sheetKind, s[0].toString())),
                            projectPath(target.phase, source.book, sheetKind, s[0].toString()));
            }
            return changes.merged();
        },
        [&] {
            // Rows are added for every template sheet, including the worksheets and blank names
            // that the file loop passed over.
            writer.addBookRow(source.book, kind, bookbh);
            for (const QVariantList &s : sheets)
                writer.addSheetRow(source.book, s[0].toString(), s[1].toInt(), s[2].toInt());
        });
    return true;
}

bool PaperDocker::dockSheet(const DockSource &source, const DockTarget &target)
{
    const auto found = m_system.rows("SELECT sheetlx, sheetbh FROM zsjk2 WHERE mbmc = ?1 AND sjjdname = ?2 "
                                     "AND bookname = ?3 AND sheetname = ?4",
                                     {source.set, source.phase, source.book, source.sheet});
    if (found.isEmpty())
        throw PaperError(QStringLiteral("底稿模板中没有表页“%1”。").arg(source.sheet));
    const int kind = found[0][0].toInt();
    const int sheetbh = found[0][1].toInt();
    const bool worksheet = kind == Worksheet;
    // Excel does not let two sheet names in a workbook differ by case alone, so an indexed "Cash"
    // also blocks the worksheet "CASH". Other kinds are separate files and are compared exactly.
    if (m_project.scalar(worksheet ? "SELECT COUNT(*) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 "
                                     "AND UPPER(sheetname) = UPPER(?3)"
                                   : "SELECT COUNT(*) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 "
                                     "AND sheetname = ?3",
                         {target.book, target.phase, source.sheet})
            .toInt() > 0)
        throw duplicate();
    PaperIndexWriter writer(m_project, target.phase);
    writer.write(
        [&] {
            // Both paths use ExcelBook whatever the target book's own kind is, so a worksheet
            // dropped on a Word book gets a workbook beside the document.
            if (worksheet)
                return copyWorksheet(templatePath(source, papers::templateFileName(source.book, ExcelBook)),
                                     source.sheet, projectPath(target.phase, target.book, ExcelBook),
                                     m_sourcepath + "onlyone.xlsx");
            FileChanges changes;
            // A kind without a detail file leaves the change empty, and the drop then consists of
            // the index row alone.
            if (!source.sheet.trimmed().isEmpty() && papers::isDetailKind(kind))
                copyIfThere(changes, templatePath(source, papers::templateFileName(source.book, kind, source.sheet)),
                            projectPath(target.phase, target.book, kind, source.sheet));
            return changes.merged();
        },
        [&] { writer.addSheetRow(target.book, source.sheet, kind, sheetbh); });
    return true;
}

bool PaperDocker::dockBookAsDetail(const DockSource &source, const DockTarget &target)
{
    const auto found = m_system.rows("SELECT onlyone FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 "
                                     "AND bookname = ?3 AND LENGTH(bookname) > 0",
                                     {source.set, source.phase, source.book});
    if (found.isEmpty())
        throw PaperError(QStringLiteral("底稿模板中没有底稿“%1”。").arg(source.book));
    const int kind = found[0][0].toInt();
    // A detail cannot hold sheets of its own, so one named sheet under the template book is enough
    // to turn the drop down below.
    const bool hasChildren =
        m_system.scalar("SELECT COUNT(*) FROM zsjk2 WHERE mbmc = ?1 AND sjjdname = ?2 AND bookname = ?3 "
                        "AND LENGTH(sheetname) > 0",
                        {source.set, source.phase, source.book})
            .toInt() > 0;
    const int detailKind = papers::detailKindOf(kind);
    // Returns false instead of throwing, and does so before the duplicate check, so a drop that
    // does not apply is never reported as a duplicate.
    if (hasChildren || kind == ExcelBook || !papers::isDetailKind(detailKind) || detailKind == Worksheet)
        return false;
    if (m_project.scalar("SELECT COUNT(*) FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND sheetname = ?3",
                         {target.book, target.phase, source.book})
            .toInt() > 0)
        throw duplicate();
    PaperIndexWriter writer(m_project, target.phase);
    writer.write(
        [&] {
            FileChanges changes;
            // The template file is found under the book's kind, but the copy is named by
            // detailKind under target.book, with the source book's name as the detail name.
            copyIfThere(changes, templatePath(source, papers::templateFileName(source.book, kind)),
                        projectPath(target.phase, target.book, detailKind, source.book));
            return changes.merged();
        },
        [&] { writer.addSheetRow(target.book, source.book, detailKind, 0); });
    return true;
}

QStringList PaperDocker::projectPhases(db::Database &project)
{
    return phaseNames(project);
}

QVector<BookEntry> PaperDocker::projectBooks(db::Database &project, const QString &phase)
{
    return phasePapers(project, phase);
}

QVector<BookEntry> PaperDocker::templateBooks(db::Database &system, const QString &set, const QString &phase)
{
    QVector<BookEntry> out;
    // Grouping turns repeated rows of one book into a single entry with the lowest onlyone as its
    // kind. The lowest bookbh sets its place: rows with 7 and 3 sort as 3, and equal numbers fall
    // back to the name.
    for (const QVariantList &b :
         system.rows("SELECT bookname, MIN(onlyone) FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 "
                     "AND LENGTH(bookname) > 0 GROUP BY bookname ORDER BY MIN(bookbh), bookname",
                     {set, phase})) {
        BookEntry e{b[0].toString(), b[1].toInt(), {}};
        // Runs once per book and sorts by name, unlike dockBook, which follows sheetbh. The
        // parameters stand in another order than in the query above, with the book first and the
        // set last.
        for (const QVariantList &s :
             system.rows("SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 AND mbmc = ?3 "
                         "AND LENGTH(sheetname) > 0 ORDER BY sheetname",
                         {e.book, phase, set}))
            e.sheets.push_back({s[0].toString(), s[1].toInt()});
        out << e;
    }
    return out;
}

} // namespace ad::projects
