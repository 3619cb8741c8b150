// Crafted packages that unpack to hundreds of MB end in a message naming the
// file, within 2 GB of address space (as a shell's ulimit sets it), while a real large paper still opens.
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;
namespace testkit = ad::testkit;

namespace {

// adtool with its address space limited to 2 GB, as a shell's ulimit sets it.
testkit::ToolRun adtoolWithin2GB(const QStringList &args)
{
    QProcess p;
    p.start("sh", QStringList{"-c", "ulimit -v 2000000 && exec \"$0\" \"$@\"", testkit::adtoolPath()} + args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The crafted files, written once for the tests that read them.
const QString &craftedFile(const testkit::CraftedFile &c)
{
    static QTemporaryDir dir;
    static QMap<QString, QString> made;
    const QString name = QString::fromUtf8(c.name);
    if (!made.contains(name))
        made.insert(name, c.write(dir.filePath(name)));
    return made[name];
}

} // namespace

// The dump reads every value; it opens a file whose styles alone are crafted.
TEST(PackageBounds, CraftedFilesEndInAMessageNamingTheFileWithin2GB)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        SCOPED_TRACE(c.name);
        const QString path = craftedFile(c);
        const testkit::ToolRun r = adtoolWithin2GB({c.isDocument() ? "docx" : "xlsx", "dump", path});
        if (c.inStyles) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains("表1!A1\t1\n")) << r.out.toStdString();
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(path))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(PackageBounds, CraftedFilesFailInProcessWithoutHoldingTheirClaim)
{
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        SCOPED_TRACE(c.name);
        const QString path = craftedFile(c);
        try {
            if (c.isDocument()) {
                Document::open(path)->text();
            } else {
                auto wb = Workbook::open(path);
                for (int i = 0; i < wb->sheetCount(); ++i)
                    wb->sheet(i)->value(1, 1);
                wb->styles();
            }
            ADD_FAILURE() << "opened";
        } catch (const OfficeError &e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST(PackageBounds, ARealPaperOf50000RowsBy20ColumnsStillOpens)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString path = testkit::writeRealPaper(dir.filePath("明细.xlsx"), "明细");
    const testkit::ToolRun r = adtoolWithin2GB({"xlsx", "dump", path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1000000);
    EXPECT_TRUE(r.out.contains(QStringLiteral("明细!T50000\t5000020.25\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("明细!A50000\t科目50000-1\n")));
}

TEST(PackageBounds, SheetsOnOnePartOpenWhileTheirReadsStayWithinTheBounds)
{
    // The same part read for each sheet is counted each time: a small one
    // is read as often as it is pointed at.
    QTemporaryDir dir;
    const QString path = testkit::writeManySheetsOnOnePart(dir.filePath("shared.xlsx"), 1000);
    auto wb = Workbook::open(path);
    ASSERT_EQ(wb->sheetCount(), 1000);
    double sum = 0;
    for (int i = 0; i < wb->sheetCount(); ++i)
        sum += wb->sheet(i)->value(1, 1).number;
    EXPECT_EQ(sum, 1000);
}

TEST(PackageBounds, OutOfMemoryWhileReadingNamesTheFile)
{
    const QString path = QStringLiteral("/tmp/客户/明细.xlsx");
    try {
        readingFile(path, []() -> int { throw std::bad_alloc(); });
        ADD_FAILURE() << "passed";
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("内存不足"))) << e.message().toStdString();
    }
}
