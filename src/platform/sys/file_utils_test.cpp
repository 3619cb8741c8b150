/*
 * Tests the listing, walking, deleting and renaming helpers on a small folder tree, then the rules
 * for output files on real links, FIFOs, sockets and modes. The output tests run from tables in
 * which a null expected text means the write must succeed and any other text must appear in the
 * message. One table goes through three ways of writing, so that they are held to the same
 * behaviour, and the last blocks drive OutputFile by hand to stop before commit or to change the
 * path in between. Everything created lives in temporary folders that vanish with their objects.
 */
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>

using namespace ad::sys;

namespace {

// Creates missing parent folders first, so a nested path works in one call. The single byte "x" is
// what later checks compare with to see that a file was left alone. A failed ASSERT here leaves
// only this helper, not the calling test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Builds a fresh tree for each test: mixed case for the sort order, a hidden file and a hidden
// folder for the different treatment of the two, and a nested folder for the recursion.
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
    // Ends in '/', so names can be appended directly and the walk test can cut it off as a prefix.
    QString root;
};

TEST_F(FileUtilsTest, ListsFilesByMaskAndFoldersWithoutHiddenOnes)
{
    // The stale entry shows that the list is cleared and not appended to.
    QStringList list{"stale"};
    GetFileList(root + "*.docx", true, list);
    // '.' sorts before letters, and "A" before "b" because case is ignored.
    EXPECT_EQ(list, (QStringList{".隐藏.docx", "A.docx", "b.docx"}));
    GetFileList(root + "*.*", false, list);
    EXPECT_EQ(list, (QStringList{root + QStringLiteral(".隐藏.docx"), root + "A.docx", root + "b.docx",
                                 root + "c.xlsx"}));
    GetFileList(root + QStringLiteral("没有/*.docx"), true, list);
    EXPECT_TRUE(list.isEmpty());
    GetSubDirList(root.chopped(1), true, list);
    // The hidden ".old" is missing, and the order follows the character codes: 准 (U+51C6) comes
    // before 实 (U+5B9E). The folder is passed without its final '/' here and with it below; both
    // forms must work.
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
    // A parent is visited before its child, and siblings come in name order. Cutting off root
    // leaves paths such as "审计实施/深/".
    EXPECT_EQ(visited, (QStringList{QStringLiteral("审计准备/"), QStringLiteral("审计实施/"), QStringLiteral("审计实施/深/")}));

    // The target of a rename must not exist; the source must.
    EXPECT_FALSE(reame(root + "A.docx", root + "b.docx"));
    EXPECT_TRUE(QFileInfo::exists(root + "A.docx"));
    EXPECT_FALSE(reame(root + "none.docx", root + "n.docx"));
    EXPECT_TRUE(reame(root + QStringLiteral("审计实施"), root + QStringLiteral("实施")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("实施/深/x.pdf")));

    RemoveTree(root + QStringLiteral("实施"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("实施/深/x.pdf")));
    // The files are gone but the emptied folders stay, which is what sets RemoveTree apart from
    // deltree below.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("实施/深")).isDir());

    EXPECT_TRUE(deltree(root + QStringLiteral("实施")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("实施")));
    EXPECT_TRUE(deltree(root + "c.xlsx"));
    // Nothing is left at a path that never existed, so this is success too.
    EXPECT_TRUE(deltree(root + "never-there"));
}

} // namespace

// What may stand at a path a user names for output: a regular file that may
// be written, or nothing yet; every other kind, a link to anything and a
// read-only file are refused with what they are named.
TEST(OutputFile, OnlyARegularFileOrANewPathMayBeWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    touch(file);
    const QString readOnly = dir.filePath("只读.txt");
    touch(readOnly);
    // Without a single write bit the file must be refused, even when the test runs as root.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // The server has to live until the cases have run, because closing it removes the socket file.
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir.filePath("socket")));
    QDir().mkpath(dir.filePath("folder"));
    // Creates the link while the table is being built and returns its path, so each case can name
    // its link in place. EXPECT is used because ASSERT cannot stand in a lambda that returns a
    // value.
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
        {link("to-file", file), "的链接：不通过链接写入文件"},
        {readOnly, "是只读文件"},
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

