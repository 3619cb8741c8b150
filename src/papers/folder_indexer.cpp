/*
 * Turns folders of paper files into phases, books and sheets and writes them over the index tables
 * zsjk1 and zsjk2. A scan parses file names first, which yields books and details, then opens the
 * Excel books it found for their worksheets, and last adds book rows for details without a book
 * file. The result travels in a FolderIndex; scanning touches no database. The write functions
 * delete and insert inside one transaction, after the scan has finished. Renames made during a
 * scan are outside that transaction and stay when the write fails.
 */
#include "papers/folder_indexer.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "platform/sys/file_utils.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace ad::papers {

namespace {

// The lists of a template phase folder, in the order they are read.
const char *const kTemplateExtensions[] = {".xlsx", ".docx", ".bmp", ".gif", ".jpg", ".pdf"};
// A working folder also holds the papers the wizard adds itself.
const char *const kProjectExtensions[] = {".xlsx", ".docx", ".bmp", ".gif", ".jpg", ".pdf", ".wps", ".et", ".htm"};

// Phases may share a jdbh (审计实施 and 资产类 both have 3), so the number gives an order but does not
// identify a phase.
struct PhaseNumber {
    const char *phase;
    int jdbh;
};

// Used in two ways: phaseNumberOf looks up one name, applyPhaseNumbers updates the rows of all
// names listed. Both read the names as UTF-8 and need a full match.
const PhaseNumber kPhaseNumbers[] = {
    {"审计准备", 1}, {"会计报表", 2},     {"审计实施", 3},   {"审计报告", 6},
    {"资产类", 3},   {"负债权益", 4},     {"内部控制测评", 3}, {"实质性测试", 4},
    {"审计终结", 7}, {"审计后续", 7},     {"审计工具", 8},
};

// Maps done of total onto the gauge range that starts at from and is span wide, rounded to a whole
// percent: scaled(10, 30, 1, 4) is 10 plus 7.5 rounded to 8, so 18. A total of 0 counts as
// finished, which also avoids dividing by it.
int scaled(int from, int span, int done, int total)
{
    return total <= 0 ? from + span : from + int(std::lround(double(span) * done / total));
}

// Book rows for details whose book has no file of its own: the kind of
// the first detail read.
void addMissingBooks(FolderIndex &out)
{
    QSet<QString> known;
    // The separator 0x1F keeps names such as "ab" + "c" and "a" + "bc" apart. The kind is left out
    // of this key, so a listed book of the same name is enough, whatever its kind.
    auto keyOf = [](const QString &set, const QString &phase, const QString &book) {
        return set + '\x1f' + phase + '\x1f' + book;
    };
    for (const IndexedBook &b : out.books)
        known.insert(keyOf(b.set, b.phase, b.book));
    for (const IndexedSheet &s : out.sheets) {
        // Worksheets come out of a book that has its row already. Adding the key below stops a
        // second detail from making a second row: A-1.docx and A-2.docx give one book A, with
        // number 0.
        if (s.kind == PaperKind::Worksheet || known.contains(keyOf(s.set, s.phase, s.book)))
            continue;
        known.insert(keyOf(s.set, s.phase, s.book));
        out.books.push_back({s.set, s.phase, s.book, 0, bookKindOf(s.kind)});
    }
}

// Drops a book whose set, phase, name and kind are already in seen, so the first one keeps its
// number. With the kind in the key, a workbook and a Word paper of the same name get a row each.
void addBook(FolderIndex &out, QSet<QString> &seen, const IndexedBook &book)
{
    // A plain name whose "@" form also lies there gives one row, not two.
    const QString key = book.set + '\x1f' + book.phase + '\x1f' + book.book + '\x1f' + QString::number(book.kind);
    if (seen.contains(key))
        return;
    seen.insert(key);
    out.books.push_back(book);
}

} // namespace

QString unreadableWorkbookMessage(const QString &path)
{
    // The break is "\n\r" in this order, and a test compares the whole text literally.
    return "(" + path + ")" + QStringLiteral("不能打开！") + "\n\r" + QStringLiteral("文件薄被锁定或文件已经损坏");
}

