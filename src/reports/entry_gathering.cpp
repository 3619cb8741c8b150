/*
 * Rebuilds the stored adjusting and reclassifying entries from comments in Excel papers, and lays
 * the stored entries out as a Word draft. gatherEntries walks the indexed workbooks, lets readBook
 * turn matching comments into StoredEntry values, and hands both lists to EntryStore::replaceAll
 * in one go. writeEntriesDraft reads nothing from the papers: it takes what EntryStore holds, so a
 * gathering has to come first if the draft is to show recent changes in the papers. The two share
 * one progress scale, split at 70.
 */
#include "reports/entry_gathering.h"

#include "fetch/formula_text.h"
#include "papers/paper_name.h"
#include "platform/sys/output_file.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "reports/entry_store.h"
#include "reports/entry_text.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ad::reports {

namespace {

// The callback is optional in both public functions, so an empty std::function has to be tested
// before the call.
void report(const std::function<void(int)> &progress, int percent)
{
    if (progress)
        progress(percent);
}

// Leaves zlinkB and ZLINKS of the place as readBook left them, that is empty. The note is stored
// as one string, with yn taken as written in the comment.
StoredEntry gathered(const EntryPlace &place, EntryId id, const QVector<fetch::EntryLine> &lines,
                     const QStringList &remark, const QString &yn)
{
    StoredEntry e;
    e.place = place;
    e.id = id;
    e.lines = lines;  // numbered from 1 by the reader
    e.sm = noteText(remark);
    e.yn = yn;
    return e;
}

// Appends to the two lists and raises count, so one pair of lists can collect several books. Sheet
// names are normalised before they enter sjjd and sheetname, because EntryStore::entryAt later
// finds an entry by exactly these two strings.
void readBook(const office::Workbook &book, const QString &phase, const QString &name, int number,
              QVector<StoredEntry> &adjusting, QVector<StoredEntry> &reclassifying, int &count)
{
    for (int k = 0; k < book.sheetCount(); ++k) {
        const office::Worksheet *sheet = book.sheet(k);
        const QString sheetName = papers::normaliseSheetName(sheet->name());
        const QList<office::Comment> comments = sheet->comments();
        for (int j = 0; j < comments.size(); ++j) {
            const QStringList lines = fetch::formulaLines(comments[j].text);
            // Ordinary remarks on a cell lack the entry label as a line of their own and are
            // passed over.
            if (!lines.contains(fetch::label::entry))
                continue;
            const fetch::EditedEntry e = readEntryText(lines);
            EntryPlace place;
            // bookname carries neither folder nor key, for example "-phase-book". The draft puts
            // workpath and key in front of it when it builds the link.
            place.sjjd = phase + "-" + name + "-" + sheetName;
            place.bookname = "-" + phase + "-" + name;
            place.sheetname = sheetName + "!r" + QString::number(comments[j].pos.row) + "c" +
                              QString::number(comments[j].pos.col);
            // bh2 is the comment's position among all comments of the sheet, ordinary ones
            // included, so numbers may have gaps: with an ordinary comment first, the first entry
            // gets 2. Both kinds made from one comment share this id, which does not clash because
            // they go to different tables.
            const EntryId id{number, k + 1, j + 1};
            if (!e.adjusting.isEmpty())
                adjusting.append(gathered(place, id, e.adjusting, e.remark, e.tzyn));
            if (!e.reclassification.isEmpty())
                reclassifying.append(gathered(place, id, e.reclassification, e.reclassificationRemark, e.cflyn));
            // Counts comments, not stored entries: a comment with both kinds adds one here and one
            // to each list.
            ++count;
        }
    }
}

} // namespace

