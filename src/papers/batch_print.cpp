/*
 * Keeps a list of working papers to print together in the xpldy table and turns it into one
 * workbook and one Word document. entriesOfNode maps a chosen paper or book to entries,
 * BatchPrintList::add stores those not yet listed, and buildPrintFiles takes entries and does the
 * file work. Stored file names carry no project key; buildPrintFiles puts the folder and the key
 * in front of them. A sheet that cannot be fetched is skipped with a reason, while most other
 * failures end the run with a PaperError.
 */
#include "papers/batch_print.h"
#include "papers/paper_name.h"
#include "platform/office/document.h"
#include "platform/office/workbook.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <memory>

namespace ad::papers {

namespace {

// These two values are stored in xpldy.wjlx and compared when read back, so rows already stored
// depend on their spelling.
const QString kSheet = QStringLiteral("sheet");
const QString kWord = QStringLiteral("word");
// Names two things in pldy.xlsx: the directory sheet and the workbook-wide defined name that marks
// its table.
const QString kDirectory = QStringLiteral("打印目录");

} // namespace

QString PrintEntry::kindCaption() const
{
    return wjlx == kSheet ? QStringLiteral("工作表") : wjlx == kWord ? QStringLiteral("文档") : wjlx;
}

namespace {

QString exchangeName(const QString &phase, const QString &book, int kind, const QString &detail = {})
{
    const QString key = QStringLiteral("K");
    return exchangeFileName(projectFileName(key, phase, book, kind, detail), key);
}

} // namespace

QList<QPair<QString, int>> bookChildren(db::Database &project, const QString &phase, const QString &book)
{
    QList<QPair<QString, int>> children;
    for (const auto &r : project.rows("SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 "
                                      "AND sheetlx IN ('3', '4') ORDER BY sheetbh",
                                      {book, phase}))
        children.append({r[0].toString(), r[1].toInt()});
    return children;
}

QList<PrintEntry> entriesOfNode(const PrintNode &node, const QList<PrintEntry> &listed)
{
    QList<PrintEntry> out;
    auto childEntry = [&](const QString &name, int kind) {
        // A worksheet is found by its own name inside the book's Excel file, so sheets of one book
        // share a swjmc; a Word detail has a file to itself.
        if (kind == PaperKind::Worksheet)
            out.append({name, exchangeName(node.phase, node.book, PaperKind::ExcelBook), kSheet});
        else if (kind == PaperKind::WordDetail)
            out.append({name, exchangeName(node.phase, node.book, PaperKind::WordDetail, name), kWord});
    };
    switch (node.kind) {
    case PaperKind::Worksheet:
    case PaperKind::WordDetail:
        childEntry(node.child, node.kind);
        break;
    case PaperKind::ExcelBook:
        for (const auto &[name, kind] : node.children)
            childEntry(name, kind);
        break;
    case PaperKind::WordBook: {
        const PrintEntry own{node.book, exchangeName(node.phase, node.book, PaperKind::WordBook), kWord};
        // A Word book already listed adds nothing at all, not even children that are missing from
        // the list.
        if (listed.contains(own))
            break;
        out << own;
        bool sheetTaken = false;
        for (const auto &[name, kind] : node.children) {
            // The book's worksheets collapse into one entry, named after the book and placed where
            // the first of them stands. Children sheet A, detail B, sheet C give the book, one
            // sheet entry, then B.
            if (kind == PaperKind::WordDetail)
                childEntry(name, kind);
            else if (kind == PaperKind::Worksheet && !sheetTaken) {
                sheetTaken = true;
                out.append({node.book, exchangeName(node.phase, node.book, PaperKind::ExcelBook), kSheet});
            }
        }
        break;
    }
    default:
        break;
    }
    return out;
}

BatchPrintList::BatchPrintList(db::Database &system) : m_db(system) {}

QList<PrintEntry> BatchPrintList::entries() const
{
    QList<PrintEntry> out;
    // The numbers are written as text, and sorted as text 10 would come before 2.
    for (const auto &r : m_db.rows("SELECT wjmc, swjmc, wjlx, bh FROM xpldy ORDER BY CAST(bh AS INTEGER)"))
        out.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toInt()});
    return out;
}