int phaseNumberOf(const QString &phase)
{
    for (const PhaseNumber &p : kPhaseNumbers)
        if (phase == QString::fromUtf8(p.phase))
            return p.jdbh;
    return 0;
}

void FolderIndexer::step(int percent)
{
    // Calling an empty std::function throws, and a caller may leave progress unset.
    if (progress)
        progress(percent);
}

// Appends the worksheets of one workbook to out.sheets under the set, phase, name and number of
// book. A workbook that does not open leaves a message and a normal return, so the scan goes on
// and the book keeps its row without sheets.
void FolderIndexer::listWorksheets(FolderIndex &out, const QString &file, const QString &shownPath,
                                   const IndexedBook &book)
{
    std::unique_ptr<office::Workbook> wb;
    try {
        wb = office::Workbook::open(file);
    } catch (const std::exception &) {
        const QString message = unreadableWorkbookMessage(shownPath);
        out.unreadable << message;
        if (report)
            report(message);
        return;
    }
    // Counts worksheets, not tabs: with Sheet1, a chart sheet and 数据, the last gets 2 and not 3.
    // Worksheets count from 1, details taken from file names from 0.
    int position = 0;
    for (int i = 0; i < wb->sheetCount(); ++i)
        if (!wb->sheet(i)->isChartSheet())
            out.sheets.push_back({book.set, book.phase, book.book, normaliseSheetName(wb->sheet(i)->name()),
                                  book.bookbh, ++position, PaperKind::Worksheet});
}

// Sorts the files of one phase folder by the form of their names. The index n becomes bookbh of a
// book or sheetbh of a detail. It starts again at 0 with the next extension and also counts files
// that turn out not to be papers, so numbers can repeat between extensions and have gaps.
void FolderIndexer::scanPhaseFolder(FolderIndex &out, const QString &root, const QString &set, const QString &phase)
{
    const QString folder = sys::BackSlash(root) + set + "/" + phase + "/";
    QSet<QString> seen;
    for (const char *ext : kTemplateExtensions) {
        QStringList files;
        sys::GetFileList(folder + "*" + ext, true, files);
        for (int n = 0; n < files.size(); ++n) {
            const TemplatePaperName t = parseTemplateFileName(files[n]);
            switch (t.form) {
            case TemplatePaperName::Form::NotPaper:
                break;
            case TemplatePaperName::Form::BookWithoutAt:
                // A rename is recorded when it worked, but the book is added either way, since its
                // name in the index does not contain the "@".
                if (sys::reame(folder + files[n], folder + atFormOf(files[n])))
                    out.renamed << folder + atFormOf(files[n]);
                addBook(out, seen, {set, phase, t.book, n, t.kind});
                break;
            case TemplatePaperName::Form::Book:
                addBook(out, seen, {set, phase, t.book, n, t.kind});
                break;
            case TemplatePaperName::Form::Detail:
                out.sheets.push_back({set, phase, t.book, t.detail, 0, n, t.kind});
                break;
            }
        }
    }
}

FolderIndex FolderIndexer::scanTemplateRoot(const QString &root)
{
    FolderIndex out;
    QSet<QString> phases;
    // Deeper folders name their phase again: one row per set and phase.
    sys::DirSize(root, [&](const QString &folder) {
        // Relative to root the path splits into set, phase and deeper folders. A set folder itself
        // has one part and adds nothing, so a set without phase folders gets no rows.
        const QStringList parts = folder.mid(sys::BackSlash(root).size()).split('/', Qt::SkipEmptyParts);
        if (parts.size() < 2 || phases.contains(parts[0] + '/' + parts[1]))
            return;
        phases.insert(parts[0] + '/' + parts[1]);
        out.phases.push_back({parts[0], parts[1]});
    });
    // The gauge stands at 10 once the folders are known, climbs to 40 over the file names, runs
    // from 50 to 90 over the workbooks and ends at 98.
    step(10);
    for (int k = 0; k < out.phases.size(); ++k) {
        scanPhaseFolder(out, root, out.phases[k].set, out.phases[k].phase);
        step(scaled(10, 30, k + 1, out.phases.size()));
    }
    const QVector<IndexedBook> books = out.books;
    QVector<IndexedBook> workbooks;
    for (const IndexedBook &b : books)
        if (b.kind == PaperKind::ExcelBook)
            workbooks << b;
    for (int k = 0; k < workbooks.size(); ++k) {
        const IndexedBook &b = workbooks[k];
        // The stem serves twice: with the extension it is the file to open, without it the path
        // shown in a message.
        const QString stem = sys::BackSlash(root) + b.set + "/" + b.phase + "/" + b.book;
        listWorksheets(out, stem + WorkbookExtension, stem, b);
        step(scaled(50, 40, k + 1, workbooks.size()));
    }
    addMissingBooks(out);
    step(98);
    return out;
}

