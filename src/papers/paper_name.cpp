/*
 * Translates between a paper's kind, book and detail and the file name that carries them. One
 * table links each extension to its book and detail kinds, while workbooks and verification tables
 * are handled apart. Template names are the base form: a project name puts key and phase in front,
 * and an exchange name drops the key again. The parsers reverse this by cutting off the prefix
 * first and then reading the rest, where a trailing "@" marks a book and the first "-" separates
 * book from detail.
 */
#include "papers/paper_name.h"

namespace ad::papers {

namespace {

// Kinds 1, 4 and 13 have no row, so each function that searches the table deals with them first
// where they matter.
struct KindExtension {
    int book;
    int detail;
    const char *extension;
};

// Books and their details by extension; the verification table (13) has
// its own rule.
const KindExtension kKinds[] = {
    {PaperKind::WordBook, PaperKind::WordDetail, ".docx"},
    {PaperKind::BmpBook, PaperKind::BmpDetail, ".bmp"},
    {PaperKind::GifBook, PaperKind::GifDetail, ".gif"},
    {PaperKind::JpgBook, PaperKind::JpgDetail, ".jpg"},
    {PaperKind::PdfBook, PaperKind::PdfDetail, ".pdf"},
    {PaperKind::WpsBook, PaperKind::WpsDetail, ".wps"},
    {PaperKind::EtBook, PaperKind::EtDetail, ".et"},
    {PaperKind::HtmlBook, PaperKind::HtmlDetail, ".htm"},
};

// Template folders hold the first six kinds only; the others are made by
// the wizard's adding commands in a project's working folder.
bool isTemplateExtension(const QString &ext)
{
    // .xlsx is absent because parseTemplateFileName has dealt with it before asking. Every
    // extension listed here needs a row in kKinds, since the parser uses the result of byExtension
    // without a null check.
    return ext == ".docx" || ext == ".bmp" || ext == ".gif" || ext == ".jpg" || ext == ".pdf";
}

// The comparison is case-sensitive, so ".DOCX" gives nullptr. The pointer leads into the static
// table and stays valid.
const KindExtension *byExtension(const QString &ext)
{
    for (const auto &k : kKinds)
        if (ext == QLatin1String(k.extension))
            return &k;
    return nullptr;
}

// Splits "name.ext" at the last dot; the extension keeps its dot and case.
void splitExtension(const QString &fileName, QString &stem, QString &ext)
{
    int dot = fileName.lastIndexOf('.');
    // A dot in first place does not start an extension: ".docx" becomes a stem with an empty
    // extension and is then refused as a paper. "a.b.docx" splits into "a.b" and ".docx".
    if (dot <= 0) {
        stem = fileName;
        ext.clear();
        return;
    }
    stem = fileName.left(dot);
    ext = fileName.mid(dot);
}

} // namespace

QString extensionOfKind(int kind)
{
    if (kind == PaperKind::ExcelBook)
        return WorkbookExtension;
    if (kind == PaperKind::VerificationTable)
        return ".htm";
    // A book and its details share the extension, so either kind finds the row.
    for (const auto &k : kKinds)
        if (k.book == kind || k.detail == kind)
            return k.extension;
    return {};
}

bool isBookKind(int kind)
{
    return kind == PaperKind::ExcelBook || kind == PaperKind::VerificationTable ||
           std::any_of(std::begin(kKinds), std::end(kKinds), [kind](const KindExtension &k) { return k.book == kind; });
}

bool isDetailKind(int kind)
{
    // Kind 13 counts both as a book and as a detail; whether it is one or the other shows only in
    // whether the detail name is empty.
    return kind == PaperKind::Worksheet || kind == PaperKind::VerificationTable ||
           std::any_of(std::begin(kKinds), std::end(kKinds), [kind](const KindExtension &k) { return k.detail == kind; });
}

int detailKindOf(int bookKind)
{
    if (bookKind == PaperKind::ExcelBook)
        return PaperKind::Worksheet;
    if (bookKind == PaperKind::VerificationTable)
        return PaperKind::VerificationTable;
    for (const auto &k : kKinds)
        if (k.book == bookKind)
            return k.detail;
    // 0 says that the kind is not a book kind; bookKindOf answers the same way for kinds that are
    // not details.
    return 0;
}

int bookKindOf(int detailKind)
{
    if (detailKind == PaperKind::Worksheet)
        return PaperKind::ExcelBook;
    if (detailKind == PaperKind::VerificationTable)
        return PaperKind::VerificationTable;
    for (const auto &k : kKinds)
        if (k.detail == detailKind)
            return k.book;
    return 0;
}

QString normaliseSheetName(const QString &name)
{
    QString out = name;
    // Only a to z change, one character for one. QString::toUpper would also alter other letters
    // and can lengthen a name, as with "ß" to "SS".
    for (QChar &c : out)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool sameSheetName(const QString &a, const QString &b)
{
    return normaliseSheetName(a) == normaliseSheetName(b);
}

TemplatePaperName parseTemplateFileName(const QString &fileName)
{
    TemplatePaperName out;
    QString stem, ext;
    splitExtension(fileName, stem, ext);
    if (stem.isEmpty())
        return out;
    if (ext == QLatin1String(WorkbookExtension)) {
        // "@" and "-" mean nothing in a workbook's name.
        out.form = TemplatePaperName::Form::Book;
        out.book = stem;
        out.kind = PaperKind::ExcelBook;
        return out;
    }
    if (!isTemplateExtension(ext))
        return out;  // other files and capitalised extensions are no papers
    const KindExtension *k = byExtension(ext);
    // Tested before the dash, so "A-1@.docx" is the book "A-1" and not a detail of "A".
    if (stem.endsWith('@')) {
        out.form = TemplatePaperName::Form::Book;
        out.book = stem.chopped(1);
        out.kind = k->book;
    } else if (stem.contains('@')) {
        // "@" not directly before the extension fits no rule.
        return out;
    } else if (int dash = stem.indexOf('-'); dash >= 0) {
        // The first dash splits: "A-B-C.docx" is detail "B-C" of book "A". A dash in first place
        // leaves the book empty and is refused below.
        out.form = TemplatePaperName::Form::Detail;
        out.book = stem.left(dash);
        out.detail = stem.mid(dash + 1);
        out.kind = k->detail;
    } else {
        out.form = TemplatePaperName::Form::BookWithoutAt;
        out.book = stem;
        out.kind = k->book;
    }
    // Returns a fresh object because form and kind are already set in out by now.
    if (out.book.isEmpty())
        return TemplatePaperName{};
    return out;
}

// For the forms Book and Detail this rebuilds the name that parseTemplateFileName read. A
// worksheet would get a name without extension, which is why PaperSite::file switches to the
// workbook's kind first.
QString templateFileName(const QString &book, int kind, const QString &detail)
{
    const QString ext = extensionOfKind(kind);
    if (kind == PaperKind::ExcelBook)
        return book + ext;
    if (kind == PaperKind::VerificationTable)
        return detail.isEmpty() ? book + ext : book + "-" + detail + ext;
    if (isDetailKind(kind))
        return book + "-" + detail + ext;
    return book + "@" + ext;
}

// Adds "@" without looking for one, so it is meant for names read as BookWithoutAt; "A@.docx"
// would become "A@@.docx".
QString atFormOf(const QString &fileName)
{
    QString stem, ext;
    splitExtension(fileName, stem, ext);
    return stem + "@" + ext;
}

QString projectFileName(const QString &key, const QString &phase, const QString &book, int kind,
                        const QString &detail)
{
    return key + "-" + phase + "-" + templateFileName(book, kind, detail);
}

QString projectFilePath(const QString &workpath, const QString &key, const QString &phase, const QString &book,
                        int kind, const QString &detail)
{
    return workpath + projectFileName(key, phase, book, kind, detail);
}

ProjectPaperName parseProjectFileName(const QString &fileName, const QString &key)
{
    ProjectPaperName out;
    const QString prefix = key + "-";
    // The key is matched as a whole and may itself contain "-". An empty key is refused, as it
    // would reduce the prefix to a bare "-".
    if (key.isEmpty() || !fileName.startsWith(prefix))
        return out;
    QString rest = fileName.mid(prefix.size());
    // The phase ends at the first dash after the key, so a phase name containing "-" would not
    // read back. With key "K", "K-P-A-1.docx" gives phase "P", book "A" and detail "1".
    int dash = rest.indexOf('-');
    if (dash <= 0)
        return out;
    // Set before the paper part is checked, so a refused name can still carry a phase; look at
    // valid before using the other fields.
    out.phase = rest.left(dash);
    QString paper = rest.mid(dash + 1);
    QString stem, ext;
    splitExtension(paper, stem, ext);
    // Has to come before the next branch, which therefore meets .htm only with a trailing "@".
    if (ext == ".htm" && !stem.endsWith('@')) {
        // Verification tables: book.htm or book-sheet.htm.
        int d = stem.indexOf('-');
        out.book = d < 0 ? stem : stem.left(d);
        out.detail = d < 0 ? QString() : stem.mid(d + 1);
        out.kind = PaperKind::VerificationTable;
        out.valid = !out.book.isEmpty();
        return out;
    }
    // parseTemplateFileName refuses these extensions, so they are read here by the same "@" and
    // dash rules. A name with neither mark is refused.
    if (ext == ".wps" || ext == ".et" || ext == ".htm") {
        const KindExtension *k = byExtension(ext);
        if (stem.endsWith('@')) {
            out.book = stem.chopped(1);
            out.kind = k->book;
        } else if (int d = stem.indexOf('-'); d > 0) {
            out.book = stem.left(d);
            out.detail = stem.mid(d + 1);
            out.kind = k->detail;
        } else {
            return out;
        }
        out.valid = !out.book.isEmpty();
        return out;
    }
    // A book lacking its "@" is accepted in a template folder but not in a project, hence only two
    // of the forms pass.
    TemplatePaperName t = parseTemplateFileName(paper);
    if (t.form != TemplatePaperName::Form::Book && t.form != TemplatePaperName::Form::Detail)
        return out;
    out.book = t.book;
    out.detail = t.detail;
    out.kind = t.kind;
    out.valid = true;
    return out;
}

QString exchangeFileName(const QString &projectFileName, const QString &key)
{
    const QString prefix = key + "-";
    // A name that does not start with the key comes back unchanged.
    return projectFileName.startsWith(prefix) ? projectFileName.mid(prefix.size()) : projectFileName;
}

} // namespace ad::papers
