/*
 * Checks that writes raise the generation of the tables they touch and of no others, using a small
 * project file made anew for each case or test. The main test writes on one connection and reads
 * the counters on a second, so it sees only what was committed. The others cover row counts and
 * insert ids, files that keep no generations, and the tables a statement reads.
 */
#include "platform/db/table_generation.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ad::db;

namespace {

// A project's file: vouchers, a setting of the program's own, generations kept.
QString projectFile(const QTemporaryDir &dir)
{
    const QString file = dir.filePath("project.db");
    auto make = Database::open(file, Database::Mode::Create);
    // ZY is UNIQUE so that a later case can make an INSERT fail. N is the rowid, so lastInsertId
    // can be checked against it.
    make->exec("CREATE TABLE PZK (N INTEGER PRIMARY KEY, ZY TEXT UNIQUE); CREATE TABLE zfind2v2 (k TEXT)");
    make->exec("INSERT INTO PZK (ZY) VALUES ('a'), ('b')");
    // Comes after the rows above, so filling the file is not among the tracked writes.
    trackTableGenerations(*make);
    return file;
}

qint64 generation(Database &db, const QString &table)
{
    return tableGenerations(db, {table}).value(0);
}

} // namespace

// Each way the program writes raises the generation of the tables written,
// in the same transaction (a write undone raises nothing), and only theirs.
TEST(TableGeneration, EveryWriteRaisesItsTablesOnlyAndWithItsTransaction)
{
    struct Case {
        const char *name;
        std::function<void(Database &)> write;
        bool pzk;       // PZK's generation moves
        bool settings;  // zfind2v2's moves
    };
    const Case cases[] = {
        {"one statement", [](Database &db) { db.execute("UPDATE PZK SET ZY = ZY || '1' WHERE N = ?1", {1}); }, true,
         false},
        {"several in one text",
         [](Database &db) { db.exec("DELETE FROM PZK WHERE N = 2; INSERT INTO zfind2v2 VALUES ('x')"); }, true, true},
        {"in a transaction",
         [](Database &db) {
             Transaction tx(db);
             db.execute("INSERT INTO PZK (ZY) VALUES ('c')");
             tx.commit();
         },
         true, false},
        {"a table made anew", [](Database &db) { db.exec("DROP TABLE PZK; CREATE TABLE PZK (N INTEGER)"); }, true,
         false},
        {"a setting", [](Database &db) { db.execute("INSERT INTO zfind2v2 VALUES ('y')"); }, false, true},
        {"the temp schema",
         [](Database &db) { db.exec("CREATE TEMP TABLE t AS SELECT * FROM PZK; UPDATE temp.t SET ZY = 'z'"); }, false,
         false},
        {"an index", [](Database &db) { db.exec("CREATE INDEX PZK_zy ON PZK (ZY)"); }, false, false},
        {"a transaction undone",
         [](Database &db) {
             // No commit: the Transaction rolls back when it leaves scope and takes the raise with
             // it.
             Transaction tx(db);
             db.execute("INSERT INTO PZK (ZY) VALUES ('d')");
         },
         false, false},
        {"a statement that fails",
         [](Database &db) {
             EXPECT_THROW(db.execute("INSERT INTO PZK (ZY) VALUES ('a')"), DbError);
             // The first INSERT of the text commits on its own before the second breaks the UNIQUE
             // rule, so zfind2v2 moves although the call throws.
             EXPECT_THROW(db.exec("INSERT INTO zfind2v2 VALUES ('x'); INSERT INTO PZK (ZY) VALUES ('b')"), DbError);
         },
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file for each case, so that no case sees the writes or dropped tables of
        // another.
        QTemporaryDir dir;
        const QString file = projectFile(dir);
        auto db = Database::open(file);
        auto reader = Database::open(file);  // another connection, as a grid beside
        // Tracking was switched on by the connection in projectFile, now closed; a newly opened
        // one has to find that out by itself.
        ASSERT_TRUE(tracksTableGenerations(*db));
        const qint64 pzk = generation(*reader, "PZK"), settings = generation(*reader, "zfind2v2");
        c.write(*db);
        // Compares for change only, not by how much, since a case may raise a counter more than
        // once.
        EXPECT_EQ(generation(*reader, "PZK") != pzk, c.pzk);
        EXPECT_EQ(generation(*reader, "pzk") != pzk, c.pzk) << "names as SQLite compares them";
        EXPECT_EQ(generation(*reader, "zfind2v2") != settings, c.settings);
    }
}

// The raise changes nothing the writer reads back of its write.
TEST(TableGeneration, AWriteStillTellsItsRowsAndItsNewRow)
{
    QTemporaryDir dir;
    auto db = Database::open(projectFile(dir));
    // Counts the two rows of PZK, without any row touched to store the generation.
    EXPECT_EQ(db->execute("UPDATE PZK SET ZY = ZY || '!'"), 2);
    db->execute("INSERT INTO PZK (ZY) VALUES ('c')");
    // The file starts with rows 1 and 2, so the new one is 3.
    EXPECT_EQ(db->lastInsertId(), 3);
    db->execute("INSERT INTO zfind2v2 VALUES ('first write of the table')");
    // The table was empty, so its first rowid is 1. An id left over from storing the generation
    // would show up here.
    EXPECT_EQ(db->lastInsertId(), 1);
    // Rows 1, 2 and 3 exist by now, so N > 1 deletes two. This goes through a prepared statement,
    // where the calls above used execute.
    Statement st = db->prepare("DELETE FROM PZK WHERE N > ?1");
    st.bind(1, 1);
    EXPECT_EQ(st.run(), 2);
}

// A file that is no project keeps no generations and gets no table for them.
TEST(TableGeneration, OtherFilesAreLeftAsTheyAre)
{
    QTemporaryDir dir;
    auto db = Database::open(dir.filePath("other.db"), Database::Mode::Create);
    db->exec("CREATE TABLE T (a)");
    db->execute("INSERT INTO T VALUES (1)");
    EXPECT_FALSE(tracksTableGenerations(*db));
    EXPECT_FALSE(db->tableExists(tableGenerationTable));
    // Asking is allowed without the generation table: the answer is 0 for each name, not an error.
    EXPECT_EQ(tableGenerations(*db, {"T"}), QVector<qint64>{0});
}

// What a grid's statement reads, as SQLite resolves it.
TEST(TableGeneration, TheTablesAStatementReads)
{
    QTemporaryDir dir;
    auto db = Database::open(projectFile(dir));
    db->exec("CREATE VIEW v AS SELECT * FROM PZK; CREATE TEMP TABLE t (a)");
    // The view has to be reported as the table beneath it, because writes raise the generation of
    // PZK and not of v.
    const QStringList read = tablesRead(*db, "SELECT v.ZY, t.a FROM v, temp.t");
    EXPECT_TRUE(read.contains("PZK")) << read.join(',').toStdString();
    EXPECT_FALSE(read.contains("t")) << "the temp schema keeps no generations";
    EXPECT_EQ(tablesRead(*db, "SELECT * FROM nowhere"), QStringList());
}