// Takes the same steps as scanTemplateRoot, but relative to the set folder, so the phase is the
// first part of a path here and not the second. A change to one scan belongs in the other too, or
// the two kinds of rebuild would index a set differently.
FolderIndex FolderIndexer::scanTemplateSet(const QString &root, const QString &set)
{
    FolderIndex all;
    const QString setFolder = sys::BackSlash(root) + set + "/";
    QSet<QString> phases;
    sys::DirSize(setFolder, [&](const QString &folder) {
        const QStringList parts = folder.mid(setFolder.size()).split('/', Qt::SkipEmptyParts);
        if (parts.isEmpty() || phases.contains(parts[0]))
            return;
        phases.insert(parts[0]);
        all.phases.push_back({set, parts[0]});
    });
    step(10);
    for (int k = 0; k < all.phases.size(); ++k) {
        scanPhaseFolder(all, root, set, all.phases[k].phase);
        step(scaled(10, 30, k + 1, all.phases.size()));
    }
    QVector<IndexedBook> workbooks;
    for (const IndexedBook &b : all.books)
        if (b.kind == PaperKind::ExcelBook)
            workbooks << b;
    for (int k = 0; k < workbooks.size(); ++k) {
        const IndexedBook &b = workbooks[k];
        const QString stem = setFolder + b.phase + "/" + b.book;
        listWorksheets(all, stem + WorkbookExtension, stem, b);
        step(scaled(50, 40, k + 1, workbooks.size()));
    }
    addMissingBooks(all);
    step(98);
    return all;
}

// Files of different phases lie together here, so n runs across phases and the shared seen set
// depends on the phase in its key. The phases list of the result stays empty, as writeProjectIndex
// takes the numbers from the project's own phase list.
FolderIndex FolderIndexer::scanProjectFolder(const QString &folderIn, bool withKey)
{
    FolderIndex out;
    const QString folder = sys::BackSlash(folderIn);
    QSet<QString> seen;
    // IndexedBook does not hold the key from the file name, so a workbook's path could not be
    // rebuilt later and is remembered here.
    struct Workbook {
        IndexedBook book;
        QString file;
    };
    QVector<Workbook> workbooks;
    step(10);
    int list = 0;
    for (const char *ext : kProjectExtensions) {
        QStringList files;
        sys::GetFileList(folder + "*" + ext, true, files);
        for (int n = 0; n < files.size(); ++n) {
            const QString &name = files[n];
            // key-phase-paper (the key is not compared) or phase-paper.
            int start = 0;
            // In K1-审计准备-a.xlsx the first dash is at 2, so the phase starts at 3; the next dash,
            // at 7, ends it and leaves a.xlsx as the paper. Without a dash start is 0, with a
            // leading dash it is 1, and both are skipped.
            if (withKey) {
                start = name.indexOf('-') + 1;
                if (start <= 1)
                    continue;
            }
            const int dash = name.indexOf('-', start);
            // Catches a missing dash (-1) as well as an empty phase (dash equal to start).
            if (dash <= start)
                continue;
            const QString phase = name.mid(start, dash - start);
            const QString paper = name.mid(dash + 1);
            TemplatePaperName t = parseTemplateFileName(paper);
            if (!t.isPaper()) {
                // Papers the wizard makes itself: WPS, ET and verification tables.
                const ProjectPaperName p = parseProjectFileName("k-" + phase + "-" + paper, "k");
                if (!p.valid)
                    continue;
                t.book = p.book;
                t.detail = p.detail;
                t.kind = p.kind;
                t.form = isBookKind(p.kind) && p.detail.isEmpty() ? TemplatePaperName::Form::Book
                                                                  : TemplatePaperName::Form::Detail;
            }
            switch (t.form) {
            case TemplatePaperName::Form::NotPaper:
                break;
            case TemplatePaperName::Form::BookWithoutAt:
                if (sys::reame(folder + name, folder + atFormOf(name)))
                    out.renamed << folder + atFormOf(name);
                addBook(out, seen, {{}, phase, t.book, n, t.kind});
                break;
            case TemplatePaperName::Form::Book:
                addBook(out, seen, {{}, phase, t.book, n, t.kind});
                if (t.kind == PaperKind::ExcelBook)
                    workbooks.push_back({out.books.last(), folder + name});
                break;
            case TemplatePaperName::Form::Detail:
                out.sheets.push_back({{}, phase, t.book, t.detail, 0, n, t.kind});
                break;
            }
        }
        // Whole-number division: over the nine extensions the gauge goes 22, 24, 26, 28, 31 and so
        // on up to 40.
        step(20 + 20 * ++list / int(std::size(kProjectExtensions)));
    }
    for (int k = 0; k < workbooks.size(); ++k) {
        const QString &file = workbooks[k].file;
        listWorksheets(out, file, file.chopped(int(qstrlen(WorkbookExtension))), workbooks[k].book);
        step(scaled(50, 40, k + 1, workbooks.size()));
    }
    addMissingBooks(out);
    return out;
}

