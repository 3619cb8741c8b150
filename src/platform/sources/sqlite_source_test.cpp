#include "platform/sources/sqlite_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::sources;

namespace {
qint64 rowsOf(DataSource &src, const QString &table)
{
    qint64 n = 0;
    auto c = src.open(table);
    while (c->next())
        ++n;
    return n;
}
} // namespace

// A client's SQLite file is read without a byte written beside it: no
// -shm, -wal or journal, whether or not committed rows still wait in its
// -wal file.
TEST(SqliteSource, ClientFilesInWalModeAreReadWithoutWritingBesideThem)
{
    QTemporaryDir work, client;
    const QString own = work.filePath("books.db");
    auto db = db::Database::open(own, db::Database::Mode::Create);  // WAL mode
    db->exec("CREATE TABLE PZK (KMBH TEXT, JFJE REAL)");
    db->exec("INSERT INTO PZK VALUES ('1001', 1.5), ('1002', 2.5)");
    // Copied while the writer is open: the rows are still in books.db-wal.
    ASSERT_TRUE(QFileInfo(own + "-wal").size() > 0);
    for (const char *suffix : {"", "-wal"})
        ASSERT_TRUE(QFile::copy(own + suffix, client.filePath(QString("pending.db") + suffix)));
    db.reset();  // checkpoints: books.db holds everything
    ASSERT_TRUE(QFile::copy(own, client.filePath("closed.db")));

    for (const char *name : {"closed.db", "pending.db"}) {
        SCOPED_TRACE(name);
        const QStringList before = QDir(client.path()).entryList(QDir::Files, QDir::Name);
        {
            SqliteSource src(client.filePath(name));
            EXPECT_EQ(src.tables(), QStringList{"PZK"});
            EXPECT_EQ(rowsOf(src, "PZK"), 2);
            EXPECT_EQ(QDir(client.path()).entryList(QDir::Files, QDir::Name), before) << "while open";
        }
        EXPECT_EQ(QDir(client.path()).entryList(QDir::Files, QDir::Name), before);
    }
}
