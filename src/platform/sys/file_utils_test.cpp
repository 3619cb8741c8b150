#include "platform/sys/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ad::sys;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + "/";
        touch(root + QStringLiteral("b.docx"));
        touch(root + QStringLiteral("A.docx"));
        touch(root + QStringLiteral(".隐藏.docx"));
        touch(root + QStringLiteral("c.xlsx"));
        touch(root + QStringLiteral("审计实施/深/x.pdf"));
        QDir().mkpath(root + QStringLiteral("审计准备"));
        QDir().mkpath(root + ".old");
        // A read-only folder is listed: such attributes are not looked at.
        QFile(root + QStringLiteral("审计准备")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(FileUtilsTest, ListsFilesByMaskAndFoldersWithoutHiddenOnes)
{
    QStringList list{"stale"};
    GetFileList(root + "*.docx", true, list);
    EXPECT_EQ(list, (QStringList{".隐藏.docx", "A.docx", "b.docx"}));
    GetFileList(root + "*.*", false, list);
    EXPECT_EQ(list, (QStringList{root + QStringLiteral(".隐藏.docx"), root + "A.docx", root + "b.docx",
                                 root + "c.xlsx"}));
    GetFileList(root + QStringLiteral("没有/*.docx"), true, list);
    EXPECT_TRUE(list.isEmpty());
    GetSubDirList(root.chopped(1), true, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("审计准备"), QStringLiteral("审计实施")}));
    GetSubDirList(root, false, list);
    EXPECT_EQ(list.first(), root + QStringLiteral("审计准备"));
    EXPECT_EQ(BackSlash("a"), "a/");
    EXPECT_EQ(BackSlash("a/"), "a/");
}

TEST_F(FileUtilsTest, WalksRemovesAndRenames)
{
    QStringList visited;
    DirSize(root, [&](const QString &f) { visited << f.mid(root.size()); });
    EXPECT_EQ(visited, (QStringList{QStringLiteral("审计准备/"), QStringLiteral("审计实施/"), QStringLiteral("审计实施/深/")}));

    // The target of a rename must not exist; the source must.
    EXPECT_FALSE(reame(root + "A.docx", root + "b.docx"));
    EXPECT_TRUE(QFileInfo::exists(root + "A.docx"));
    EXPECT_FALSE(reame(root + "none.docx", root + "n.docx"));
    EXPECT_TRUE(reame(root + QStringLiteral("审计实施"), root + QStringLiteral("实施")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("实施/深/x.pdf")));

    RemoveTree(root + QStringLiteral("实施"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("实施/深/x.pdf")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("实施/深")).isDir());

    EXPECT_TRUE(deltree(root + QStringLiteral("实施")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("实施")));
    EXPECT_TRUE(deltree(root + "c.xlsx"));
    EXPECT_TRUE(deltree(root + "never-there"));
}

} // namespace

// What may stand at a path a user names for output: a regular file, a link
// to one, or nothing yet; every other kind is refused with its kind named.
TEST(OutputFile, OnlyARegularFileOrANewPathMayBeWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    touch(file);
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir.filePath("socket")));
    QDir().mkpath(dir.filePath("folder"));
    const auto link = [&](const QString &name, const QString &to) {
        EXPECT_TRUE(QFile::link(to, dir.filePath(name)));
        return dir.filePath(name);
    };
    struct Case {
        QString path;
        const char *says;  // nullptr: may be written
    };
    const QList<Case> cases = {
        {file, nullptr},
        {dir.filePath("new.txt"), nullptr},
        {link("to-file", file), nullptr},
        {dir.filePath("folder"), "是文件夹"},
        {fifo, "是管道（FIFO）"},
        {dir.filePath("socket"), "是套接字"},
        {"/dev/null", "是设备"},
        {link("to-device", "/dev/null"), "是指向设备“/dev/null”的链接"},
        {link("to-fifo", fifo), "是指向管道（FIFO）"},
        {link("to-folder", dir.filePath("folder")), "是指向文件夹"},
        {link("dangling", dir.filePath("gone")), "是指向不存在的"},
        {dir.filePath("no/such/a.txt"), "所在的文件夹不存在"},
        {"", "缺少输出文件"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString problem = outputFileProblem(c.path, QStringLiteral("输出文件"));
        if (!c.says) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
        if (!c.path.isEmpty())
            EXPECT_TRUE(problem.contains(c.path)) << problem.toStdString();
    }
    // A path that is not there yet is no problem for a file only replaced.
    EXPECT_TRUE(notRegularFileProblem(dir.filePath("no/such/a.txt"), "文件").isEmpty());
}