namespace {

// The values must follow the placeholders of sql: phase, book, number, kind, with the set in front
// when withSet is true. No transaction is opened here; the callers hold one.
void insertBooks(db::Database &db, const QString &sql, const QVector<IndexedBook> &books, bool withSet)
{
    db::Statement st = db.prepare(sql);
    for (const IndexedBook &b : books) {
        QVariantList values{b.phase, b.book, b.bookbh, b.kind};
        if (withSet)
            values.prepend(b.set);
        st.bindAll(values);
        st.run();
        st.reset();
    }
}

void insertSheets(db::Database &db, const QString &sql, const QVector<IndexedSheet> &sheets, bool withSet)
{
    db::Statement st = db.prepare(sql);
    for (const IndexedSheet &s : sheets) {
        // The kind is bound as text here, whereas insertBooks binds it as a number.
        QVariantList values{s.phase, s.book, s.sheet, s.bookbh, s.sheetbh, QString::number(s.kind)};
        if (withSet)
            values.prepend(s.set);
        st.bindAll(values);
        st.run();
        st.reset();
    }
}

} // namespace

// Phase rows are the zsjk1 rows without a book name. Phases missing from the table are not
// touched, so after a full rebuild they keep the 0 they were inserted with.
void applyPhaseNumbers(db::Database &system)
{
    for (const PhaseNumber &p : kPhaseNumbers)
        system.execute("UPDATE zsjk1 SET jdbh = ?1 WHERE (bookname IS NULL OR LENGTH(bookname) = 0) "
                       "AND sjjdname = ?2",
                       {p.jdbh, QString::fromUtf8(p.phase)});
}