// Returns how many entries were added. Candidates are checked against the stored list and against
// each other, so a repeat within one batch goes in once.
int BatchPrintList::add(const QList<PrintEntry> &candidates)
{
    QList<PrintEntry> listed = entries();
    QList<PrintEntry> fresh;
    for (const PrintEntry &e : candidates)
        if (!listed.contains(e) && !fresh.contains(e))
            fresh << e;
    if (fresh.isEmpty())
        return 0;
    // Checked after repeats are dropped, and a batch that would pass the limit is refused whole,
    // before anything is written.
    if (listed.size() + fresh.size() > kMaxPrintEntries)
        throw PaperError(QStringLiteral("集中打印页只能为255页，请删除多余页！"));
    // Numbering continues after the highest number in use and leaves gaps alone: with 0 and 3
    // listed the next is 4, and an empty list starts at 0.
    int next = 0;
    for (const PrintEntry &e : listed)
        next = qMax(next, e.bh + 1);
    db::Transaction t(m_db);
    for (const PrintEntry &e : fresh)
        m_db.execute("INSERT INTO xpldy (wjmc, swjmc, wjlx, bh) VALUES (?1, ?2, ?3, ?4)",
                     {e.wjmc, e.swjmc, e.wjlx, QString::number(next++)});
    t.commit();
    return int(fresh.size());
}

void BatchPrintList::remove(int bh)
{
    m_db.execute("DELETE FROM xpldy WHERE bh = ?1", {QString::number(bh)});
}

void BatchPrintList::clear()
{
    m_db.execute("DELETE FROM xpldy");
}

