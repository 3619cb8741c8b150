/*
 * Copies papers from a template set into a phase of the project, files and index rows together.
 * drop() looks at what was dragged and where it landed, then hands over to dropBook or dropSheet.
 * Both look the paper up in the system database, check that its files exist, ask before replacing
 * a paper of the same name, delete the old one and then write the new one. Problems are raised as
 * PaperError, while a declined replacement returns Kept. The static queries at the end supply the
 * template window's lists and tree.
 */
#include "projects/template_drop.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "projects/apply_template_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

using papers::PaperError;
using papers::PaperKind::ExcelBook;
using papers::PaperKind::Worksheet;

namespace {

// Filled by position in templateSheets, so the field order and the SELECT there must change
// together.
struct TemplateRow {
    QString name;
    int kind = 0;
    int number = 0;  // bookbh or sheetbh
    int jdbh = 0;
    int bookbh = 0;
};

QVector<TemplateRow> templateSheets(db::Database &system, const TemplatePaper &p)
{
    QVector<TemplateRow> out;
    for (const QVariantList &r : system.rows("SELECT sheetname, sheetlx, sheetbh, jdbh, bookbh FROM zsjk2 "
                                             "WHERE mbmc = ?1 AND sjjdname = ?2 AND bookname = ?3 ORDER BY sheetbh",
                                             {p.set, p.phase, p.book}))
        out.push_back({r[0].toString(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt()});
    return out;
}

// Copies several files; when one fails, those already copied are taken back.
papers::PaperIndexWriter::FileChange copyAll(const QVector<QPair<QString, QString>> &files)
{
    QVector<papers::PaperIndexWriter::FileChange> done;
    // Holds done by reference, so it sees exactly the copies finished when it runs. The copy that
    // threw is not among them.
    auto takeBack = [&done] {
        for (const auto &c : done) {
            for (const QString &f : c.created)
                QFile::remove(f);
            if (c.undo)
                c.undo();
        }
    };
    try {
        for (const auto &f : files)
            done << papers::copyPaperFile(f.first, f.second);
    } catch (...) {
        takeBack();
        throw;
    }
    // Merges the single changes into one, so that the writer can treat a book of several files
    // like one file.
    papers::PaperIndexWriter::FileChange all;
    for (const auto &c : done)
        all.created << c.created;
    // done is captured by copy because the undo may run after this function has returned.
    all.undo = [done] {
        for (const auto &c : done)
            if (c.undo)
                c.undo();
    };
    return all;
}

} // namespace

TemplateDropper::TemplateDropper(db::Database &project, db::Database &system, QString installpath,
                                 papers::PaperSite site, office::Appbook &excel)
    : m_project(project), m_system(system), m_installpath(std::move(installpath)), m_site(std::move(site)),
      m_excel(excel)
{
}

// The phase is appended directly to the set's folder, so paperSetFolder has to end in a separator.
// detail is the sheet name, or empty for the book's own file.
QString TemplateDropper::templateFile(const TemplatePaper &paper, const QString &book, int kind,
                                      const QString &detail) const
{
    return paperSetFolder(m_installpath, paper.set) + paper.phase + "/" + papers::templateFileName(book, kind, detail);
}

DropOutcome TemplateDropper::drop(const TemplatePaper &paper, const DropTarget &target)
{
    if (paper.phase.trimmed() == m_site.phase.trimmed())
        return DropOutcome::Ignored;
    // Like goes onto like: a whole book is not accepted on a sheet, and a sheet must land on a
    // sheet, whose book then receives it.
    if (paper.sheet.isEmpty())
        return target.sheet.isEmpty() ? dropBook(paper) : DropOutcome::Ignored;
    return target.sheet.isEmpty() ? DropOutcome::Ignored : dropSheet(paper, target.book);
}

DropOutcome TemplateDropper::dropBook(const TemplatePaper &paper)
{
    const auto found = m_system.rows("SELECT onlyone, bookbh, jdbh FROM zsjk1 WHERE mbmc = ?1 AND sjjdname = ?2 "
                                     "AND bookname = ?3 AND LENGTH(bookname) > 0",
                                     {paper.set, paper.phase, paper.book});
    if (found.isEmpty())
        throw PaperError(QStringLiteral("底稿模板“%1”的“%2”中没有底稿“%3”。").arg(paper.set, paper.phase, paper.book));
    // The onlyone column of a book row holds the kind of the book's file.
    const int kind = found[0][0].toInt();
    const QVector<TemplateRow> sheets = templateSheets(m_system, paper);

    // Every file the book has, each checked before anything is touched.
    QVector<QPair<QString, QString>> files;
    files.push_back({templateFile(paper, paper.book, kind, {}), m_site.file(paper.book, kind)});
    // Worksheets are inside the book's workbook and need no copy of their own; kinds without a
    // file extension have no file. A book with two worksheets and one sheet kept as a separate
    // file thus gives two entries.
    for (const TemplateRow &s : sheets)
        if (s.kind != Worksheet && !papers::extensionOfKind(s.kind).isEmpty())
            files.push_back({templateFile(paper, paper.book, s.kind, s.name), m_site.file(paper.book, s.kind, s.name)});
    for (const auto &f : files)
        if (!QFileInfo::exists(f.first))
            throw PaperError(QStringLiteral("找不到模板文件：%1").arg(QDir::toNativeSeparators(f.first)));

    papers::PaperIndexWriter writer(m_project, m_site.phase);
    if (writer.finddg(paper.book, {}, 1)) {
        // Without a confirmReplace callback the answer counts as no, and the existing book stays.
        if (!confirmReplace ||
            !confirmReplace(QStringLiteral("“%1”中已有底稿“%2”，是否用模板中的底稿替换它？\n"
                                           "原底稿及其表页和文件将被删除。")
                                .arg(m_site.phase, paper.book)))
            return DropOutcome::Kept;
        // The deleter needs the project's own entry with its sheets, which can differ from those
        // of the template.
        BookEntry existing;
        for (const BookEntry &b : phasePapers(m_project, m_site.phase))
            if (b.book == paper.book)
                existing = b;
        PaperDeleter deleter(m_project, PaperPlace{m_site.workpath, m_site.key, m_site.phase}, m_excel);
        deleter.release = release;
        const DeleteResult r = deleter.deleteBook(existing);
        // Stops here if the old book is still there; otherwise the new rows would be added beside
        // the old ones.
        if (!r.bookRemoved)
            throw PaperError(r.message.isEmpty() ? QStringLiteral("原底稿无法删除。") : r.message);
    }
    // The files and the rows are passed as two steps of one write. copyAll also returns how to
    // undo the copying.
    writer.write([&] { return copyAll(files); },
                 [&] {
                     writer.addBookRow(paper.book, kind, found[0][1].toInt(), found[0][2].toInt());
                     // Sheets keep their template numbers, so sorting by sheetbh gives the same
                     // order as in the set.
                     for (const TemplateRow &s : sheets)
                         m_project.execute("INSERT INTO zsjk2 (sjjdname, bookname, sheetname, jdbh, bookbh, sheetbh, "
                                           "sheetlx) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                           {m_site.phase, paper.book, s.name, s.jdbh, s.bookbh, s.number,
                                            QString::number(s.kind)});
                 });
    return DropOutcome::Added;
}