void writeTemplateIndex(db::Database &system, const FolderIndex &index, const QString &set)
{
    db::Transaction tx(system);
    QHash<QString, int> oldNumbers;
    if (set.isEmpty()) {
        system.exec("DELETE FROM zsjk1");
        system.exec("DELETE FROM zsjk2");
    } else {
        // Has to run before the delete below, which removes the numbers along with the rows. MAX
        // picks the highest if a phase has several rows.
        for (const QVariantList &r : system.rows(
                 "SELECT sjjdname, MAX(jdbh) FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL GROUP BY sjjdname", {set}))
            oldNumbers.insert(r[0].toString(), r[1].toInt());
        system.execute("DELETE FROM zsjk1 WHERE mbmc = ?1", {set});
        system.execute("DELETE FROM zsjk2 WHERE mbmc = ?1", {set});
    }
    {
        db::Statement st = system.prepare("INSERT INTO zsjk1 (mbmc, sjjdname, jdbh) VALUES (?1, ?2, ?3)");
        for (const IndexedPhase &p : index.phases) {
            // For one set the old number wins, even an old 0, and the table decides for phases
            // that had no row. For all sets the 0 is provisional until applyPhaseNumbers runs.
            st.bindAll({p.set, p.phase, set.isEmpty() ? 0 : oldNumbers.value(p.phase, phaseNumberOf(p.phase))});
            st.run();
            st.reset();
        }
    }
    insertBooks(system, "INSERT INTO zsjk1 (mbmc, sjjdname, bookname, bookbh, onlyone) VALUES (?1, ?2, ?3, ?4, ?5)",
                index.books, true);
    insertSheets(system,
                 "INSERT INTO zsjk2 (mbmc, sjjdname, bookname, sheetname, bookbh, sheetbh, sheetlx) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 index.sheets, true);
    if (set.isEmpty())
        applyPhaseNumbers(system);
    // Books and sheets carry their phase's number, so that a project made
    // from the set orders them like its phases.
    const QString phaseOf = "(SELECT p.jdbh FROM zsjk1 p WHERE p.mbmc = %1.mbmc AND p.sjjdname = %1.sjjdname "
                            "AND p.bookname IS NULL ORDER BY p.jdbh DESC LIMIT 1)";
    const QString which = set.isEmpty() ? QString() : QStringLiteral(" AND mbmc = ?1");
    const QVariantList params = set.isEmpty() ? QVariantList{} : QVariantList{set};
    // The inner query calls its table p, so zsjk1.mbmc there means the row being updated. The
    // phase rows need their final numbers by now. A phase without a row gives NULL, which COALESCE
    // turns into 0.
    system.execute("UPDATE zsjk1 SET jdbh = COALESCE(" + phaseOf.arg("zsjk1") + ", 0) WHERE bookname IS NOT NULL" +
                       which,
                   params);
    // WHERE 1 = 1 is there so that the same " AND ..." text can be appended as above.
    system.execute("UPDATE zsjk2 SET jdbh = COALESCE(" + phaseOf.arg("zsjk2") + ", 0) WHERE 1 = 1" + which, params);
    tx.commit();
}

void writeProjectIndex(db::Database &project, const FolderIndex &index)
{
    db::Transaction tx(project);
    // The main. prefix matters if a temporary table has the same name, because SQLite would
    // otherwise prefer that one.
    project.exec("DELETE FROM main.zsjk1");
    project.exec("DELETE FROM main.zsjk2");
    // Reuses ?1, which is the phase because both inserts below pass withSet as false; with a set
    // in front, ?1 would be the set. A phase not in zsjjdk1 gives 0.
    const QString jdbh = "COALESCE((SELECT jdbh FROM main.zsjjdk1 WHERE sjjdname = ?1 LIMIT 1), 0)";
    insertBooks(project,
                "INSERT INTO main.zsjk1 (sjjdname, bookname, bookbh, onlyone, jdbh) VALUES (?1, ?2, ?3, ?4, " + jdbh +
                    ")",
                index.books, false);
    insertSheets(project,
                 "INSERT INTO main.zsjk2 (sjjdname, bookname, sheetname, bookbh, sheetbh, sheetlx, jdbh) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, " +
                     jdbh + ")",
                 index.sheets, false);
    tx.commit();
}

// The same set goes to the scan and to the write: an empty one scans all sets and clears both
// tables, so a scan of one set must not be written with an empty name. The returned index also
// tells the caller which files were renamed or unreadable.
FolderIndex rebuildTemplateIndex(db::Database &system, const QString &root, const QString &set,
                                 FolderIndexer &indexer)
{
    FolderIndex index = set.isEmpty() ? indexer.scanTemplateRoot(root) : indexer.scanTemplateSet(root, set);
    writeTemplateIndex(system, index, set);
    return index;
}

FolderIndex refreshProjectIndex(db::Database &project, const QString &workpath, FolderIndexer &indexer)
{
    // With the key expected, a file named 审计准备-a.xlsx is skipped, since no second dash follows.
    FolderIndex index = indexer.scanProjectFolder(workpath, true);
    writeProjectIndex(project, index);
    return index;
}

} // namespace ad::papers
