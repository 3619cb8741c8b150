/*
 * Carries papers between a project's working folder and the exchange folders, where the file name
 * alone tells phase, book and detail. PaperExporter copies the files a tree node stands for and
 * notes success or failure file by file. On the way in, scan lists the input folder through
 * parseExchangeName, existing tells which of those files are already in the project, and run
 * imports them one at a time through importOne. A kind of 0 marks a name that was refused, and the
 * later steps rely on it.
 */
#include "papers/paper_exchange.h"
#include "papers/paper_name.h"
#include "platform/office/workbook.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ad::papers {

PaperExporter::PaperExporter(db::Database &project, QString installpath, PaperSite site)
    : m_db(project), m_installpath(std::move(installpath)), m_site(std::move(site))
{
}

int PaperExporter::kindOf(const QString &book, const QString &child) const
{
    // If several rows share the name, the one with the lowest bookbh decides.
    if (child.isEmpty())
        return m_db.scalar("SELECT onlyone FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2 ORDER BY bookbh LIMIT 1",
                           {m_site.phase, book})
            .toInt();
    // Reads all sheets of the book and compares them in code, so that names match by the rules of
    // sameSheetName and not by SQL equality. No match gives 0.
    const auto rows = m_db.rows("SELECT sheetlx, sheetname FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2",
                                {m_site.phase, book});
    for (const auto &r : rows)
        if (sameSheetName(r[1].toString(), child))
            return r[0].toInt();
    return 0;
}

// Collects the files first and copies afterwards, so one failed copy does not keep the others from
// being tried.
ExportResult PaperExporter::exportNode(const QString &book, int kind, const QString &child) const
{
    // (project file, exchange name) pairs the node stands for
    QList<QPair<QString, QString>> files;
    auto add = [&](int fileKind, const QString &detail) {
        const QString name = projectFileName(m_site.key, m_site.phase, book, fileKind, detail);
        files.append({m_site.workpath + name, exchangeFileName(name, m_site.key)});
    };
    switch (kind) {
    // A worksheet has no file of its own, so choosing one exports the whole workbook.
    case PaperKind::ExcelBook:
    case PaperKind::Worksheet:
        add(PaperKind::ExcelBook, {});
        break;
    case PaperKind::WordBook: {
        // a Word book with details stands for its details only
        const auto details = m_db.rows("SELECT sheetname FROM zsjk2 WHERE bookname = ?1 AND sjjdname = ?2 "
                                       "AND sheetlx = '3' ORDER BY sheetbh",
                                       {book, m_site.phase});
        for (const auto &d : details)
            add(PaperKind::WordDetail, d[0].toString());
        if (details.isEmpty())
            add(PaperKind::WordBook, {});
        break;
    }
    case PaperKind::WordDetail:
        add(PaperKind::WordDetail, child);
        break;
    // The list stays empty, so the result shows neither a copied nor a failed file.
    default:
        break; // pictures, PDF and the rest are not exchanged
    }
    ExportResult result;
    // An empty reason means the file was copied. The checks run in order and stop at the first
    // that fails, so copyToOutputFile is reached only when both the source and the folder exist.
    for (const auto &[from, name] : files) {
        const QString to = outputFolder() + name;
        QString reason;
        if (!QFileInfo::exists(from))
            reason = QStringLiteral("底稿文件“%1”不存在").arg(from);
        else if (!QDir(outputFolder()).exists())
            reason = QStringLiteral("导出目录“%1”不存在").arg(outputFolder());
        else if (const QString why = sys::copyToOutputFile(from, to, QStringLiteral("导出文件")); !why.isEmpty())
            reason = why;
        if (reason.isEmpty())
            result.copied << name;
        else
            result.failed << name + QStringLiteral("：") + reason;
    }
    return result;
}

bool PaperExporter::removeExported(const QString &exchangeName) const
{
    // Takes a bare file name only; one with a separator is turned down before it is joined to the
    // folder. False therefore means either a refused name or a failed removal.
    if (exchangeName.contains('/') || exchangeName.contains('\\'))
        return false;
    return QFile::remove(outputFolder() + exchangeName);
}

