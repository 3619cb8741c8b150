// The adtool source commands, run as the support staff run them.
#include "platform/sys/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Where the build keeps downloaded fixtures and the programs.
QString buildFolder()
{
#ifdef AD_BINARY_DIR
    return QStringLiteral(AD_BINARY_DIR);
#else
    return qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath());
#endif
}
} // namespace

namespace {

struct ToolRun {
    int code;
    QString out, err;
};

ToolRun adtool(const QStringList &args)
{
    const QString exe = buildFolder() + "/tools/adtool/adtool";
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(SourceTool, ListsAndDumpsATextFolderWithEscapedTabs)
{
    if (!QFileInfo::exists(buildFolder() + "/tools/adtool/adtool"))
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

    ToolRun list = adtool({"source", "list", "text", dir.path()});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, "EMPTY.txt\nKMK.csv\n");
    EXPECT_EQ(adtool({"source", "list", "text", dir.path(), "--non-empty"}).out, "KMK.csv\n");

    ToolRun dump = adtool({"source", "dump", "text", dir.path(), "KMK.csv"});
    EXPECT_EQ(dump.code, 0) << dump.err.toStdString();
    EXPECT_EQ(dump.out, QStringLiteral("KMBH\tKMMC\n1001\t库存\\t现金\n1002\t银行存款\n"));

    EXPECT_EQ(adtool({"source", "dump", "text", dir.path(), "NONE.txt"}).code, 1);
    EXPECT_EQ(adtool({"source", "list", "lotus", dir.path()}).code, 2);
}