DropOutcome TemplateDropper::dropSheet(const TemplatePaper &paper, const QString &targetBook)
{
    int kind = 0;
    for (const TemplateRow &s : templateSheets(m_system, paper))
        if (s.name == paper.sheet)
            kind = s.kind;
    // 0 means that no row matched the sheet name. A sheetlx that is not a number also converts to
    // 0 and ends here.
    if (kind == 0)
        throw PaperError(QStringLiteral("底稿模板“%1”的“%2”中没有表页“%3-%4”。")
                             .arg(paper.set, paper.phase, paper.book, paper.sheet));
    // A worksheet has no file of its own, so the workbook of its book is the source to check.
    const QString from = kind == Worksheet ? templateFile(paper, paper.book, ExcelBook, {})
                                           : templateFile(paper, paper.book, kind, paper.sheet);
    if (!QFileInfo::exists(from))
        throw PaperError(QStringLiteral("找不到模板文件：%1").arg(QDir::toNativeSeparators(from)));

    papers::PaperAdder adder(m_project, m_site, &m_excel);
    papers::PaperIndexWriter &writer = adder.writer();
    // Here the name is looked up within the target book, not the book the sheet came from; the two
    // may differ.
    if (writer.finddg(paper.sheet, targetBook, 2)) {
        BookEntry existing;
        for (const BookEntry &b : phasePapers(m_project, m_site.phase))
            if (b.book == targetBook)
                existing = b;
        // Replacing means deleting first, which would leave the book without sheets. This is
        // checked before the question, so the user is not asked about something that cannot be
        // done.
        if (existing.sheets.size() == 1)
            throw PaperError(QStringLiteral("表页“%1”是底稿“%2”仅有的表页，不能替换；请先删除该底稿再拖入。")
                                 .arg(paper.sheet, targetBook));
        if (!confirmReplace ||
            !confirmReplace(QStringLiteral("底稿“%1”中已有表页“%2”，是否用模板中的表页替换它？")
                                .arg(targetBook, paper.sheet)))
            return DropOutcome::Kept;
        PaperDeleter deleter(m_project, PaperPlace{m_site.workpath, m_site.key, m_site.phase}, m_excel);
        deleter.release = release;
        const DeleteResult r = deleter.deleteSheet(existing, paper.sheet);
        if (!r.removed)
            throw PaperError(r.message.isEmpty() ? QStringLiteral("原表页无法删除。") : r.message);
    }
    // Shared by both ways below. The number is worked out only when the rows are written, after a
    // replaced sheet has been deleted.
    auto rows = [&] { writer.addSheetRow(targetBook, paper.sheet, kind, writer.nextSheetNumber(targetBook)); };
    if (kind == Worksheet) {
        std::unique_ptr<office::Workbook> source;
        try {
            source = office::Workbook::open(from);
        } catch (const office::OfficeError &e) {
            // Turned into a PaperError so that callers meet the same error type as for the other
            // failures here.
            throw PaperError(QStringLiteral("模板工作簿无法打开：") + e.message());
        }
        office::Worksheet *ws = source->sheet(paper.sheet);
        if (!ws)
            throw PaperError(QStringLiteral("模板工作簿中没有工作表“%1”。").arg(paper.sheet));
        // The callback uses source and ws by reference, so the template workbook must stay open
        // until insertWorksheet returns.
        adder.insertWorksheet(targetBook, paper.sheet, rows,
                              [&](office::Workbook &dest) { return source->copySheet(ws->index(), dest); });
        return DropOutcome::Added;
    }
    // The new file is named after the target book: a sheet dragged from book A into book B gets a
    // name built from B.
    const QString to = m_site.file(targetBook, kind, paper.sheet);
    writer.write([&] { return papers::copyPaperFile(from, to); }, rows);
    return DropOutcome::Added;
}