// Splits "P-A.xlsx" into phase P and workbook A, "P-A@.docx" into Word book A, and "P-A-B.docx"
// into detail B of Word book A. A refusal sets kind to 0 but keeps the parts read so far.
ExchangeName parseExchangeName(const QString &fileName)
{
    ExchangeName n;
    n.fileName = fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    QString stem = fileName.left(fileName.size() - info.suffix().size() - 1);
    auto refuse = [&](const QString &why) {
        n.kind = 0;
        n.refusal = why;
        return n;
    };
    if (suffix != "xlsx" && suffix != "docx")
        return refuse(QStringLiteral("只能导入 .xlsx 工作簿和 .docx 文档"));
    // The first dash ends the phase, so a phase containing a dash cannot be read back. -1 means
    // there is no dash, 0 that the phase is empty.
    const int dash = stem.indexOf('-');
    if (dash <= 0)
        return refuse(QStringLiteral("文件名应为“阶段-底稿”的形式"));
    n.phase = stem.left(dash);
    const QString rest = stem.mid(dash + 1);
    // A workbook takes all the rest as its name, dashes included: "P-A-B.xlsx" is book "A-B".
    if (suffix == "xlsx") {
        n.kind = PaperKind::ExcelBook;
        n.book = rest;
    } else if (rest.endsWith('@')) {
        n.kind = PaperKind::WordBook;
        n.book = rest.chopped(1);
    } else {
        // Reached only without a closing "@", which is tested first: "P-A-B@.docx" is the Word
        // book "A-B", not a detail. Later dashes stay in the detail, so "P-A-B-C.docx" gives
        // detail "B-C".
        const int second = rest.indexOf('-');
        if (second <= 0)
            return refuse(QStringLiteral("Word 底稿的文件名应为“阶段-底稿@”或“阶段-底稿-明细”的形式"));
        n.kind = PaperKind::WordDetail;
        n.book = rest.left(second);
        n.detail = rest.mid(second + 1);
    }
    // Catches what the splits let through, such as "P-@.docx" with no book and "P-A-.docx" with no
    // detail.
    if (n.book.isEmpty() || (n.kind == PaperKind::WordDetail && n.detail.isEmpty()))
        return refuse(QStringLiteral("文件名中缺少底稿名称"));
    if (const QString bad = checkPaperName(n.kind == PaperKind::WordDetail ? n.detail : n.book); !bad.isEmpty())
        return refuse(bad);
    return n;
}

PaperImporter::PaperImporter(db::Database &project, QString installpath, QString workpath, QString key)
    : m_db(project), m_installpath(std::move(installpath)), m_workpath(std::move(workpath)), m_key(std::move(key))
{
}

// Refused names are returned as well, with kind 0, so that run can report them. Word files come
// before workbooks.
QList<ExchangeName> PaperImporter::scan() const
{
    QList<ExchangeName> out;
    const QDir dir(inputFolder());
    for (const char *mask : {"*.docx", "*.xlsx"}) {
        // exact extension, any case: a.docx.bak and ~$a.docx lock files stay out
        for (const QFileInfo &f : dir.entryInfoList({QString::fromLatin1(mask)}, QDir::Files, QDir::Name)) {
            if (f.fileName().startsWith(QStringLiteral("~$")))
                continue;
            out << parseExchangeName(f.fileName());
        }
    }
    return out;
}

// Builds the target name exactly as importOne does; the two must stay alike, or this would miss
// files the import is about to write to.
QStringList PaperImporter::existing(const QList<ExchangeName> &files) const
{
    QStringList names;
    for (const ExchangeName &f : files)
        if (f.kind && QFileInfo::exists(m_workpath + projectFileName(m_key, f.phase, f.book, f.kind, f.detail)))
            names << f.fileName;
    return names;
}

