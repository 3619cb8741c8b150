/*
 * Adds papers to one phase of a project by pairing a file on disk with rows in the index. The
 * public methods do their checks first and throw PaperError, then pass m_writer.write two
 * callbacks: one makes the file and returns a FileChange describing it, the other writes the rows.
 * Worksheets and new workbooks go through insertWorksheet, which may edit a workbook open in the
 * shared application; the other papers are named and checked by newPaper, with files brought from
 * disk arriving through addCopy. Errors from the office layer are turned into PaperError here, so
 * callers get the auditor's message.
 */
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/document.h"
#include "platform/office/page_count.h"
#include "platform/office/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ad::papers {

namespace {

struct ExtensionKinds {
    const char *extension;
    int book;
    int sheet;  // 0: always a book
};

// Kinds of files brought from disk, by their upper-cased extension.
const ExtensionKinds kExtensionKinds[] = {
    {".XLSX", PaperKind::ExcelBook, 0},
    {".DOCX", PaperKind::WordBook, PaperKind::WordDetail},
    {".BMP", PaperKind::BmpBook, PaperKind::BmpDetail},
    {".GIF", PaperKind::GifBook, PaperKind::GifDetail},
    {".JPG", PaperKind::JpgBook, PaperKind::JpgDetail},
    {".PDF", PaperKind::PdfBook, PaperKind::PdfDetail},
    {".WPS", PaperKind::WpsBook, PaperKind::WpsDetail},
    {".ET", PaperKind::EtBook, PaperKind::EtDetail},
    {".HTM", PaperKind::HtmlBook, PaperKind::HtmlDetail},
};

// Uses the text after the last dot and keeps its case: "a.b.PDF" gives ".PDF". Without a suffix
// the result is empty, not a lone dot, and kindOfExtension then answers 0.
QString dotExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : "." + suffix;
}

// checkPaperName answers with the problem as text, empty when the name is acceptable; this turns
// that text into an exception.
void requireName(const QString &name)
{
    const QString problem = checkPaperName(name);
    if (!problem.isEmpty())
        throw PaperError(problem);
}

std::unique_ptr<office::Workbook> openWorkbook(const QString &path)
{
    try {
        return office::Workbook::open(path);
    } catch (const office::OfficeError &e) {
        throw PaperError(QStringLiteral("工作簿“%1”无法打开：%2").arg(QDir::toNativeSeparators(path), e.message()));
    }
}

// Saves a workbook that is either open in the shared application or our own copy.
void saveWorkbook(office::Workbook &wb, office::Appbook *excel, bool shared)
{
    // The two paths report failure differently: the application returns false and keeps
    // lastError(), our own copy throws OfficeError. excel is dereferenced only when shared is
    // true, so it may be null otherwise.
    if (shared) {
        if (!excel->save(&wb))
            throw PaperError(QStringLiteral("工作簿无法保存：") + excel->lastError());
        return;
    }
    try {
        wb.save();
    } catch (const office::OfficeError &e) {
        throw PaperError(QStringLiteral("工作簿无法保存：") + e.message());
    }
}

} // namespace

QString commonDocumentFolder(const QString &sourcepath)
{
    // Joined without a separator, so sourcepath must already end with one.
    return sourcepath + QStringLiteral("常用审计文书/");
}

