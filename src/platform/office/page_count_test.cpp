#include "platform/office/document.h"
#include "platform/office/page_count.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

TEST(PageCount, UnavailableWithoutLibreOfficeRatherThanGuessed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.docx"));
    Document::create(path)->save();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());
    QString reason;
    const auto pages = countPages(path, &reason);
    const QString converted = convertWithOffice(path, QStringLiteral("pdf"), dir.path());
    qputenv("PATH", oldPath);
    EXPECT_FALSE(pages);
    EXPECT_TRUE(reason.contains(QStringLiteral("未安装 LibreOffice")));
    EXPECT_TRUE(converted.isEmpty());
}

TEST(PageCount, CountsPagesOfAPdf)
{
    QTemporaryDir dir;
    // a minimal two-page PDF as LibreOffice writes them: uncompressed page objects
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
            "2 0 obj <</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>> endobj\n"
            "3 0 obj <</Type /Page /Parent 2 0 R>> endobj\n4 0 obj <</Type/Page /Parent 2 0 R>> endobj\n"
            "trailer <</Root 1 0 R>>\n%%EOF\n");
    f.close();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8()); // without pdfinfo
    const auto n = pdfPageCount(pdf);
    qputenv("PATH", oldPath);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(pdfPageCount(dir.filePath(QStringLiteral("missing.pdf"))));
}