PrintFiles buildPrintFiles(const QList<PrintEntry> &entries, const QString &workpath, const QString &key,
                           const QString &sourcepath, const std::function<void(const QString &)> &release,
                           const std::function<void(int)> &progress)
{
    if (entries.isEmpty())
        throw PaperError(QStringLiteral("打印列表为空，请先把要打印的底稿拖到列表中！"));
    if (entries.size() > kMaxPrintEntries)
        throw PaperError(QStringLiteral("集中打印页只能为255页，请删除多余页！"));
    // Names are appended directly to both paths, so sourcepath and workpath must end with a
    // separator.
    const QString bookTemplate = sourcepath + "pldy.xlsx";
    const QString docTemplate = sourcepath + "pldy.docx";
    // the earlier print files go only once the new ones can be made
    if (!QFileInfo::exists(bookTemplate) || !QFileInfo::exists(docTemplate))
        throw PaperError(QStringLiteral("集中打印的临时文件不存在！请检查source路径"));
    if (!QDir(workpath).exists())
        throw PaperError(QStringLiteral("项目的工作底稿目录“%1”不存在").arg(workpath));
    PrintFiles files;
    const QString book = workpath + "pldy.xlsx";
    const QString document = workpath + "pldy.docx";
    // Both targets are checked before either is released, so a problem with one leaves both
    // earlier files untouched.
    for (const QString &old : {document, book})
        if (const QString problem = sys::outputFileProblem(old, QStringLiteral("打印文件")); !problem.isEmpty())
            throw PaperError(problem);
    for (const QString &old : {document, book})
        if (release)
            release(old);
    // Both templates are copied even if the entries are all of one kind, so the other file does
    // not keep an earlier run's pages.
    for (const auto &[from, to] : {std::pair{bookTemplate, book}, std::pair{docTemplate, document}})
        if (const QString why = sys::copyToOutputFile(from, to, QStringLiteral("打印文件")); !why.isEmpty())
            throw PaperError(QStringLiteral("无法复制“%1”：%2").arg(from, why));

    const int total = int(entries.size());
    int c = 0;
    // Runs once per entry, skipped ones included, so three entries report 33, 66 and 100.
    auto step = [&] {
        ++c;
        if (progress)
            progress(100 * c / total);
    };
    const QString prefix = workpath + key + "-";

    QList<PrintEntry> sheets, words;
    // Whatever is not a sheet is treated as a Word file; each group keeps the list's order.
    for (const PrintEntry &e : entries)
        (e.wjlx == kSheet ? sheets : words) << e;

    if (!sheets.isEmpty()) {
        auto print = office::Workbook::open(book);
        office::Worksheet *directory = print->sheet(kDirectory);
        if (!directory)
            throw PaperError(QStringLiteral("打印模板 pldy.xlsx 中没有工作表“打印目录”"));
        std::map<QString, std::unique_ptr<office::Workbook>> sources;
        for (const PrintEntry &e : sheets) {
            // Each source workbook is opened once and kept for its later sheets. After a failed
            // opening the slot stays null, so the next entry of that file tries again and gets its
            // own reason.
            auto &source = sources[e.swjmc];
            QString reason;
            if (!source) {
                try {
                    source = office::Workbook::open(prefix + e.swjmc);
                } catch (const office::OfficeError &err) {
                    reason = err.message();
                }
            }
            office::Worksheet *from = source ? source->sheet(e.wjmc) : nullptr;
            if (source && !from)
                reason = QStringLiteral("工作簿中已没有这张工作表");
            if (!from) {
                files.skipped << e.wjmc + QStringLiteral("（") + e.swjmc + QStringLiteral("）：") + reason;
                step();
                continue;
            }
            // The count of entries already handled keeps equal sheet names from different books
            // apart: "A" as first entry becomes "A0", as third "A2".
            const QString name = e.wjmc + QString::number(c);
            office::Worksheet *copy = source->copySheet(from->index(), *print, name);
            print->moveSheet(copy->index(), directory->index());
            // a row of the directory, inserted above its closing row
            const auto dirRange = [&] {
                // Looked up afresh for each entry, because the row inserted for the one before
                // changes the table. Names local to a sheet are passed over.
                for (const office::DefinedName &n : print->definedNames())
                    if (n.name == kDirectory && n.localSheet < 0)
                        if (auto r = office::parseSheetRange(n.ref))
                            return r;
                return std::optional<office::SheetRange>();
            }();
            if (!dirRange)
                throw PaperError(QStringLiteral("打印模板 pldy.xlsx 中没有名称“打印目录”"));
            // If the range ends at row 5, the new row takes 5 and the closing row moves to 6.
            const int at = dirRange->range.last.row;
            const int col = dirRange->range.first.col;
            directory->insertRows(at, 1);
            directory->setText(at, col, e.wjmc);
            directory->addHyperlinkToCell(at, col, copy->name(), QStringLiteral("A1"), e.wjmc);
            for (int k = dirRange->range.first.col; k <= dirRange->range.last.col; ++k)
                directory->autofitColumn(k);
            step();
        }
        print->setActiveSheet(directory->index());
        print->save();
        // Set once the save is done, even if every sheet was skipped; without sheet entries it is
        // left unset.
        files.workbook = book;
    }

    if (!words.isEmpty()) {
        QStringList parts;
        // A file listed more than once is joined once, at its first place.
        for (const PrintEntry &e : words)
            if (!parts.contains(prefix + e.swjmc))
                parts << prefix + e.swjmc;
        try {
            office::joinDocuments(document, parts, docTemplate);
        } catch (const office::OfficeError &err) {
            // Unlike a sheet that is skipped, one failure in joining ends the whole run.
            throw PaperError(err.message());
        }
        // Counts entries rather than joined files, so progress still reaches 100 when repeats were
        // dropped.
        for (int i = 0; i < words.size(); ++i)
            step();
        files.document = document;
    }
    return files;
}

} // namespace ad::papers
