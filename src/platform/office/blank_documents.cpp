/*
 * Creates .docx files that hold no content of their own yet. One list of names serves both the
 * check on a single write and the loop that fills a folder, so a name added to the list is
 * accepted and written. Files already in the folder are skipped.
 */
#include "platform/office/blank_documents.h"

#include "platform/office/document.h"

#include <QDir>
#include <QFileInfo>

namespace ad::office {

namespace {
const char *const kPrint = "pldy.docx";
const char *const kDrafts[] = {"调整分录草稿.docx", "审计问题草稿.docx", "报表附注草稿.docx"};
} // namespace

QStringList blankDocumentNames()
{
    QStringList names{QString::fromUtf8(kPrint)};
    for (const char *d : kDrafts)
        names << QString::fromUtf8(d);
    return names;
}

void writeBlankDocument(const QString &name, const QString &path)
{
    if (!blankDocumentNames().contains(name))
        throw OfficeError(QStringLiteral("没有名为“%1”的空白文档。").arg(name));
    auto doc = Document::create(path);
    if (name != QLatin1String(kPrint)) {
        // the drafts put their title over this placeholder
        const int p = doc->appendParagraph(QStringLiteral("（标题）"), RunFormat{{}, {}, 20.0, QStringLiteral("黑体")},
                                           Alignment::Center);
        // Offsets 0 to 4 take in all four characters of the placeholder, its full-width brackets
        // included; a placeholder of another length needs another end.
        doc->addBookmark(QStringLiteral("表头"), TextRange::within(p, 0, 4));
        doc->appendParagraph(QString());
    }
    doc->save();
}

QStringList writeBlankDocuments(const QString &sourcePath)
{
    QDir dir(sourcePath);
    // Missing parent folders are created too, and a failure throws before a document is written.
    if (!dir.exists() && !QDir().mkpath(sourcePath))
        throw OfficeError(QStringLiteral("无法建立文件夹“%1”。").arg(sourcePath));
    QStringList written;
    for (const QString &name : blankDocumentNames()) {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path))
            continue;
        writeBlankDocument(name, path);
        written << name;
    }
    return written;
}

} // namespace ad::office
