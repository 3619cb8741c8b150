#include "platform/db/wal_checkpointer.h"

#include "platform/db/database.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ad::db;

namespace {

void writeBatches(Database &db, WalCheckpointer *checkpointer, int batches)
{
    for (int b = 0; b < batches; ++b) {
        Transaction tx(db);
        db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO t (batch, pad) SELECT ?1, randomblob(400) FROM n",
                   {b});
        tx.commit();
        if (checkpointer)
            checkpointer->request();
    }
}

qint64 rowsIn(const QString &path)
{
    return Database::open(path, Database::Mode::ReadOnly)->scalar("SELECT count(*) FROM t").toLongLong();
}

} // namespace

TEST(WalCheckpointer, LeavesEveryCommitInTheFileAndPutsTheSettingsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.db");
    auto db = Database::open(path, Database::Mode::Create);
    db->exec("CREATE TABLE t (batch INTEGER, pad BLOB)");
    const QVariant synchronous = db->scalar("PRAGMA synchronous");

    auto checkpointer = WalCheckpointer::start(*db);
    ASSERT_TRUE(checkpointer);
    EXPECT_EQ(db->scalar("PRAGMA synchronous").toInt(), 1);
    EXPECT_EQ(db->scalar("PRAGMA wal_autocheckpoint").toInt(), 0);
    writeBatches(*db, checkpointer.get(), 6);
    // A commit after the last request, as a run's closing bookkeeping is.
    writeBatches(*db, nullptr, 1);
    checkpointer->finish();
    EXPECT_GE(checkpointer->copies(), 1);
    EXPECT_EQ(db->scalar("PRAGMA synchronous"), synchronous);
    EXPECT_EQ(db->scalar("PRAGMA wal_autocheckpoint").toInt(), 1000);

    // No copy runs on after finish(): a full checkpoint is not refused as busy.
    const auto row = db->rows("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].value(0).toInt(), 0);
    EXPECT_EQ(rowsIn(path), 21000);
    // The database file alone, without its log, holds every commit.
    const QString alone = dir.filePath("alone.db");
    ASSERT_TRUE(QFile::copy(path, alone));
    EXPECT_EQ(rowsIn(alone), 21000);
    // Later commits checkpoint as before.
    writeBatches(*db, nullptr, 2);
    EXPECT_EQ(rowsIn(path), 27000);
}

TEST(WalCheckpointer, AReaderHoldingAnOldViewNeitherBlocksTheRunNorLosesACommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.db");
    auto db = Database::open(path, Database::Mode::Create);
    db->exec("CREATE TABLE t (batch INTEGER, pad BLOB)");
    writeBatches(*db, nullptr, 1);
    auto reader = Database::open(path, Database::Mode::ReadOnly);
    reader->exec("BEGIN");
    EXPECT_EQ(reader->scalar("SELECT count(*) FROM t").toInt(), 3000);

    auto checkpointer = WalCheckpointer::start(*db);
    ASSERT_TRUE(checkpointer);
    writeBatches(*db, checkpointer.get(), 4);
    checkpointer.reset();

    EXPECT_EQ(reader->scalar("SELECT count(*) FROM t").toInt(), 3000);
    reader->exec("COMMIT");
    EXPECT_EQ(rowsIn(path), 15000);
    EXPECT_EQ(db->scalar("PRAGMA wal_autocheckpoint").toInt(), 1000);
}

TEST(WalCheckpointer, IsNotStartedWhereCommitsCouldNotGoOnAsUsual)
{
    QTemporaryDir dir;
    auto memory = Database::openMemory();
    auto rollback = Database::open(dir.filePath("rollback.db"), Database::Mode::Create);
    rollback->exec("PRAGMA journal_mode = DELETE");
    auto busy = Database::open(dir.filePath("busy.db"), Database::Mode::Create);
    busy->exec("CREATE TABLE t (a)");
    busy->exec("BEGIN");
    busy->exec("INSERT INTO t VALUES (1)");
    for (Database *db : {memory.get(), rollback.get(), busy.get()}) {
        const QVariant synchronous = db->scalar("PRAGMA synchronous");
        EXPECT_FALSE(WalCheckpointer::start(*db)) << db->path().toStdString();
        EXPECT_EQ(db->scalar("PRAGMA synchronous"), synchronous);
    }
    busy->exec("COMMIT");
}

// A large run's log is emptied after it; another connection reading holds
// the log without making the caller wait, and the next call empties it.
TEST(WalCheckpointer, TruncateWalEmptiesTheLogUnlessAnotherConnectionReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.db");
    auto db = Database::open(path, Database::Mode::Create);
    db->exec("CREATE TABLE t (batch INTEGER, pad BLOB)");
    const QString log = path + "-wal";
    writeBatches(*db, nullptr, 2);
    ASSERT_GT(QFileInfo(log).size(), 0);

    auto reader = Database::open(path, Database::Mode::ReadOnly);
    {
        Transaction tx(*reader);
        reader->scalar("SELECT count(*) FROM t");
        writeBatches(*db, nullptr, 1);
        EXPECT_FALSE(truncateWal(*db));
        EXPECT_GT(QFileInfo(log).size(), 0);
    }
    EXPECT_TRUE(truncateWal(*db));
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_EQ(rowsIn(path), 9000);
    // Inside a transaction, or on a database in memory: nothing to do.
    {
        Transaction tx(*db);
        EXPECT_FALSE(truncateWal(*db));
    }
    EXPECT_FALSE(truncateWal(*Database::openMemory()));
}

// A write that grows the log past its limit leaves it emptied when it ends,
// however it was run, committed or given up; while another connection reads from the log it is
// kept (that reader's rows stay as they were) and the next write after the
// read empties it. Every row is in the file either way.
TEST(WalCheckpointer, ALargeWriteLeavesNoLargeLogBehind)
{
    // Some 70 MB of rows in one write.
    const QString big = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 35000) "
                        "INSERT INTO t (batch, pad) SELECT %1, randomblob(2000) FROM n";
    struct Case {
        const char *name;
        std::function<void(Database &, int)> write;
        bool underAReader;
        int rowsWritten = 35000;
    };
    const Case cases[] = {
        {"a transaction",
         [&](Database &db, int b) {
             Transaction tx(db);
             db.execute(big.arg(b));
             tx.commit();
         },
         true},
        {"a statement of its own", [&](Database &db, int b) { db.execute(big.arg(b)); }, false},
        {"statements run together", [&](Database &db, int b) { db.exec("DELETE FROM t WHERE 0; " + big.arg(b)); },
         false},
        {"a transaction given up",
         [&](Database &db, int b) {
             Transaction tx(db);
             db.execute(big.arg(b));
         },
         false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.db");
        auto db = Database::open(path, Database::Mode::Create);
        db->exec("CREATE TABLE t (batch INTEGER, pad BLOB)");
        const QString log = path + "-wal";
        if (c.underAReader) {
            auto reader = Database::open(path, Database::Mode::ReadOnly);
            Transaction read(*reader);
            EXPECT_EQ(reader->scalar("SELECT count(*) FROM t").toLongLong(), 0);
            c.write(*db, 1);
            EXPECT_GT(QFileInfo(log).size(), Database::LogLimitBytes) << "emptied under a reader";
            EXPECT_EQ(reader->scalar("SELECT count(*) FROM t").toLongLong(), 0);
        } else {
            c.write(*db, 1);
            EXPECT_EQ(QFileInfo(log).size(), 0);
        }
        db->execute("INSERT INTO t (batch) VALUES (3)");
        EXPECT_LT(QFileInfo(log).size(), 64 * 1024) << "only the last small write is in the log";
        EXPECT_EQ(rowsIn(path), c.rowsWritten + 1);
    }
}