QStringList commonDocuments(const QString &sourcepath)
{
    // Returns bare file names without the folder; addCommonDocument puts the folder back in front
    // before copying.
    return QDir(commonDocumentFolder(sourcepath))
        .entryList({"*.docx", "*.xlsx"}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
}

int kindOfExtension(const QString &extension, bool asSheet)
{
    QString ext = extension.toUpper();
    if (ext == ".HTML")
        ext = ".HTM";
    // With asSheet, ".docx" gives WordDetail, but ".xlsx" has 0 in its sheet column and so still
    // gives ExcelBook. addCopy relies on this to recognise a workbook even when a book was chosen
    // to hold it.
    for (const auto &k : kExtensionKinds)
        if (ext == QLatin1String(k.extension))
            return asSheet && k.sheet ? k.sheet : k.book;
    return 0;
}

PaperAdder::PaperAdder(db::Database &project, PaperSite site, office::Appbook *excel)
    : m_writer(project, site.phase), m_site(std::move(site)), m_excel(excel)
{
}

void PaperAdder::requireBook(const QString &book) const
{
    if (!m_writer.finddg(book, {}, 1))
        throw PaperError(QStringLiteral("阶段“%1”中没有底稿“%2”。").arg(m_site.phase, book));
}

// Works on the workbook open in the shared application if there is one, else on the file at path,
// else on a copy of the blank workbook. The first two gain a sheet; the blank copy has its first
// sheet renamed instead. The returned kind is Worksheet in each case.
AddedPaper PaperAdder::insertWorksheet(const QString &book, const QString &sheet, const std::function<void()> &rows,
                                       const SheetMaker &copy)
{
    const QString path = m_site.file(book, PaperKind::ExcelBook);
    // The blank workbook only when there is no file: a workbook that cannot
    // be opened is reported, never replaced.
    const int open = m_excel ? m_excel->findByPath(path) : -1;
    // Shared ownership because the undo callback below holds a copy: the workbook has to outlive
    // this call for as long as the undo can run. It stays empty when the workbook belongs to the
    // application.
    std::shared_ptr<office::Workbook> own;
    office::Workbook *wb = open > 0 ? m_excel->item(open) : nullptr;
    if (!wb && QFileInfo::exists(path)) {
        own = openWorkbook(path);
        wb = own.get();
    }
    // Without a workbook, a temporary one that is not saved here serves only to check the sheet
    // name.
    const QString problem = wb ? wb->checkSheetName(sheet) : office::Workbook::create(path)->checkSheetName(sheet);
    if (!problem.isEmpty())
        throw PaperError(problem);

    if (!wb && copy)
        throw PaperError(QStringLiteral("底稿“%1”没有工作簿，工作表无法复制到其中。").arg(book));
    // Looked for before the write starts, so a missing template stops the call with no file or row
    // touched.
    const QString blank = m_site.sourcepath + "onlyone.xlsx";
    if (!wb && !QFileInfo::exists(blank))
        throw PaperError(QStringLiteral("找不到空白工作簿：%1").arg(QDir::toNativeSeparators(blank)));
    const bool shared = open > 0;
    m_writer.write(
        [&] {
            // No workbook yet: the template is copied, and its first sheet takes the requested
            // name and becomes the active one.
            if (!wb) {
                PaperIndexWriter::FileChange change = copyPaperFile(blank, path);
                try {
                    auto fresh = openWorkbook(path);
                    fresh->renameSheet(0, sheet);
                    fresh->setActiveSheet(0);
                    saveWorkbook(*fresh, m_excel, false);
                } catch (...) {
                    // The change has not been returned to the writer at this point, so the copy
                    // has to be removed here. copyPaperFile stands outside the try, so a copy that
                    // fails does not lead to deleting what is at path.
                    QFile::remove(path);
                    throw;
                }
                return change;
            }
            office::Worksheet *added = copy ? copy(*wb) : wb->addSheet(sheet);
            try {
                saveWorkbook(*wb, m_excel, shared);
            } catch (...) {
                // The sheet already exists in memory when saving fails. Taking it out again
                // matters most for a shared workbook, which stays open and would otherwise show a
                // sheet that has no index row.
                wb->deleteSheet(added->index());
                throw;
            }
            PaperIndexWriter::FileChange change;
            // Finds the sheet by name, not by a remembered index, since sheets may have shifted by
            // then. A copy callback must therefore name its sheet exactly as the sheet argument,
            // or the undo finds nothing. It captures this, so the PaperAdder must still exist when
            // it runs. A failed save is ignored here, leaving the sheet removed in memory only.
            change.undo = [this, wb, own, shared, sheet] {
                if (office::Worksheet *ws = wb->sheet(sheet)) {
                    wb->deleteSheet(ws->index());
                    try {
                        saveWorkbook(*wb, m_excel, shared);
                    } catch (const PaperError &) {
                    }
                }
            };
            return change;
        },
        rows);
    return AddedPaper{book, sheet, PaperKind::Worksheet, path};
}

// An empty underBook means the paper is a book of its own. Nothing is written here: the result
// only says which file the caller is to make.
AddedPaper PaperAdder::newPaper(const QString &name, const QString &underBook, int kind,
                                const QString &duplicateMessage) const
{
    requireName(name);
    if (!underBook.isEmpty()) {
        requireName(underBook);
        requireBook(underBook);
    }
    // Books are looked up at level 1 with no parent, sheets at level 2 inside their book, so the
    // same sheet name may occur under two books.
    if (underBook.isEmpty() ? m_writer.finddg(name, {}, 1) : m_writer.finddg(name, underBook, 2))
        throw PaperError(duplicateMessage);
    AddedPaper added = underBook.isEmpty() ? AddedPaper{name, {}, kind, m_site.file(name, kind)}
                                           : AddedPaper{underBook, name, kind, m_site.file(underBook, kind, name)};
    // The project key and phase join the name in the file name, which the
    // file system holds to 255 bytes (three for each Chinese character).
    const QString fileName = QFileInfo(added.file).fileName();
    // Counts encoded bytes, not characters: 83 Chinese characters plus ".docx" make 249 + 5 = 254
    // and pass, 84 make 257 and are refused. The key and phase use up part of that.
    if (QFile::encodeName(fileName).size() > 255)
        throw PaperError(QStringLiteral("底稿名称太长：文件名“%1”超过 255 字节，请用较短的名称。").arg(fileName));
    return added;
}

// Only the book name goes through requireName; the sheet name is checked by the workbook itself in
// insertWorksheet. If a workbook file already lies at the path without an index entry, the sheet
// is added to it and the file is not replaced.
AddedPaper PaperAdder::addWorkbook(const QString &book, const QString &sheet)
{
    if (book.isEmpty() || sheet.isEmpty())
        throw PaperError(QStringLiteral("请添入必要的信息！"));
    if (book == sheet)
        throw PaperError(QStringLiteral("审计项与审计项明细名称重负，请检查！"));
    requireName(book);
    if (m_writer.bookNamed(book))
        throw PaperError(QStringLiteral("名称重名"));
    AddedPaper added = insertWorksheet(book, sheet, [&] {
        m_writer.addSheetRow(book, sheet, PaperKind::Worksheet, 1);
        m_writer.addBookRow(book, PaperKind::ExcelBook, m_writer.nextBookNumber());
    });
    // insertWorksheet reports a worksheet; the kind is changed to the book, while the sheet name
    // stays in the result.
    added.kind = PaperKind::ExcelBook;
    return added;
}

AddedPaper PaperAdder::addWorksheet(const QString &book, const QString &typed)
{
    // Normalised before the checks, so the duplicate test, the workbook and the index row all use
    // the same spelling.
    const QString sheet = normaliseSheetName(typed);
    if (sheet.isEmpty())
        throw PaperError(QStringLiteral("请输入工作表名称。"));
    requireBook(book);
    if (m_writer.finddg(sheet, book, 2))
        throw PaperError(QStringLiteral("名称重名"));
    return insertWorksheet(book, sheet, [&] {
        m_writer.addSheetRow(book, sheet, PaperKind::Worksheet, m_writer.nextSheetNumber(book));
    });
}

AddedPaper PaperAdder::addWord(const QString &typed, const QString &underBook)
{
    const QString name = normaliseSheetName(typed);
    const AddedPaper added = newPaper(name, underBook, underBook.isEmpty() ? PaperKind::WordBook : PaperKind::WordDetail,
                                      QStringLiteral("名称重名"));
    // newPaper looks only in the index; a file can still be there without a row, and it is refused
    // here.
    if (QFileInfo::exists(added.file))
        throw PaperError(QStringLiteral("文件“%1”已存在，未覆盖。").arg(QDir::toNativeSeparators(added.file)));
    // The new file is listed in change.created, which tells the writer what was made. adddatabase
    // is given the kind less one, as in addVerificationTable and addCopy; keep that offset when
    // adding a kind.
    m_writer.write(
        [&] {
            try {
                office::Document::create(added.file)->save();
            } catch (const office::OfficeError &) {
                QFile::remove(added.file);
                throw PaperError(QStringLiteral("插入ｗｏｒｄ文档出错！"));
            }
            PaperIndexWriter::FileChange change;
            change.created << added.file;
            return change;
        },
        [&] { m_writer.adddatabase(name, underBook, added.kind - 1); });
    return added;
}

// Unlike a Word paper, a verification table has the same kind whether it is a book or a sheet, so
// only underBook tells the two apart.
AddedPaper PaperAdder::addVerificationTable(const QString &typed, const QString &underBook)
{
    const QString name = normaliseSheetName(typed);
    const AddedPaper added = newPaper(name, underBook, PaperKind::VerificationTable, QStringLiteral("名称重复！"));
    const QString source = m_site.sourcepath + "mhhtml1.htm";
    if (!QFileInfo::exists(source))
        throw PaperError(QStringLiteral("找不到空白审计查证表：%1").arg(QDir::toNativeSeparators(source)));
    m_writer.write([&] { return copyPaperFile(source, added.file); },
                   [&] { m_writer.adddatabase(name, underBook, PaperKind::VerificationTable - 1); });
    return added;
}

AddedPaper PaperAdder::addCopy(const QString &source, const QString &name, const QString &extension,
                               const QString &underBook, const QString &duplicateMessage)
{
    int kind = kindOfExtension(extension, !underBook.isEmpty());
    if (kind == 0)
        throw PaperError(QStringLiteral("不能添加“%1”类型的文件：底稿只能是 .xlsx、.docx、.bmp、.gif、.jpg、.pdf、"
                                        ".wps、.et 或 .htm 文件。")
                             .arg(extension));
    // A workbook is always a book of its own.
    const QString book = kind == PaperKind::ExcelBook ? QString() : underBook;
    const AddedPaper added = newPaper(name, book, kind, duplicateMessage);
    // Opened from the source before anything is copied, so an unreadable workbook is refused with
    // no file or row made. It then stays open for addexecl in the rows step.
    std::unique_ptr<office::Workbook> source_wb;
    if (kind == PaperKind::ExcelBook)
        source_wb = openWorkbook(source);
    m_writer.write([&] { return copyPaperFile(source, added.file); },
                   [&] {
                       m_writer.adddatabase(name, book, kind - 1);
                       if (source_wb)
                           m_writer.addexecl(*source_wb, name);
                   });
    return added;
}

AddedPaper PaperAdder::addExistingFile(const QString &picked, const QString &underBook,
                                       const std::optional<QString> &newName)
{
    if (!QFileInfo(picked).isFile())
        throw PaperError(QStringLiteral("找不到文件：%1").arg(QDir::toNativeSeparators(picked)));
    QString source = picked;
    QString extension = dotExtension(picked);
    // The converted file lies in this folder, which is deleted when the variable goes out of
    // scope. It must stay declared at this level so that the file still exists when addCopy reads
    // it.
    QTemporaryDir converted;
    const QString upper = extension.toUpper();
    if (upper == ".XLS" || upper == ".DOC") {
        // Papers are OOXML; the old binary formats go through LibreOffice.
        const QString target = upper == ".XLS" ? "xlsx" : "docx";
        if (office::officeProgram().isEmpty())
            throw PaperError(QStringLiteral("“%1”是旧格式（%2）文件，需要先转换为 .%3；本机没有安装 LibreOffice，"
                                            "无法转换。请用 Excel、WPS 或 LibreOffice 另存为 .%3 后再添加。")
                                 .arg(QFileInfo(picked).fileName(), extension, target));
        QString reason;
        // An empty path means the conversion failed, with the cause in reason.
        source = office::convertWithOffice(picked, target, converted.path(), &reason);
        if (source.isEmpty())
            throw PaperError(QStringLiteral("“%1”无法转换为 .%2：%3").arg(QFileInfo(picked).fileName(), target, reason));
        extension = "." + target;
    }
    if (extension.compare(".html", Qt::CaseInsensitive) == 0)
        extension = ".htm";
    // Taken from the picked file, not the converted one, and cut at the last dot: "a.b.doc"
    // becomes "a.b".
    QString name = QFileInfo(picked).completeBaseName();
    // No newName keeps the file's own name, while a blank one is an error. The trimming serves
    // only this test; the name is passed on as given.
    if (newName) {
        if (newName->trimmed().isEmpty())
            throw PaperError(QStringLiteral("新文件名不能为空。"));
        name = *newName;
    }
    return addCopy(source, name, extension, underBook, QStringLiteral("名称重复！"));
}

QString noCommonDocumentsMessage()
{
    return QStringLiteral("目录为空！\r请在曜簿source下的常用审计文书目录中添加底稿！");
}

AddedPaper PaperAdder::addCommonDocument(const QString &wanted, const QString &underBook)
{
    const QString folder = commonDocumentFolder(m_site.sourcepath);
    const QStringList all = commonDocuments(m_site.sourcepath);
    if (all.isEmpty())
        throw PaperError(noCommonDocumentsMessage());
    QString file;
    // The first match in sorted order wins: with a.docx and a.xlsx both present, "a" picks a.docx,
    // and the workbook needs its full name. The comparison is case-sensitive.
    for (const QString &f : all)
        if (f == wanted || QFileInfo(f).completeBaseName() == wanted) {
            file = f;
            break;
        }
    if (file.isEmpty())
        throw PaperError(QStringLiteral("常用审计文书中没有“%1”。").arg(wanted));
    return addCopy(folder + file, QFileInfo(file).completeBaseName(), dotExtension(file), underBook,
                   QStringLiteral("所添加的文书底稿名称重复！"));
}

} // namespace ad::papers
