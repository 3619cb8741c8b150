#include "platform/sys/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
