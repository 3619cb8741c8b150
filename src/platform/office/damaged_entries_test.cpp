// Packages whose zip records or relationships contradict themselves, and
// sheets that hold more than a sheet can: each is refused with a message
// naming the file and the entry, part or row, by every reader, and a
// refused sheet is never written back cut.
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "testkit/adtool_run.h"
#include "testkit/crafted_packages.h"
#include "testkit/process_end.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;
namespace testkit = ad::testkit;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(DamagedEntries, EachIsRefusedByNameInProcessAndByTheDump)
{
    QTemporaryDir dir;
    const bool haveAdtool = QFileInfo::exists(testkit::adtoolPath());
    for (const testkit::DamagedPackage &c : testkit::damagedPackages()) {
        SCOPED_TRACE(c.what);
        const QString path = c.write(dir.filePath(QString::fromUtf8(c.name)));
        QString message;
        try {
            auto wb = Workbook::open(path);
            for (int i = 0; i < wb->sheetCount(); ++i)
                wb->sheet(i)->value(1, 1);
            ADD_FAILURE() << "opened: A1 = " << wb->sheet(0)->value(1, 1).toString().toStdString();
        } catch (const OfficeError &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.names))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
        if (!haveAdtool)
            continue;
        const testkit::ToolRun r = testkit::runAdtool({"xlsx", "dump", path});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.left(300).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.names))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
}

// Pasting into a sheet the reader refuses leaves the file as it was: no
// cell of the row past the limit is lost.
TEST(DamagedEntries, PasteIntoAnOverWideRowChangesNothing)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString path = testkit::writeOverWideRow(dir.filePath("wide.xlsx"));
    const QByteArray before = digest(path);
    QProcess paste;
    paste.start(testkit::adtoolPath(), {"xlsx", "paste", path, QStringLiteral("表1"), "B2"});
    ASSERT_TRUE(paste.waitForStarted());
    paste.write("1\t2\n");
    paste.closeWriteChannel();
    const testkit::ToolRun ran = testkit::finish(paste);
    const QString &err = ran.err;
    EXPECT_EQ(ran.code, 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("16384 列"))) << err.toStdString();
    EXPECT_EQ(digest(path), before);
}

// What a good package holds still reads: the checks refuse only what
// contradicts itself.
TEST(DamagedEntries, SoundPackagesAndTheirSavedCopiesStillRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("good.xlsx");
    {
        auto wb = Workbook::create(path, QStringLiteral("数据"));
        wb->sheet(0)->setNumber(1, 1, 5);
        wb->sheet(0)->setFormula(1, 2, "=A1*2");
        wb->save();
    }
    for (int round = 0; round < 2; ++round) {
        auto wb = Workbook::open(path);
        EXPECT_EQ(wb->sheet(0)->value(1, 2), CellValue::fromNumber(10));
        wb->sheet(0)->setNumber(2, 1, round);
        wb->save();
    }
    EXPECT_EQ(Workbook::open(path)->sheet(0)->value(2, 1), CellValue::fromNumber(1));
}
