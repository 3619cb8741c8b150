/*
 * Writes the blanks into a folder that does not exist yet, reads them back, then writes again
 * after one was changed and again after it was deleted. The steps build on each other's files, so
 * their order matters.
 */
#include "platform/office/blank_documents.h"
#include "platform/office/document.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

TEST(BlankDocuments, WrittenOnceWithTheTitleBookmark)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("SOURCE"));
    EXPECT_EQ(writeBlankDocuments(source), blankDocumentNames());
    for (const QString &name : blankDocumentNames()) {
        auto doc = Document::open(source + QLatin1Char('/') + name);
        if (name == QLatin1String("pldy.docx")) {
            EXPECT_TRUE(doc->text().isEmpty());
            continue;
        }
        // what the drafts do with it: empty the bookmark, then title in front
        const auto range = doc->bookmarkRange(QStringLiteral("表头"));
        // The range is dereferenced below, so a missing bookmark has to end the test here.
        ASSERT_TRUE(range) << name.toStdString();
        doc->setBookmarkText(QStringLiteral("表头"), QStringLiteral("某公司-审计报告-调整分录汇总"));
        EXPECT_EQ(doc->paragraphText(range->firstParagraph), QStringLiteral("某公司-审计报告-调整分录汇总"));
    }
    // a blank the user changed is kept
    const QString pldy = source + QStringLiteral("/pldy.docx");
    {
        // The inner scope closes this document before the folder is written and the file opened
        // again.
        auto doc = Document::open(pldy);
        doc->appendParagraph(QStringLiteral("本所打印封面"));
        doc->save();
    }
    EXPECT_TRUE(writeBlankDocuments(source).isEmpty());
    EXPECT_EQ(Document::open(pldy)->text(), QStringLiteral("本所打印封面"));
    QFile::remove(pldy);
    EXPECT_EQ(writeBlankDocuments(source), QStringList{QStringLiteral("pldy.docx")});
    // An unknown name throws before a document is created.
    EXPECT_THROW(writeBlankDocument(QStringLiteral("无.docx"), dir.filePath(QStringLiteral("x.docx"))), OfficeError);
}
