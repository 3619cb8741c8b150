/*
 * Gives a project's papers one continuous run of page numbers and writes each first number into
 * its file. plan() turns the index tables into an ordered list; run() then opens the files twice,
 * first to set the footers and again, once LibreOffice has counted the pages, to write the real
 * starts. The second pass is needed because a paper's start is the sum of the counts before it.
 * Worksheets are counted through single-sheet copies in a temporary folder, a step that
 * worksheetPages() shares. Office errors are kept by file and reported, so the other papers still
 * get their numbers.
 */
#include "papers/project_archive.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/office/document.h"
#include "platform/office/page_count.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace ad::papers {

namespace {

// &P is the spreadsheet code for the current page, so the printed number follows the first page
// number set on the sheet.
const QString kSheetFooter = QStringLiteral("第 &P 页");

// Each sheet copied alone into a workbook of its own in dir, keyed by the
// copy's path; the page set-up and manual breaks come along.
QMap<QString, QPair<QString, QString>> splitSheets(const QStringList &workbooks, const QString &dir,
                                                  QStringList *failed)
{
    QMap<QString, QPair<QString, QString>> copies; // copy → (workbook, sheet)
    // Runs on across the workbooks, so copies never share a path: workbooks of 2 and 3 sheets give
    // s0.xlsx to s4.xlsx.
    int n = 0;
    for (const QString &path : workbooks) {
        try {
            const auto wb = office::Workbook::open(path);
            for (int i = 0; i < wb->sheetCount(); ++i) {
                const QString copyPath = QStringLiteral("%1/s%2.xlsx").arg(dir).arg(n++);
                // The new workbook starts with a placeholder sheet, deleted only once the real one
                // is in, since a workbook can't be without sheets.
                auto single = office::Workbook::create(copyPath, QStringLiteral("占位"));
                wb->copySheet(i, *single, wb->sheet(i)->name());
                single->deleteSheet(0);
                single->save();
                copies.insert(copyPath, {path, wb->sheet(i)->name()});
            }
        } catch (const office::OfficeError &e) {
            // Copies made before the error stay in the map: a workbook failing at its third sheet
            // still yields the first two.
            if (failed)
                *failed << QFileInfo(path).fileName() + QStringLiteral("：") + e.message();
        }
    }
    return copies;
}

} // namespace

QMap<QString, int> worksheetPages(const QString &workbook, QString *reason)
{
    // The folder and its copies vanish when dir goes out of scope, so the counting has to finish
    // within this function.
    QTemporaryDir dir;
    QStringList failed;
    const auto copies = splitSheets({workbook}, dir.path(), &failed);
    if (!failed.isEmpty() && reason)
        *reason = failed.join('\n');
    const QMap<QString, int> counted = office::countPagesMany(copies.keys(), reason);
    QMap<QString, int> pages;
    for (auto it = counted.begin(); it != counted.end(); ++it)
        pages.insert(copies.value(it.key()).second, it.value());
    return pages;
}

// Keeps a reference to the database, which must outlive the archiver.
ProjectArchiver::ProjectArchiver(db::Database &project, QString workpath, QString key)
    : m_db(project), m_workpath(std::move(workpath)), m_key(std::move(key))
{
}

// The order of this list is the order of the page numbers: phases by jdbh, books by jdbh and
// bookbh, and within a book its own document before its sheets by sheetbh.
QList<ProjectArchiver::Item> ProjectArchiver::plan() const
{
    QList<Item> items;
    auto path = [&](const QString &phase, const QString &book, int kind, const QString &detail = {}) {
        return projectFilePath(m_workpath, m_key, phase, book, kind, detail);
    };
    for (const auto &ph : m_db.rows("SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh")) {
        const QString phase = ph[0].toString().trimmed();
        // A book with another onlyone value is left out together with its sheets.
        for (const auto &b : m_db.rows("SELECT bookname, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                       "AND onlyone IN (1, 2) ORDER BY jdbh, bookbh",
                                       {phase})) {
            const QString book = b[0].toString();
            if (b[1].toInt() == PaperKind::WordBook)
                items.append({{phase, book, {}, path(phase, book, PaperKind::WordBook)}, true});
            // sheetlx holds the kind as text, hence the quoted values here and the toInt() before
            // comparing.
            for (const auto &s : m_db.rows("SELECT sheetname, sheetlx FROM zsjk2 WHERE sjjdname = ?1 "
                                           "AND bookname = ?2 AND sheetlx IN ('3', '4') ORDER BY sheetbh",
                                           {phase, book})) {
                const QString sheet = s[0].toString();
                // A detail has a file of its own; a worksheet gets the path of its book's
                // workbook, so several items can name one file and run() must group them.
                if (s[1].toInt() == PaperKind::WordDetail)
                    items.append({{phase, book, sheet, path(phase, book, PaperKind::WordDetail, sheet)}, true});
                else
                    items.append({{phase, book, sheet, path(phase, book, PaperKind::ExcelBook)}, false});
            }
        }
    }
    return items;
}

