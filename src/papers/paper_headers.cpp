/*
 * Lists the Excel and Word papers of a folder and rewrites their page headers and footers one
 * after another. Each paper goes through changePaper, which works on the copy open in a window
 * when the lookup supplies one and otherwise opens, changes and saves the file itself. An
 * OfficeError is noted against its paper and the run goes on; any other exception ends the run.
 */
#include "papers/paper_headers.h"
#include "platform/office/document.h"

#include <QDir>
#include <QFileInfo>

namespace ad::papers {

QStringList paperFilesOf(const QString &folder)
{
    QStringList files;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        // suffix() is the part after the last dot, so "a.xlsx.bak" counts as "bak" and is passed
        // over.
        const QString suffix = f.suffix().toLower();
        if ((suffix == "xlsx" || suffix == "docx") && !f.fileName().startsWith(QStringLiteral("~$")))
            files << f.absoluteFilePath();
    }
    return files;
}

void changePaper(const QString &path, const OpenPaperLookup &lookup,
                 const std::function<void(office::Workbook &)> &changeWorkbook,
                 const std::function<void(office::Document &)> &changeDocument)
{
    // Whatever is not .xlsx is treated as a Word document, so callers pass only paths of these two
    // kinds, as paperFilesOf supplies them.
    const bool isBook = QFileInfo(path).suffix().toLower() == "xlsx";
    OpenPaper open = lookup ? lookup(path) : OpenPaper{};
    // A lookup that fills workbook or document must fill save too: calling an empty std::function
    // throws std::bad_function_call.
    if (isBook && open.workbook) {
        changeWorkbook(*open.workbook);
        open.save();
        return;
    }
    if (!isBook && open.document) {
        changeDocument(*open.document);
        open.save();
        return;
    }
    if (isBook) {
        auto wb = office::Workbook::open(path);
        changeWorkbook(*wb);
        wb->save();
    } else {
        auto doc = office::Document::open(path);
        changeDocument(*doc);
        doc->save();
    }
}

bool PageTexts::anyEmpty() const
{
    for (const QString *t : {&excelHeader.left, &excelHeader.centre, &excelHeader.right, &excelFooter.left,
                             &excelFooter.centre, &excelFooter.right, &wordHeader, &wordFooter})
        if (t->isEmpty())
            return true;
    return false;
}

HeaderRunReport setHeadersAndFooters(const QString &workpath, const PageTexts &texts, const OpenPaperLookup &lookup,
                                     const std::function<void(int, const QString &)> &progress)
{
    HeaderRunReport report;
    const QStringList files = paperFilesOf(workpath);
    for (int k = 0; k < files.size(); ++k) {
        const QString &file = files[k];
        // The percentage counts papers already handled: four files report 0, 25, 50 and 75, and
        // the call after the loop adds 100.
        if (progress)
            progress(100 * k / int(files.size()), QFileInfo(file).fileName());
        try {
            changePaper(
                file, lookup,
                [&](office::Workbook &wb) {
                    for (int i = 0; i < wb.sheetCount(); ++i) {
                        wb.sheet(i)->setHeader(texts.excelHeader);
                        wb.sheet(i)->setFooter(texts.excelFooter);
                    }
                },
                [&](office::Document &doc) {
                    doc.setHeaderText(0, texts.wordHeader);
                    doc.setFooterText(0, texts.wordFooter);
                });
            // Reached only once the paper is saved. This list holds full paths, whereas failed
            // holds bare file names with the reason.
            report.done << file;
        } catch (const office::OfficeError &e) {
            report.failed << QFileInfo(file).fileName() + QStringLiteral("：") + e.message();
        }
    }
    // With no papers in the folder the loop never runs and this is the only report.
    if (progress)
        progress(100, {});
    return report;
}

} // namespace ad::papers
