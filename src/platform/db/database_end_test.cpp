// Every connection closed at once for an end that cannot wait (the display
// gone in the middle of a job): whatever runs on them, the files are left
// whole, the open transaction rolled back, and no -wal or -shm beside them.
// Each end runs in a child process, which ends right after, as the program
// does.
#include "platform/db/database.h"
#include "platform/db/database_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace ad::db;

namespace {

// A statement's progress callback that ends the process from inside it.
int endInside(void *)
{
    closeEveryConnectionForEnd();
    std::_Exit(0);
}

TEST(CloseEveryConnectionForEnd, LeavesNoLogWhateverRunsOnTheConnections)
{
    // Forked as it stands: the child writes into this run's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        const char *name;
        // What runs when the end comes; `db` holds committed row 1 and, in
        // an open transaction, row 2.
        std::function<void(Database &db, const QString &file)> running;
        // A helper thread's work that must end before the end closes its
        // connection: it leaves `file`.done behind when it has.
        bool helperEnds = false;
    } cases[] = {
        {"a read stepped part way",
         [](Database &db, const QString &) {
             static Statement read = db.prepare("SELECT n FROM t, (SELECT 1 UNION SELECT 2)");
             ASSERT_TRUE(read.next());
         }},
        {"a write part way through inside its progress callback",
         [](Database &db, const QString &) {
             sqlite3_progress_handler(db.handle(), 1000, &endInside, nullptr);
             db.exec("INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000000) "
                     "SELECT 10 + x FROM c");
         }},
        {"a second connection reading in a transaction",
         [](Database &, const QString &file) {
             static DatabasePtr reader = Database::open(file, Database::Mode::ReadOnly);
             reader->exec("BEGIN");
             static Statement read = reader->prepare("SELECT n FROM t");
             ASSERT_TRUE(read.next());
         }},
        {"a checkpoint that another connection's read holds back",
         [](Database &db, const QString &file) {
             static DatabasePtr other = Database::open(file);
             other->exec("BEGIN; SELECT count(*) FROM t;");
             sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
         }},
        {"nothing running and nothing open (both rows committed)",
         [](Database &db, const QString &) { db.exec("COMMIT"); }},
        {"a worker thread's own connection part way through a long read",
         [](Database &, const QString &file) {
             static std::atomic<bool> stepping{false};
             std::thread([path = file.toUtf8()] {
                 sqlite3 *own = openThreadConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
                 sqlite3_stmt *st = nullptr;
                 sqlite3_prepare_v2(own,
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                    "WHERE x < 100000000) SELECT x + (SELECT count(*) FROM t) FROM c",
                                    -1, &st, nullptr);
                 while (sqlite3_step(st) == SQLITE_ROW)
                     stepping = true;
                 sqlite3_finalize(st);
                 closeThreadConnection(own);
             }).detach();
             while (!stepping)
                 std::this_thread::yield();
         }},
        {"a helper thread part way through a read on a connection opened beside it, which it ends slowly",
         [](Database &, const QString &file) {
             static DatabasePtr shared = Database::open(file, Database::Mode::ReadOnly);
             static std::atomic<bool> stepping{false};
             std::thread([file] {
                 const HelperWork work;
                 sqlite3_stmt *st = nullptr;
                 sqlite3_prepare_v2(shared->handle(),
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                    "WHERE x < 100000000) SELECT x + (SELECT count(*) FROM t) FROM c",
                                    -1, &st, nullptr);
                 while (sqlite3_step(st) == SQLITE_ROW)
                     stepping = true;
                 // Stopped by the end; it lets go of the connection in its own time.
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 sqlite3_finalize(st);
                 QFile done(file + ".done");
                 done.open(QIODevice::WriteOnly);
             }).detach();
             while (!stepping)
                 std::this_thread::yield();
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("project.db");
        EXPECT_EXIT(
            {
                DatabasePtr db = Database::open(file, Database::Mode::Create);
                db->exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1); BEGIN; INSERT INTO t VALUES (2);");
                c.running(*db, file);
                closeEveryConnectionForEnd();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(QFileInfo::exists(file + ".done"), c.helperEnds) << "the end closed a connection under its helper";
        EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
        EXPECT_FALSE(QFileInfo::exists(file + "-shm"));
        sqlite3 *check = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(check, "SELECT group_concat(n) FROM t", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const bool committed = QString::fromUtf8(c.name).startsWith("nothing running");
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), committed ? "1,2" : "1")
            << "only the committed rows stay";
        sqlite3_finalize(st);
        sqlite3_close(check);
    }
}

} // namespace
