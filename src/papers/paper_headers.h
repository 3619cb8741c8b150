#pragma once
// Page headers and footers written into every workbook and Word document of
// a project's working folder; papers open in a window are changed there.

#include "platform/office/workbook.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ad::office {
class Document;
}

namespace ad::papers {

// The .xlsx and .docx files of a folder (exact extension, any case), in
// name order; backups and lock files (~$…) are left out.
QStringList paperFilesOf(const QString &folder);

// A paper open in a window of the program: the caller changes it there and
// saves it with save(). Both members empty when the paper is not open.
struct OpenPaper {
    office::Workbook *workbook = nullptr;
    office::Document *document = nullptr;
    std::function<void()> save;
};
using OpenPaperLookup = std::function<OpenPaper(const QString &path)>;

// Opens the paper at path (from a window when lookup finds it there, else
// from its file), hands it to change and saves it. Throws OfficeError.
void changePaper(const QString &path, const OpenPaperLookup &lookup,
                 const std::function<void(office::Workbook &)> &changeWorkbook,
                 const std::function<void(office::Document &)> &changeDocument);

struct PageTexts {
    office::HeaderFooterText excelHeader, excelFooter;
    QString wordHeader, wordFooter;
    // Whether any of the eight texts is empty (an empty text clears).
    bool anyEmpty() const;
};

struct HeaderRunReport {
    QStringList done;
    QStringList failed; // "file：reason"
};

// Every worksheet's header and footer, and the primary header and footer of
// every document's first section (its other sections keep theirs).
HeaderRunReport setHeadersAndFooters(const QString &workpath, const PageTexts &texts,
                                     const OpenPaperLookup &lookup = {},
                                     const std::function<void(int percent, const QString &file)> &progress = {});

} // namespace ad::papers
