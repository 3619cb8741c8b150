#pragma once

#include <QString>

namespace ad::papers {

// Paper kinds: `onlyone` of a book, `sheetlx` of a sheet or detail.
namespace PaperKind {
enum : int {
    Phase = 0,
    ExcelBook = 1,
    WordBook = 2,
    WordDetail = 3,
    Worksheet = 4,
    BmpBook = 5, GifBook = 6, JpgBook = 7, PdfBook = 8,
    BmpDetail = 9, GifDetail = 10, JpgDetail = 11, PdfDetail = 12,
    VerificationTable = 13,
    WpsBook = 14, WpsDetail = 15,
    EtBook = 16, EtDetail = 17,
    HtmlBook = 18, HtmlDetail = 19,
};
}

// Workbook papers are .xlsx and Word papers .docx; other kinds keep their
// extension.
constexpr const char *WorkbookExtension = ".xlsx";
constexpr const char *DocumentExtension = ".docx";

// Extension (with the dot) of a paper of that kind; empty for phases and
// worksheets (which have no file of their own).
QString extensionOfKind(int kind);
bool isBookKind(int kind);
bool isDetailKind(int kind);
// Word 2 → 3, pictures and PDF 5..8 → 9..12, WPS/ET/HTML 14/16/18 → 15/17/19.
int detailKindOf(int bookKind);
// The reverse: 3 → 2, 9..12 → 5..8, 15/17/19 → 14/16/18; 13 → 13.
int bookKindOf(int detailKind);
// Image index of a kind in the paper trees.
inline int imageOfKind(int kind) { return kind - 1; }

// Worksheet names are stored and compared with Latin letters upper-cased.
QString normaliseSheetName(const QString &name);
bool sameSheetName(const QString &a, const QString &b);

// A file name in a template phase folder, read by the grammar:
// book.xlsx, book@.ext, book-detail.ext, or book.ext (not yet in "@" form).
struct TemplatePaperName {
    enum class Form { NotPaper, Book, Detail, BookWithoutAt };
    Form form = Form::NotPaper;
    QString book;
    QString detail;  // details only
    int kind = 0;    // onlyone of a book, sheetlx of a detail

    bool isPaper() const { return form != Form::NotPaper; }
};

TemplatePaperName parseTemplateFileName(const QString &fileName);
// File name of a book (detail empty) or a detail in a template phase folder.
QString templateFileName(const QString &book, int kind, const QString &detail = {});
// The "@" form a book file without "@" is renamed to (book.ext → book@.ext).
QString atFormOf(const QString &fileName);

// File name of a paper in a project's working folder:
// key-phase-book.xlsx, key-phase-book@.ext, key-phase-book-detail.ext.
QString projectFileName(const QString &key, const QString &phase, const QString &book, int kind,
                        const QString &detail = {});
// Full path: workpath + projectFileName.
QString projectFilePath(const QString &workpath, const QString &key, const QString &phase, const QString &book,
                        int kind, const QString &detail = {});

struct ProjectPaperName {
    bool valid = false;
    QString phase;
    QString book;
    QString detail;
    int kind = 0;
};

// Reads a project file name back; the key must be the project's own.
ProjectPaperName parseProjectFileName(const QString &fileName, const QString &key);

// Exchange names (export and import folders) are project names without the
// leading key and "-".
QString exchangeFileName(const QString &projectFileName, const QString &key);

} // namespace ad::papers