namespace {

// Uses lstat, so a link's own mode would be reported and not its target's. The mask drops the file
// type and keeps the permission and set-id bits; -1 marks a path that could not be examined and
// matches no expected mode.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// it exists.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The one rule for written files, through each way of writing: the bytes
// replace the file whole, its mode stays, a new file takes the umask's mode,
// links and read-only files are refused and left as they were, and nothing
// else is left in the folder — also when the writer gives up before commit.
TEST(OutputFile, ReplacesWholeKeepsTheModeAndRefusesLinksAndReadOnlyFiles)
{
    // The mask can only be read through umask by setting it, so it is put back at once. With a
    // mask of 022 a new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    using Write = std::function<QString(const QString &path, const QByteArray &bytes)>;
    // Brings the three interfaces to one signature that returns an empty string on success and the
    // message otherwise, so the loops below need not know which one they run.
    const QList<std::pair<const char *, Write>> writers = {
        {"writeOutputFile", [](const QString &p, const QByteArray &b) { return writeOutputFile(p, b); }},
        {"copyToOutputFile",
         [](const QString &p, const QByteArray &b) {
             // The source sits in a folder of its own, so it cannot show up in the listing of the
             // output folder.
             QTemporaryDir from;
             const QString source = from.filePath("source");
             QFile f(source);
             if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
                 return QStringLiteral("no source");
             f.close();
             return copyToOutputFile(source, p);
         }},
        {"SaveFile",
         [](const QString &p, const QByteArray &b) {
             SaveFile f(p);
             // An unexplained failure gets a text of its own, which fails the case whether success
             // or a refusal was expected.
             if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size() || !f.commit())
                 return f.problem().isEmpty() ? QStringLiteral("failed without a reason") : f.problem();
             return QString();
         }},
    };
    struct Case {
        const char *name;
        int mode;          // of the file there before; -1: none, -2: a link to a 0640 file
        const char *says;  // nullptr: written
    };
    // The kept modes differ from what a new file would get: under a mask of 022 that is 0644, so a
    // 0600, 0640 or 0666 that survives must come from the old file.
    const QList<Case> cases = {
        {"new", -1, nullptr},
        {"private", 0600, nullptr},
        {"group", 0640, nullptr},
        {"shared", 0666, nullptr},
        {"read-only", 0444, "是只读文件"},
        {"owner read-only", 0400, "是只读文件"},
        {"link", -2, "的链接"},
    };
    for (const auto &[writer, write] : writers) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(writer) + " " + c.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("输出.txt"));
            const QString target = dir.filePath(QStringLiteral("目标.txt"));
            if (c.mode >= 0) {
                touch(path);
                // The mode is set explicitly because the umask would cut bits from one given at
                // creation, such as 0666.
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.mode)), 0);
            } else if (c.mode == -2) {
                touch(target);
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
                ASSERT_TRUE(QFile::link(target, path));
            }
            // Hidden entries must be listed because the temporary file's name starts with a dot;
            // without that flag a leftover would go unnoticed.
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const QString problem = write(path, "新内容");
            const QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (!c.says) {
                EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
                EXPECT_EQ(bytesOf(path), QByteArray("新内容"));
                EXPECT_EQ(modeOf(path), c.mode >= 0 ? mode_t(c.mode) : (0666 & ~mask));
                EXPECT_EQ(after, QStringList{QStringLiteral("输出.txt")});
                continue;
            }
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
            EXPECT_EQ(after, before);
            if (c.mode == -2) {
                // The link must still be a link to the same target, with the target's bytes and
                // mode unchanged.
                EXPECT_EQ(QFile::symLinkTarget(path), target);
                EXPECT_EQ(bytesOf(target), QByteArray("x"));
                EXPECT_EQ(modeOf(target), mode_t(0640));
            } else {
                EXPECT_EQ(bytesOf(path), QByteArray("x"));
                EXPECT_EQ(modeOf(path), mode_t(c.mode));
            }
        }
    }

    // A writer that gives up before commit leaves the old file and nothing beside it.
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    touch(path);
    {
        // The inner scope ends without commit, so the destructor has run before the checks below.
        OutputFile out(path);
        const QString temp = out.temporaryPath();
        ASSERT_FALSE(temp.isEmpty());
        // The same folder means the same file system, which the final rename depends on.
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(path).absolutePath());
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    EXPECT_EQ(bytesOf(path), QByteArray("x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"kept.txt"});

    // What stands at the path is looked at again when the work is done: a
    // FIFO put there meanwhile is not replaced.
    {
        OutputFile out(path);
        const QString temp = out.temporaryPath();
        ASSERT_FALSE(temp.isEmpty());
        // The path was acceptable when the object was made; swapping in a FIFO now can only be
        // noticed by the second check inside commit.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        EXPECT_TRUE(out.commit().contains(QStringLiteral("管道"))) ;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // After the refused commit the destructor still had to remove the temporary file; the one
    // entry left is the FIFO.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"kept.txt"});
}