// A paper that is missing or fails to open is noted in unreadable and the run goes on. Its entries
// are then absent from the rebuilt tables, since these are replaced as a whole.
EntryGathering gatherEntries(db::Database &project, const QString &workpath, const QString &key,
                             office::Appbook *excel, const std::function<void(int)> &progress)
{
    report(progress, 0);
    // The grouping gives one row per book however many index rows it has, and MIN(rowid) keeps the
    // order of first appearance. That order decides bh.
    const auto books = project.rows(
        "SELECT bookname, sjjdname FROM zsjk2 WHERE sheetlx = '4' AND "
        "(sjjdname <> '会计报表' OR bookname <> '报表模板') GROUP BY bookname, sjjdname ORDER BY MIN(rowid)");
    EntryGathering out;
    QVector<StoredEntry> adjusting, reclassifying;
    for (int i = 0; i < books.size(); ++i) {
        // With three books the gauge shows 0, 23 and 47 before each one, and 70 after the tables
        // are replaced.
        report(progress, int(std::lround(double(i) / books.size() * 70)));
        const QString name = books[i][0].toString(), phase = books[i][1].toString();
        const QString file = workpath + key + "-" + phase + "-" + name + QString::fromLatin1(papers::WorkbookExtension);
        // The copy open in the workspace holds what the auditor sees.
        const int open = excel ? excel->findByPath(file) : -1;
        // No workspace gives -1 and falls through to the file on disk. A book read from the
        // workspace needs no file check.
        if (open > 0) {
            readBook(*excel->item(open), phase, name, i + 1, adjusting, reclassifying, out.entries);
            ++out.workbooks;
            continue;
        }
        if (!QFileInfo::exists(file)) {
            out.unreadable << QStringLiteral("%1-%2（文件不存在）").arg(phase, name);
            continue;
        }
        try {
            const auto book = office::Workbook::open(file);
            // The number passed is the index position, so a skipped paper leaves a gap in bh and
            // does not shift the books after it.
            readBook(*book, phase, name, i + 1, adjusting, reclassifying, out.entries);
            ++out.workbooks;
        } catch (const office::OfficeError &e) {
            out.unreadable << QStringLiteral("%1-%2（%3）").arg(phase, name, e.message());
        }
    }
    // Done after all reading, so an exception that escapes the loop leaves the old tables as they
    // were. Two empty lists still clear both tables.
    EntryStore(project).replaceAll(adjusting, reclassifying);
    report(progress, 70);
    return out;
}

QString entriesDraftFile(const QString &workpath, const QString &key)
{
    return workpath + key + QStringLiteral("-审计报告-调整分录草稿@") + QString::fromLatin1(papers::DocumentExtension);
}

