#include "platform/sources/access_source.h"
#include "platform/sources/source_test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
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

using namespace ad::sources;

namespace {
QString fixture(QString *why)
{
    const QString cache = buildFolder() + "/fixtures/mrtg-contrib";
    return fetchAccessFixture(cache, why);
}
} // namespace

TEST(AccessSource, RealJetFileListsItsTableAndReadsTypedRows)
{
    QString why;
    const QString file = fixture(&why);
    if (file.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    f.close();

    AccessSource src(file);
    EXPECT_EQ(src.tables(), QStringList{"Monitor_Authenticate"});
    const auto cols = src.columns("monitor_authenticate");
    ASSERT_EQ(cols.size(), 12);
    EXPECT_EQ(cols[0].type, ValueType::Integer);
    EXPECT_EQ(cols[4].name, "EMail_Address");
    EXPECT_EQ(cols[5].type, ValueType::Boolean);
    EXPECT_EQ(cols[10].type, ValueType::DateTime);

    auto c = src.open("Monitor_Authenticate");
    qint64 rows = 0;
    while (c->next()) {
        if (rows == 0) {
            EXPECT_EQ(c->value(0).toLongLong(), 1);
            EXPECT_EQ(c->value(4).toString(), "nobody@sunnyline.co.za");
            EXPECT_EQ(c->value(5).toBool(), true);
            EXPECT_EQ(c->value(10).toDateTime(), QDateTime(QDate(2000, 6, 17), QTime(20, 36, 24)));
        }
        ++rows;
    }
    EXPECT_GE(rows, 1);
    EXPECT_EQ(src.rowCount("Monitor_Authenticate"), rows);

    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before) << "the client's file is never written";
}

namespace {
// Reads every row of every table, as a conversion would; returns them as text.
QStringList readEverything(const QString &file)
{
    QStringList all;
    AccessSource src(file);
    for (const QString &t : src.tables()) {
        auto c = src.open(t);
        while (c->next())
            for (int i = 0; i < c->columnCount(); ++i)
                all << c->value(i).toString();
    }
    return all;
}

QString messageOf(const QString &file, QStringList *rows = nullptr)
{
    try {
        const QStringList all = readEverything(file);
        if (rows)
            *rows = all;
    } catch (const SourceError &e) {
        return e.message();
    }
    return {};
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Sets an environment variable for one test.
struct ScopedEnv {
    QByteArray name, old;
    bool had;
    ScopedEnv(const char *n, const QByteArray &value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~ScopedEnv() { had ? qputenv(name, old) : qunsetenv(name); }
};
} // namespace

TEST(AccessSource, MissingForeignAndDamagedFilesEndInAMessageNamingTheFile)
{
    QTemporaryDir dir, config;
    ScopedEnv home("AUDITDESK_CONFIG_HOME", config.path().toUtf8());
    QString why;
    const QString real = fixture(&why);
    QByteArray good;
    if (!real.isEmpty()) {
        QFile f(real);
        f.open(QIODevice::ReadOnly);
        good = f.readAll();
    }
    const auto patched = [&](qint64 at, char value) {
        QByteArray d = good;
        if (at < d.size())
            d[at] = value;
        return d;
    };
    struct Case {
        const char *name;
        QByteArray data;  // empty: the path is left as it is
        const char *says;
        bool needsFixture;
    };
    const QVector<Case> cases = {
        {"missing.mdb", {}, "不存在", false},
        {"text.mdb", QByteArray(4096, 'x'), "文件头不符", false},
        {"truncated.mdb", good.left(109000), "不是整页", true},
        {"onepage.mdb", good.left(4096), "缺少表目录", true},
        // One byte of the catalogue page: libmdb dereferences a null pointer
        // in some of its readers.
        {"catalogue.mdb", patched(8247, char(225)), "无法读取", true},
        // One byte of a property page: libmdb then reads uninitialised memory
        // and, with the usual allocator, loops for ever, warning all the
        // while. With another allocator (a sanitizer's) it reads the file
        // whole; either outcome is sound, a silent short read is not.
        {"loops.mdb", patched(108981, char(73)), "已损坏", true},
    };
    QStringList goodRows;
    if (!good.isEmpty()) {
        ASSERT_TRUE(messageOf(real, &goodRows).isEmpty());
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsFixture && good.isEmpty())
            continue;
        const QString path = dir.filePath(c.name);
        if (!c.data.isEmpty())
            writeFile(path, c.data);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        QStringList rows;
        const QString msg = messageOf(path, &rows);
        if (msg.isEmpty() && QByteArray(c.name) == "loops.mdb") {
            EXPECT_EQ(rows, goodRows);
        } else {
            EXPECT_TRUE(msg.contains(QString::fromUtf8(c.says))) << msg.toStdString();
            EXPECT_TRUE(msg.contains(c.name)) << msg.toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << "nothing is written beside the client's file";
    }
    const QString folder = dir.filePath("folder.mdb");
    QDir().mkpath(folder);
    EXPECT_TRUE(messageOf(folder).contains("文件夹"));
}

// The reader process may crash, hang or flood its output on a damaged file;
// each becomes a message within seconds. Stand-in readers play those parts.
TEST(AccessSource, ReaderCrashHangOrFloodIsStoppedAndReported)
{
    QString why;
    const QString real = fixture(&why);
    if (real.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    QTemporaryDir config;
    ScopedEnv home("AUDITDESK_CONFIG_HOME", config.path().toUtf8());
    ScopedEnv limit("AD_ACCESS_TIME_LIMIT", "2");
    const struct {
        const char *script;
        const char *says;
    } cases[] = {
        {"kill -SEGV $$", "异常终止"},
        {"echo warning; exec sleep 30", "超过 2 秒"},
        {"exec yes 'Warning: defaulting to latin1'", "反复报错"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const QString reader = dir.filePath("reader.sh");
        writeFile(reader, QByteArray("#!/bin/sh\n") + c.script + "\n");
        QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScopedEnv use("AD_ACCESS_READER", reader.toUtf8());
        const QString msg = messageOf(real);
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.says))) << msg.toStdString();
        EXPECT_TRUE(msg.contains("Monitor.mdb")) << msg.toStdString();
    }
    // The chatter is kept in the log, cut short.
    QFile log(AccessSource::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Warning: defaulting to latin1"));
    EXPECT_LT(text.size(), 1 << 20);
}
