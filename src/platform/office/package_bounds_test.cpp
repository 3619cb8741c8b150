// Crafted packages that unpack to hundreds of MB end in a message naming the
// file, within 2 GB of address space (as a shell's ulimit sets it), while a
// real large paper and files that are large only in their work still open.
#include "platform/office/document.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;
namespace testkit = ad::testkit;

namespace {

// Within 2 GB of address space, as a shell's ulimit sets it; a minute of
// processor time is only the guard against a hang.
testkit::BoundedRun adtoolWithin2GB(const QStringList &args)
{
    return testkit::runAdtoolBounded(args, 2000, 60);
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

// The dump reads every value and the window shows the file: each ends,
// under 1 GB, in a message naming the file, or opens. A file whose styles
// alone are crafted opens for the dump, which needs no cell formats.
TEST(PackageBounds, CraftedFilesEndInAMessageNamingTheFileOrOpenWithin2GB)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir shots;
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        const QString path = craftedFile(c);
        const QString kind = c.isDocument() ? "docx" : "xlsx";
        const QString shot = shots.filePath(QString::fromUtf8(c.name) + ".png");
        for (const QStringList &args : {QStringList{kind, "dump", path}, QStringList{kind, "show", path, shot}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const testkit::BoundedRun r = adtoolWithin2GB(args);
            ASSERT_TRUE(r.ended);
            EXPECT_LT(r.peakMegabytes, testkit::residentBound(1000));
            const bool dump = args[1] == "dump";
            if (c.opens || (c.inStyles && dump)) {
                EXPECT_EQ(r.code, 0) << r.err.toStdString();
                if (c.opens)
                    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
                if (dump)
                    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.inStyles ? "表1!A1\t1\n" : c.dumpHas)))
                        << r.out.left(2000).toStdString();
                else
                    EXPECT_TRUE(QFileInfo::exists(shot));
                continue;
            }
            EXPECT_EQ(r.code, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(path))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
}

TEST(PackageBounds, CraftedFilesFailInProcessWithoutHoldingTheirClaim)
{
    for (const testkit::CraftedFile &c : testkit::craftedFiles()) {
        if (c.opens)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = craftedFile(c);
        try {
            if (c.isDocument()) {
                Document::open(path)->text();
            } else {
                auto wb = Workbook::open(path);
                for (int i = 0; i < wb->sheetCount(); ++i) {
                    wb->sheet(i)->value(1, 1);
                    wb->sheet(i)->comments();
                }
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
    const testkit::BoundedRun r = testkit::runAdtoolBounded({"xlsx", "dump", path});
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

// The guard these tests rely on: a run that spins is stopped by the
// processor time it takes, one that only waits by ten times that on the
// wall clock, and one that ends keeps its exit code.
TEST(PackageBounds, TheHangGuardStopsSpinningAndWaitingRunsOnly)
{
    struct Case {
        const char *script;
        bool ended;
        int code;
    };
    const Case cases[] = {
        {"while :; do :; done", false, -1},
        {"exec sleep 600", false, -1},
        {"exit 3", true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const testkit::BoundedRun r = testkit::runBounded("/bin/sh", {"-c", c.script}, 2000, 1);
        EXPECT_EQ(r.ended, c.ended);
        EXPECT_EQ(r.code, c.code);
    }
}