void PaperImporter::importOne(const ExchangeName &f, int position)
{
    const QString from = inputFolder() + f.fileName;
    const QString to = m_workpath + projectFileName(m_key, f.phase, f.book, f.kind, f.detail);
    // The sheet names are read before the write begins, so a workbook that cannot be opened throws
    // while the old file and its rows are still untouched.
    QStringList sheets;
    if (f.kind == PaperKind::ExcelBook) {
        try {
            const auto wb = office::Workbook::open(from);
            for (int i = 0; i < wb->sheetCount(); ++i)
                sheets << normaliseSheetName(wb->sheet(i)->name());
        } catch (const office::OfficeError &e) {
            throw PaperError(e.message());
        }
    }
    // A writer for each file, because the phase comes from the file name and may differ from one
    // file to the next.
    PaperIndexWriter index(m_db, f.phase);
    index.write([&] { return copyPaperFile(from, to); },
                [&] {
                    switch (f.kind) {
                    case PaperKind::ExcelBook:
                        // a re-imported workbook brings its sheets anew
                        m_db.execute("DELETE FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {f.phase, f.book});
                        // Limited to one sheetlx, so rows of other types under the same book name
                        // survive the import.
                        m_db.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2 AND sheetlx = '4'",
                                     {f.phase, f.book});
                        index.addBookRow(f.book, PaperKind::ExcelBook, position);
                        // Sheets are numbered from 1 in workbook order, whereas position counts
                        // from 0.
                        for (int j = 0; j < sheets.size(); ++j)
                            index.addSheetRow(f.book, sheets[j], PaperKind::Worksheet, j + 1);
                        break;
                    case PaperKind::WordBook:
                        // Only the book's row is replaced; its detail rows in zsjk2 stay.
                        m_db.execute("DELETE FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {f.phase, f.book});
                        index.addBookRow(f.book, PaperKind::WordBook, position);
                        break;
                    case PaperKind::WordDetail:
                        // Deleting first keeps a repeated import from leaving two rows for the
                        // same detail.
                        m_db.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2 AND sheetname = ?3",
                                     {f.phase, f.book, f.detail});
                        // the book keeps one row however many of its details come in
                        if (m_db.scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2 "
                                        "AND onlyone = 2",
                                        {f.phase, f.book})
                                .toInt() == 0)
                            index.addBookRow(f.book, PaperKind::WordBook, position);
                        m_db.execute("INSERT INTO zsjk2 (sjjdname, bookname, sheetname, bookbh, sheetlx) "
                                     "VALUES (?1, ?2, ?3, ?4, '3')",
                                     {f.phase, f.book, f.detail, position});
                        break;
                    default:
                        break;
                    }
                });
}

// Problems with a single file go into the report and the run continues; failing to create the
// working folder ends it with an exception.
ImportReport PaperImporter::run(const QList<ExchangeName> &files, const std::function<void(int)> &progress)
{
    ImportReport report;
    if (!QDir().mkpath(m_workpath))
        throw PaperError(QStringLiteral("无法建立项目的工作底稿目录“%1”").arg(m_workpath));
    QStringList phases;
    for (const auto &r : m_db.rows("SELECT sjjdname FROM zsjjdk1"))
        phases << r[0].toString().trimmed();
    int wordPosition = 0, bookPosition = 0, done = 0;
    for (const ExchangeName &f : files) {
        // Reports the share finished before each file: four files give 0, 25, 50 and 75, and the
        // 100 follows after the loop.
        if (progress)
            progress(files.isEmpty() ? 100 : 100 * done / int(files.size()));
        ++done;
        if (!f.kind) {
            report.refused << f.fileName + QStringLiteral("：") + f.refusal;
            continue;
        }
        // Workbooks and Word files count separately: two documents and then a workbook get 0, 1
        // and 0. The number is used up even if the import fails, so gaps can occur, but refused
        // names take none.
        const int position = f.kind == PaperKind::ExcelBook ? bookPosition++ : wordPosition++;
        try {
            importOne(f, position);
        } catch (const PaperError &e) {
            report.refused << f.fileName + QStringLiteral("：") + e.message();
            continue;
        } catch (const db::DbError &e) {
            report.refused << f.fileName + QStringLiteral("：") + e.message();
            continue;
        }
        report.imported << f.fileName;
        // A phase absent from zsjjdk1 does not stop the import; the file counts as imported and is
        // listed here too, by file name and not by phase.
        if (!phases.contains(f.phase) && !report.unknownPhases.contains(f.fileName))
            report.unknownPhases << f.fileName;
    }
    if (progress)
        progress(100);
    return report;
}

// Goes further than scan, which sees only .docx and .xlsx files at the top level: this deletes
// files of every type, hidden ones and those in subfolders too. The folders themselves remain, and
// a file that cannot be removed is passed over silently.
void PaperImporter::emptyInput() const
{
    QDirIterator it(inputFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
}

} // namespace ad::papers
