// The adtool source commands, run as the support staff run them.
#include "platform/sys/encoding.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ad::testkit::ToolRun;

using ad::testkit::runAdtool;

} // namespace

TEST(SourceTool, ListsAndDumpsATextFolderWithEscapedTabs)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool is not built";
    QTemporaryDir dir;
    QFile f(dir.path() + "/KMK.csv");
    f.open(QIODevice::WriteOnly);
    f.write(ad::sys::toGb18030(QStringLiteral("KMBH,KMMC\n1001,\"库存\t现金\"\n1002,银行存款\n")));
    f.close();
    QFile e(dir.path() + "/EMPTY.txt");
    e.open(QIODevice::WriteOnly);
    e.write("A,B\n");
    e.close();

    ToolRun list = runAdtool({"source", "list", "text", dir.path()});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, "EMPTY.txt\nKMK.csv\n");
    EXPECT_EQ(runAdtool({"source", "list", "text", dir.path(), "--non-empty"}).out, "KMK.csv\n");

    ToolRun dump = runAdtool({"source", "dump", "text", dir.path(), "KMK.csv"});
    EXPECT_EQ(dump.code, 0) << dump.err.toStdString();
    EXPECT_EQ(dump.out, QStringLiteral("KMBH\tKMMC\n1001\t库存\\t现金\n1002\t银行存款\n"));

    EXPECT_EQ(runAdtool({"source", "dump", "text", dir.path(), "NONE.txt"}).code, 1);
    EXPECT_EQ(runAdtool({"source", "list", "lotus", dir.path()}).code, 2);
}
