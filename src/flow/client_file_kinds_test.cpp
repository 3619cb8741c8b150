// A client file of the sample dBASE books that stands in the folder but is
// no regular file (a FIFO, a link, a folder, a socket), in each role the
// conversion reads it in: adtool flow ends non-zero naming the file and
// what it is, before the ledger, and the books stay as the last run left
// them. Only a chained month absent from the folder is passed over, by name.
#include "app/books_generation.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/process_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ad;
using namespace ad::import;

namespace {

using testkit::adtoolPath;
using testkit::ToolRun;

using testkit::Entry;
using testkit::makeEntry;

void removeEntry(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir().rmdir(path);
    else
        QFile::remove(path);
}

// Counts and money totals of what the conversion and the ledger write, and
// the vouchers' generation the ledger was built from (a refused conversion
// may mark the vouchers converted, so that readers warn; the ledger stays).
QString booksState(const QString &projectPath)
{
    auto db = db::Database::open(projectPath);
    QStringList parts;
    for (const char *sql : {"SELECT count(*), round(total(JFJE), 2), round(total(DFJE), 2) FROM PZK",
                            "SELECT count(*) FROM KMK",
                            "SELECT count(*), round(total(JFFSE), 2), round(total(QMJFYE), 2) FROM FLZ",
                            "SELECT count(*), round(total(JFJE), 2) FROM MXZ",
                            "SELECT ledger FROM books_generation"}) {
        QStringList cells;
        for (const QVariant &v : db->rows(QString::fromLatin1(sql)).value(0))
            cells << v.toString();
        parts << cells.join(',');
    }
    return parts.join(" | ");
}

TEST(ClientFileKinds, AFileThatStandsThereUnreadStopsTheFlowBeforeTheLedger)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const QString home = p.install.root();
    const QString projectPath = p.install.dataPath() + p.key + ".db";
    const ToolRun first = testkit::runAdtool({"--home", home, "flow", "--project", p.key});
    ASSERT_EQ(first.code, 0) << first.out.toStdString() << first.err.toStdString();
    const QString booked = booksState(projectPath);

    // A readable copy outside the folder, for the links to point at.
    const QString aside = p.install.tempPath() + "/aside";
    ASSERT_TRUE(QDir().mkpath(aside));

    const struct {
        const char *file;  // in the client folder
        const char *role;
    } roles[] = {
        {"PZ05.DBF", "chained month"},
        {"KMK.DBF", "main table"},
        {"PZ01.DBF", "main table of the chained vouchers"},
        {"PZ01.cpg", "code page of a main table"},
        {"PZ05.cpg", "code page of a chained month"},
    };
    const struct {
        Entry kind;
        const char *word;  // what the message calls it
    } kinds[] = {
        {Entry::Fifo, "FIFO"},
        {Entry::Link, "链接"},
        {Entry::Folder, "文件夹"},
        {Entry::Socket, "套接字"},
    };
    for (const auto &r : roles) {
        const QString name = QString::fromLatin1(r.file);
        const QString path = p.clientFolder + "/" + name;
        const QString kept = aside + "/" + name;
        const bool existed = QFileInfo::exists(path);
        if (existed)
            ASSERT_TRUE(QFile::rename(path, kept)) << r.file;
        else {
            QFile cpg(kept);
            ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
            cpg.write("936");
        }
        for (const auto &k : kinds) {
            const std::string what = std::string(r.file) + " (" + r.role + ") as " + k.word;
            ASSERT_TRUE(makeEntry(k.kind, path, kept)) << what;
            const ToolRun run = testkit::runAdtool({"--home", home, "flow", "--project", p.key});
            removeEntry(path);
            const QString said = run.out + run.err;
            EXPECT_NE(run.code, 0) << what << ":\n" << said.toStdString();
            EXPECT_TRUE(said.contains(name)) << what << ":\n" << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromUtf8(k.word))) << what << ":\n" << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("分类帐处理\t成功"))) << what << ":\n" << said.toStdString();
            EXPECT_EQ(booksState(projectPath).toStdString(), booked.toStdString()) << what;
        }
        if (existed)
            ASSERT_TRUE(QFile::rename(kept, path));
        else
            QFile::remove(kept);
    }

    // A month that was not exported is passed over by name; the books then
    // lack its vouchers, and the run says which.
    ASSERT_TRUE(QFile::rename(p.clientFolder + "/PZ05.DBF", aside + "/PZ05.DBF"));
    const ToolRun without = testkit::runAdtool({"--home", home, "convert", "--project", p.key});
    EXPECT_EQ(without.code, 0) << without.out.toStdString() << without.err.toStdString();
    EXPECT_TRUE((without.out + without.err).contains(QStringLiteral("串联库“PZ05.DBF”在数据源中不存在，已跳过")))
        << without.out.toStdString() << without.err.toStdString();
    auto project = db::Database::open(projectPath);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE substr(PZRQ, 5, 2) = '05'").toLongLong(), 0);
    EXPECT_GT(project->scalar("SELECT count(*) FROM PZK WHERE substr(PZRQ, 5, 2) = '06'").toLongLong(), 0);
}

// A conversion of the dBASE books under strace: every client file it reads
// is opened once, by the checked open (no link followed, no wait on a
// FIFO), and read through that descriptor; none is opened again by name.
TEST(ClientFileKinds, ADbaseConversionOpensEachClientFileOnce)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    FlowProject p;
    const QString log = p.install.tempPath() + "/opens.log";
    QProcess run;
    if (testkit::sanitized()) {
        // The leak check cannot run under a tracer; the traced run checks opens only.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        run.setProcessEnvironment(env);
    }
    run.start(strace, {"-f", "-qq", "-e", "trace=open,openat", "-o", log, adtoolPath(), "--home", p.install.root(),
                       "convert", "--project", p.key});
    const ToolRun ran = testkit::finish(run);
    QFile traced(log);
    if (!traced.open(QIODevice::ReadOnly) || traced.size() == 0)
        GTEST_SKIP() << "strace could not trace here: " << ran.err.toStdString();
    ASSERT_EQ(ran.code, 0) << ran.out.toStdString() << ran.err.toStdString();

    static const QRegularExpression call(QStringLiteral("open(?:at)?\\((?:AT_FDCWD, )?\"([^\"]+)\", ([A-Z_|]+)[^)]*\\) = (-?\\d+)"));
    const QString folder = QDir(p.clientFolder).canonicalPath() + "/";
    QMap<QString, int> opened;
    QStringList unchecked;
    for (const QByteArray &line : traced.readAll().split('\n')) {
        const auto m = call.match(QString::fromUtf8(line));
        if (!m.hasMatch() || m.captured(3).toInt() < 0)
            continue;
        const QString path = QDir::cleanPath(m.captured(1));
        if (!path.startsWith(folder) && !path.startsWith(QDir::cleanPath(p.clientFolder) + "/"))
            continue;
        const QString name = QFileInfo(path).fileName();
        ++opened[name];
        if (!m.captured(2).contains("O_NOFOLLOW") || !m.captured(2).contains("O_NONBLOCK"))
            unchecked << name + " " + m.captured(2);
    }
    const QStringList files = QDir(p.clientFolder).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &f : files)
        EXPECT_EQ(opened.value(f), 1) << f.toStdString();
    EXPECT_TRUE(unchecked.isEmpty()) << unchecked.join('\n').toStdString();
}

} // namespace