// Throws OfficeError when the blank is absent or cannot be copied. The index tables are touched
// last, after the document has been saved.
QString writeEntriesDraft(db::Database &project, const QString &workpath, const QString &key,
                          const QString &sourcepath, office::Appword *word, const std::function<void(int)> &progress)
{
    const QString file = entriesDraftFile(workpath, key);
    const QString blank = sourcepath + QStringLiteral("调整分录草稿") + QString::fromLatin1(papers::DocumentExtension);
    if (!QFileInfo::exists(blank))
        throw office::OfficeError(QStringLiteral("找不到调整分录草稿的空白文档：%1").arg(blank));
    if (word) {
        // The open copy is looked up by the draft's full path without its extension. It is closed
        // unsaved because the file is about to be replaced by the blank.
        const int open = word->findByCaption(file.left(file.size() - int(qstrlen(papers::DocumentExtension))));
        if (open > 0)
            word->close(open, office::Appword::SaveOption::DoNotSave);
    }
    // copyToOutputFile returns the reason for a failure, and an empty string when the copy was
    // made.
    if (const QString why = sys::copyToOutputFile(blank, file, QStringLiteral("调整分录草稿")); !why.isEmpty())
        throw office::OfficeError(QStringLiteral("无法建立调整分录草稿：%1").arg(why));
    auto doc = office::Document::open(file);

    const office::RunFormat title{{}, {}, 20.0, QStringLiteral("黑体")};
    // The bookmark's text becomes the second line and the title goes in as a paragraph above it. A
    // blank without the bookmark gets the same two lines appended at its end.
    if (const auto at = doc->bookmarkRange(QStringLiteral("表头"))) {
        doc->setBookmarkText(QStringLiteral("表头"), QStringLiteral("草稿"));
        doc->insertParagraphBefore(at->firstParagraph, key + QStringLiteral("-审计报告-调整分录"), title,
                                   office::Alignment::Center);
    } else {
        doc->appendParagraph(key + QStringLiteral("-审计报告-调整分录\n草稿"), title, office::Alignment::Center);
    }
    doc->appendText(QStringLiteral("  \n\n"));

    struct Part {
        QString caption;
        EntryKind kind;
        bool adopted;
    };
    const Part parts[] = {{QStringLiteral("调整分录（调整）"), EntryKind::Adjusting, true},
                          {QStringLiteral("调整分录（不调整）"), EntryKind::Adjusting, false},
                          {QStringLiteral("重分类（调整）"), EntryKind::Reclassifying, true},
                          {QStringLiteral("重分类（不调整）"), EntryKind::Reclassifying, false}};
    EntryStore store(project);
    QVector<QVector<StoredEntry>> lists;
    // One unit per entry and one per line, matching the two places where done is raised below. All
    // four lists are read first so the total is known before the first table.
    int total = 0;
    for (const Part &p : parts) {
        lists.append(store.entries(p.kind, p.adopted));
        for (const StoredEntry &e : lists.last())
            total += 1 + int(e.lines.size());
    }
    const office::RunFormat heading{{}, {}, 16.0, QStringLiteral("仿宋_GB2312")};
    const office::RunFormat columns{{}, {}, 12.0, QStringLiteral("仿宋_GB2312")};
    const QString yellow = QStringLiteral("FFFF00");
    auto money = [](double v) { return fetch::numberText(v); };
    int done = 0;
    doc->appendText(QStringLiteral("  \n\n"));
    for (int t = 0; t < 4; ++t) {
        const QVector<StoredEntry> &entries = lists[t];
        // Caption row and column heads, then one row per entry plus its lines: one entry with two
        // lines needs 5 rows. An empty list still gives a table of 2 rows.
        int rows = 2;
        for (const StoredEntry &e : entries)
            rows += 1 + int(e.lines.size());
        office::DocumentTable table = doc->addTable(rows, 5);
        table.setTitle(parts[t].caption);
        table.setCellText(0, 0, parts[t].caption, heading);
        table.mergeRow(0);
        const QStringList head = {QStringLiteral("科目名称"), QStringLiteral("科目编号"), QStringLiteral("借方"),
                                  QStringLiteral("贷方"), QStringLiteral("备注")};
        for (int c = 0; c < 5; ++c)
            table.setCellText(1, c, head[c], columns, office::Alignment::Center);
        table.shadeRow(1, yellow);
        // Paragraphs of the table in reading order: merged rows hold one.
        int paragraph = table.firstParagraph() + 1 + 5;
        int row = 2;
        QVector<QPair<int, const StoredEntry *>> links;
        for (const StoredEntry &e : entries) {
            table.setCellText(row, 0, e.place.sjjd);
            table.mergeRow(row);
            table.shadeRow(row, yellow);
            // The pointer refers into lists, which is not changed while links is in use.
            links.append({paragraph, &e});
            ++row;
            ++paragraph;
            for (const fetch::EntryLine &l : e.lines) {
                const QStringList cells = {l.kmmc, l.kmbh, money(l.jf), money(l.df), noteLines(e.sm).join('\n')};
                for (int c = 0; c < 5; ++c)
                    table.setCellText(row, c, cells[c]);
                // Each line takes five cell paragraphs, plus one for each note line after the
                // first: a three-line note makes 7, an empty note 5. A change to the cell contents
                // must be matched here, or later links miss their rows.
                paragraph += 5 + int(qMax(qsizetype(0), noteLines(e.sm).size() - 1));
                ++row;
                // One entry with two lines gives a total of 3, so the gauge shows 80, then 90, and
                // 100 comes after the index is written.
                report(progress, 70 + int(std::lround(double(++done) / qMax(total, 1) * 30)));
            }
            ++done;
        }
        for (const auto &[p, e] : links) {
            const QString text = doc->paragraphText(p);
            // A counted paragraph that does not hold the expected place text gets no link, so a
            // miscount cannot link the wrong text.
            if (text.isEmpty() || text != e->place.sjjd)
                continue;
            // The target is built from bookname, as gathered entries have no zlinkB.
            doc->addHyperlink(office::TextRange::within(p, 0, int(text.size())),
                              workpath + key + e->place.bookname + QString::fromLatin1(papers::WorkbookExtension),
                              e->place.sheetname);
        }
        doc->appendText(t < 3 ? QStringLiteral("  \n\n  \n\n") : QStringLiteral("  \n\n"));
    }
    doc->save();

    // The paper index after the file: the book 调整分录草稿 of 审计报告.
    db::Transaction tx(project);
    const QString phase = QStringLiteral("审计报告"), book = QStringLiteral("调整分录草稿");
    // Rows are inserted when absent, so writing the draft again does not register the book or the
    // phase twice.
    if (project.scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book}).toInt() == 0)
        project.execute("INSERT INTO zsjk1 (sjjdname, bookname, jdbh, bookbh, onlyone) VALUES (?1, ?2, 6, 3, 2)",
                        {phase, book});
    project.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2", {phase, book});
    if (project.scalar("SELECT COUNT(*) FROM zsjjdk1 WHERE sjjdname = ?1", {phase}).toInt() == 0)
        project.execute("INSERT INTO zsjjdk1 (sjjdname, jdbh) VALUES (?1, 6)", {phase});
    tx.commit();
    report(progress, 100);
    return file;
}

} // namespace ad::reports