ArchiveReport ProjectArchiver::run(const OpenPaperLookup &lookup,
                                   const std::function<void(int, const QString &)> &progress)
{
    // Has to come before step 1, which already writes into the papers.
    if (office::officeProgram().isEmpty())
        throw PaperError(QStringLiteral("未安装 LibreOffice，无法统计底稿页数，项目归档不能进行。"));
    ArchiveReport report;
    QList<Item> items = plan();
    auto label = [](const NumberedPaper &p) {
        return p.phase + "/" + p.book + (p.sheet.isEmpty() ? QString() : "/" + p.sheet);
    };
    auto say = [&](int percent, const QString &text) {
        if (progress)
            progress(percent, text);
    };

    // 1. footers first, so that the pages are counted as they will print
    QStringList workbooks, documents, brokenFiles;
    // Kept by file, so that one unusable workbook fails each of its sheets in step 3.
    QMap<QString, QString> fileErrors;
    for (const Item &item : items) {
        const QString &file = item.paper.file;
        // A workbook turns up once for each of its sheets; it is handled at the first and skipped
        // after that, whether it worked or not.
        if (workbooks.contains(file) || documents.contains(file) || fileErrors.contains(file))
            continue;
        if (!QFileInfo::exists(file)) {
            fileErrors.insert(file, QStringLiteral("文件不存在"));
            continue;
        }
        say(0, QFileInfo(file).fileName());
        try {
            changePaper(
                file, lookup,
                [&](office::Workbook &wb) {
                    for (int i = 0; i < wb.sheetCount(); ++i) {
                        // The footer is read first and only its centre replaced, which keeps the
                        // left and right texts.
                        office::HeaderFooterText f = wb.sheet(i)->footer();
                        f.centre = kSheetFooter;
                        wb.sheet(i)->setFooter(f);
                    }
                },
                [&](office::Document &doc) {
                    // The 1 is provisional: the real start is written at the end, when the counts
                    // are known.
                    doc.restartPageNumbering(0, 1);
                    const int last = doc.sectionCount() - 1;
                    // numbered once: a second archive run renumbers, not adds
                    if (!doc.footerHasPageNumber(last))
                        doc.addPageNumber(last, office::Alignment::Center);
                });
            (item.document ? documents : workbooks) << file;
        } catch (const office::OfficeError &e) {
            fileErrors.insert(file, e.message());
        }
    }

    // 2. pages, in one LibreOffice run
    QTemporaryDir dir;
    QStringList splitFailures;
    const auto copies = splitSheets(workbooks, dir.path(), &splitFailures);
    QString reason;
    // Results are keyed by path: the copy's for a worksheet, the paper's own for a document.
    const QMap<QString, int> counted = office::countPagesMany(QStringList(copies.keys()) + documents, &reason);
    // The index and the workbook may spell a sheet's name differently, so this key and the lookup
    // in step 3 must use the same normalising.
    QMap<QPair<QString, QString>, int> sheetPages;
    for (auto it = copies.begin(); it != copies.end(); ++it)
        if (counted.contains(it.key()))
            sheetPages.insert({it.value().first, normaliseSheetName(it.value().second)}, counted.value(it.key()));

    // 3. first page numbers in order
    int f = 1, done = 0;
    QMap<QString, QList<QPair<QString, int>>> sheetStarts; // workbook → (sheet, first page)
    QMap<QString, int> documentStarts;
    for (Item &item : items) {
        NumberedPaper &p = item.paper;
        // done rises after its use, so four papers report 0, 25, 50 and 75; the 100 follows when
        // the files are written.
        say(items.isEmpty() ? 0 : 100 * done++ / int(items.size()), label(p));
        if (fileErrors.contains(p.file)) {
            report.failed << label(p) + QStringLiteral("：") + fileErrors.value(p.file);
            continue;
        }
        // Optional, to tell a paper without a count from one counted as 0 pages.
        std::optional<int> pages;
        if (item.document) {
            if (counted.contains(p.file))
                pages = counted.value(p.file);
        } else if (auto it = sheetPages.find({p.file, normaliseSheetName(p.sheet)}); it != sheetPages.end())
            pages = *it;
        if (!pages) {
            report.failed << label(p) + QStringLiteral("：") +
                                 (reason.isEmpty() ? QStringLiteral("无法统计页数") : reason);
            continue;
        }
        p.firstPage = f;
        p.pages = *pages;
        if (item.document)
            documentStarts.insert(p.file, f);
        else
            sheetStarts[p.file].append({p.sheet, f});
        // Only counted papers move f on, so a failed one leaves no gap: counts of 3, none and 2
        // give starts 1 and 4, and nextPage becomes 6.
        f += *pages;
        report.numbered << p;
    }
    // Starts were gathered by workbook so that one opening sets them for all its sheets.
    for (auto it = sheetStarts.begin(); it != sheetStarts.end(); ++it) {
        try {
            changePaper(
                it.key(), lookup,
                [&](office::Workbook &wb) {
                    for (const auto &[sheet, first] : it.value())
                        if (office::Worksheet *ws = wb.sheet(sheet))
                            ws->setFirstPageNumber(first);
                },
                {});
        } catch (const office::OfficeError &e) {
            report.failed << QFileInfo(it.key()).fileName() + QStringLiteral("：") + e.message();
        }
    }
    // Replaces the provisional 1 of the first pass with the document's place in the sequence.
    for (auto it = documentStarts.begin(); it != documentStarts.end(); ++it) {
        try {
            changePaper(it.key(), lookup, {}, [&](office::Document &doc) { doc.restartPageNumbering(0, it.value()); });
        } catch (const office::OfficeError &e) {
            report.failed << QFileInfo(it.key()).fileName() + QStringLiteral("：") + e.message();
        }
    }
    // The first number still free; it stays 1 when no paper could be numbered.
    report.nextPage = f;
    say(100, {});
    return report;
}

} // namespace ad::papers
