// adtool convert killed (SIGKILL, in a child process) just before each
// commit of its run: SJK, the record of the last run, stays as the last
// whole run left it, and the project's file stays in WAL mode, on a project
// converted before and on one never converted, from dBASE and SQLite books.
#include "testkit/adtool_run.h"
#include "testkit/flow_test_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// What the file itself says of its journal, as any program opening it next
// would find it: bytes 18 and 19 of the header are 2 in WAL mode.
QString journalModeInFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(unreadable)");
    const QByteArray head = f.read(20);
    return head.size() == 20 && head[18] == 2 && head[19] == 2 ? QStringLiteral("wal") : QStringLiteral("not wal");
}

QVector<QVariantList> sjkOf(const QString &path)
{
    auto db = db::Database::open(path);  // recovers what a killed run left
    return db->tableExists("SJK") ? db->rows("SELECT * FROM SJK ORDER BY rowid") : QVector<QVariantList>();
}

} // namespace

TEST(ConversionKill, LeavesSjkAndTheJournalModeAsTheLastWholeRunLeftThem)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    for (const sd::Format format : {sd::Format::Dbase, sd::Format::Sqlite})
        for (const bool convertedBefore : {false, true}) {
            const std::string when = std::string(format == sd::Format::Dbase ? "dBASE" : "SQLite")
                + (convertedBefore ? ", converted before" : ", never converted");
            FlowProject p(1, format);
            const QString project = p.install.dataPath() + p.key + ".db";
            const QString source = format == sd::Format::Sqlite ? p.clientFolder + "/books.db" : p.clientFolder;
            const QStringList convert{"--home", p.install.root(), "convert", "--project", p.key, "--source", source};
            if (convertedBefore) {
                ASSERT_EQ(testkit::runAdtool(convert).code, 0) << when;
                // Converting the same folder again writes the same record; mark the earlier
                // run's so a kill that leaves either a fresh or a half record is seen.
                db::Database::open(project)->exec("UPDATE SJK SET JG = '转换取消'");
            }
            const QVector<QVariantList> sjkBefore = sjkOf(project);
            ASSERT_EQ(journalModeInFile(project), "wal") << when;
            const QString kept = p.install.tempPath() + "/before.db";
            ASSERT_TRUE(QFile::copy(project, kept));
            const auto restore = [&] {
                for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                    QFile::remove(project + suffix);
                ASSERT_TRUE(QFile::copy(kept, project));
                QFile(project).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            };

            // A whole run, counting its commits, makes the SJK a kill must not leave early.
            const QString countFile = p.install.tempPath() + "/commits";
            const testkit::KilledRun whole = testkit::runAdtoolKilledAt(convert, 0, countFile, p.install.tempPath());
            ASSERT_EQ(whole.code, 0) << when << whole.out.toStdString();
            QFile counted(countFile);
            ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
            const qint64 commits = counted.readAll().toLongLong();
            ASSERT_GT(commits, 0);
            const QVector<QVariantList> sjkAfter = sjkOf(project);
            ASSERT_NE(sjkAfter, sjkBefore) << when;

            for (qint64 at = 1; at <= commits; ++at) {
                restore();
                const testkit::KilledRun killed = testkit::runAdtoolKilledAt(convert, at, {}, p.install.tempPath());
                EXPECT_TRUE(killed.crashed) << when << ", before commit " << at << ": " << killed.out.toStdString();
                EXPECT_EQ(journalModeInFile(project), "wal") << when << ", before commit " << at << " of " << commits;
                EXPECT_EQ(sjkOf(project), sjkBefore) << when << ", before commit " << at << " of " << commits;
            }
        }
}