// Rows with bookbh and onlyone both 0 are the phase rows, the same ones templatePhases reads. A
// set without such a row is not listed, and DISTINCT reduces its several phases to one name.
QStringList TemplateDropper::templateSets(db::Database &system)
{
    QStringList out;
    for (const QVariantList &r : system.rows("SELECT DISTINCT mbmc FROM zsjk1 WHERE LENGTH(mbmc) > 0 "
                                             "AND bookbh = 0 AND onlyone = 0 ORDER BY mbmc"))
        out << r[0].toString();
    return out;
}

// Sorted by jdbh rather than by name. An empty or unknown set gives an empty list.
QStringList TemplateDropper::templatePhases(db::Database &system, const QString &set)
{
    QStringList out;
    for (const QVariantList &r : system.rows("SELECT sjjdname FROM zsjk1 WHERE mbmc = ?1 AND bookbh = 0 "
                                             "AND onlyone = 0 ORDER BY jdbh",
                                             {set}))
        out << r[0].toString();
    return out;
}

// The length test leaves out rows that name no book. Sheets are read with one further query per
// book, and a book without sheets is still returned, with an empty list.
QVector<BookEntry> TemplateDropper::templateBooks(db::Database &system, const QString &set, const QString &phase)
{
    QVector<BookEntry> out;
    for (const QVariantList &b : system.rows("SELECT DISTINCT bookbh, bookname, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                             "AND mbmc = ?2 AND LENGTH(bookname) > 0 ORDER BY bookbh",
                                             {phase, set})) {
        BookEntry e{b[1].toString(), b[2].toInt(), {}};
        for (const QVariantList &s : system.rows("SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 "
                                                 "AND sjjdname = ?2 AND mbmc = ?3 ORDER BY sheetbh",
                                                 {e.book, phase, set}))
            e.sheets.push_back({s[0].toString(), s[1].toInt()});
        out.push_back(e);
    }
    return out;
}

} // namespace ad::projects
