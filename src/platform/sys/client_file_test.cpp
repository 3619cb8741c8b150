#include "platform/sys/client_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ad::sys;

namespace {

// What may stand under a client file's name, and what opening it gives:
// only the regular file is read; the FIFO, which no one writes to, must not
// hold the open.
TEST(ClientFile, OnlyARegularFileUnderItsOwnNameIsRead)
{
    QTemporaryDir dir;
    const auto p = [&](const char *name) { return dir.path() + "/" + name; };
    {
        QFile f(p("plain.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("client");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(p("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(p("folder")));
    ASSERT_TRUE(QFile::link(p("plain.txt"), p("link.txt")));
    ASSERT_TRUE(QFile::link(p("fifo"), p("fifolink")));
    const struct {
        const char *name;
        bool opens;
        QString says;
    } cases[] = {
        {"plain.txt", true, {}},
        {"link.txt", false, QStringLiteral("link.txt是一个链接")},
        {"fifo", false, QStringLiteral("fifo是一个管道（FIFO）")},
        {"fifolink", false, QStringLiteral("fifolink是一个链接")},
        {"folder", false, QStringLiteral("folder是一个文件夹")},
        {"missing", false, QStringLiteral("无法打开文件missing")},
    };
    for (const auto &c : cases) {
        QFile f;
        QString why;
        bool missing = false;
        EXPECT_EQ(openClientFile(f, p(c.name), &why, {}, &missing), c.opens) << c.name;
        EXPECT_TRUE(why.startsWith(c.says)) << c.name << ": " << why.toStdString();
        EXPECT_EQ(missing, QByteArray(c.name) == "missing") << c.name;
        EXPECT_EQ(clientFileProblem(p(c.name)).isEmpty(), c.opens) << c.name;
        if (c.opens)
            EXPECT_EQ(f.readAll(), "client");

        // A copy takes the same road, and never writes through a link.
        const QString target = dir.path() + "/copy-" + c.name;
        EXPECT_EQ(copyClientFile(p(c.name), target, &why), c.opens) << c.name;
        EXPECT_EQ(QFile::exists(target), c.opens) << c.name;
        QFile::remove(target);
    }
    QString why;
    EXPECT_FALSE(copyClientFile(p("plain.txt"), p("link.txt"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("目标是一个链接"))) << why.toStdString();

    EXPECT_TRUE(subfolderProblem(p("folder")).isEmpty());
    EXPECT_TRUE(subfolderProblem(p("absent")).isEmpty());
    ASSERT_TRUE(QFile::link(p("folder"), p("folderlink")));
    EXPECT_TRUE(subfolderProblem(p("folderlink")).contains(QStringLiteral("链接")));
    EXPECT_TRUE(subfolderProblem(p("plain.txt")).contains(QStringLiteral("不是文件夹")));
}

} // namespace
