#include "platform/db/query_model.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <sqlite3.h>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ad::db;

namespace {

DatabasePtr bigTable(int rows)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE PZK (N INTEGER, JE REAL, ZY TEXT)");
    Transaction tx(*db);
    Statement ins = db->prepare("INSERT INTO PZK VALUES (?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        ins.bindAll({i, i * 0.1, QStringLiteral("摘要%1").arg(i)});
        ins.run();
    }
    tx.commit();
    return db;
}

} // namespace

TEST(QueryModel, OpensWithOneBatchAndFetchesAsTheViewAsks)
{
    auto db = bigTable(2000);
    QueryModel model;
    model.setQuery(db, "SELECT N, JE, ZY FROM PZK ORDER BY N");
    EXPECT_EQ(model.rowCount(), QueryModel::BatchSize);
    EXPECT_TRUE(model.canFetchMore());
    EXPECT_EQ(model.columnNames(), (QStringList{"N", "JE", "ZY"}));
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 2 * QueryModel::BatchSize);
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "0.30000000000000004");
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), "摘要3");
    model.fetchAll();
    EXPECT_EQ(model.rowCount(), 2000);
    EXPECT_FALSE(model.canFetchMore());
}

TEST(QueryModel, JetStatementsAndRefresh)
{
    auto db = bigTable(3);
    QueryModel model;
    model.setQuery(db, "SELECT TOP 2 ZY & '-' & N AS T FROM PZK WHERE ZY LIKE '摘要?' ORDER BY N DESC", {}, true);
    model.fetchAll();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.value(0, 0).toString(), "摘要2-2");
    db->execute("INSERT INTO PZK VALUES (9, 0, '摘要9')");
    model.refresh();
    EXPECT_EQ(model.value(0, 0).toString(), "摘要9-9");
}

TEST(QueryModel, ABadStatementReportsAndLeavesAnEmptyModel)
{
    auto db = bigTable(1);
    QueryModel model;
    EXPECT_THROW(model.setQuery(db, "SELECT nosuch FROM PZK"), DbError);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore());
}

TEST(QueryModel, StatementsThatWouldChangeDataAreRefused)
{
    auto db = bigTable(2);
    for (const char *sql : {"DROP TABLE PZK", "DELETE FROM PZK", "UPDATE PZK SET JE = 0",
                            "INSERT INTO PZK VALUES (5, 0, 'x')", "CREATE TABLE T2 (A)"}) {
        SCOPED_TRACE(sql);
        QueryModel model;
        EXPECT_THROW(model.setQuery(db, sql), DbError);
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM PZK WHERE JE > 0").toInt(), 1);
    }
    EXPECT_FALSE(db->tables().contains("T2"));
}

TEST(QueryModel, ATableViewPullsRowsAsItScrolls)
{
    auto db = bigTable(5000);
    QueryModel model;
    model.setQuery(db, "SELECT * FROM PZK");
    QTableView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    const int before = model.rowCount();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(model.rowCount(), before);
    EXPECT_LT(model.rowCount(), 5000);
}

TEST(QueryModel, RandomAccessReadsAnyRowInTheStatementsOrder)
{
    auto db = bigTable(20000);
    const QString sql = "SELECT N, ZY FROM PZK WHERE N % 3 <> 1 ORDER BY JE DESC";
    QueryModel full;
    full.setQuery(db, sql);
    full.fetchAll();
    QueryModel model;
    model.setRandomAccess(true);
    model.setQuery(db, sql);
    ASSERT_EQ(model.rowCount(), full.rowCount());
    EXPECT_FALSE(model.canFetchMore());
    EXPECT_EQ(model.columnNames(), (QStringList{"N", "ZY"}));
    // Jumps, the ends, and a walk over more pages than are kept.
    for (int r : {13000, 0, model.rowCount() - 1, 255, 256, 12999})
        EXPECT_EQ(model.row(r), full.row(r)) << r;
    for (int r = 0; r < model.rowCount(); r += 37)
        ASSERT_EQ(model.data(model.index(r, 1)), full.data(full.index(r, 1))) << r;
    EXPECT_EQ(model.value(2, 0), full.value(2, 0));
    EXPECT_FALSE(model.value(model.rowCount(), 0).isValid());
    EXPECT_FALSE(model.value(-1, 0).isValid());
    // Refresh reads the changed data; clear empties it.
    db->execute("DELETE FROM PZK WHERE N > 100");
    model.refresh();
    EXPECT_EQ(model.rowCount(), 67);
    EXPECT_EQ(model.value(66, 0).toInt(), 0);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.row(0).size());
}

namespace {

// Statements of the connection that are part way through their rows.
int busyStatements(Database &db)
{
    int busy = 0;
    for (sqlite3_stmt *st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st))
        busy += sqlite3_stmt_busy(st) ? 1 : 0;
    return busy;
}

} // namespace

// A grid read part way must not keep the shared connection on the books as
// they were: another connection's rebuild shows at the next read, a write of
// this connection succeeds, and reading on gives the rows a full read gives.
TEST(QueryModel, NoReadStaysOpenPastATurnOfTheEventLoop)
{
    struct Case {
        const char *name;
        bool random;
        bool jet;
        std::function<void(QueryModel &)> read;
    };
    const Case cases[] = {
        {"first page", false, false, [](QueryModel &) {}},
        {"scrolled", false, false, [](QueryModel &m) { m.fetchMore(); }},
        {"jet, scrolled", false, true, [](QueryModel &m) { m.fetchMore(); }},
        {"random, a middle page", true, false, [](QueryModel &m) { (void)m.row(700); }},
        {"random, read from a row", true, false,
         [](QueryModel &m) { m.readFrom(300, "SELECT N, ZY FROM PZK ORDER BY N LIMIT -1 OFFSET 300", {}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("books.db");
        {
            auto make = Database::open(file, Database::Mode::Create);
            make->exec("CREATE TABLE PZK (N INTEGER, ZY TEXT)");
            make->exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                       "INSERT INTO PZK SELECT i, '摘要' || i FROM n");
        }
        auto shared = Database::open(file);
        QueryModel model;
        model.setRandomAccess(c.random);
        model.setQuery(shared, "SELECT N, ZY FROM PZK ORDER BY N", {}, c.jet);
        c.read(model);
        QCoreApplication::processEvents();
        EXPECT_EQ(busyStatements(*shared), 0);
        EXPECT_FALSE(model.holdsRead());

        // adtool beside the program rebuilds the table.
        auto other = Database::open(file);
        other->exec("INSERT INTO PZK VALUES (5000, '新')");
        EXPECT_EQ(shared->scalar("SELECT count(*) FROM PZK").toInt(), 2001);

        // Reading on continues where the grid stopped.
        model.fetchAll();
        QueryModel full;
        full.setQuery(shared, "SELECT N, ZY FROM PZK ORDER BY N");
        full.fetchAll();
        for (int r : {0, 255, 256, 511, 512, 1500, 1999})
            EXPECT_EQ(model.row(r), full.row(r)) << r;

        // Within the same turn, a write of the connection lets the grid go.
        model.refresh();
        c.read(model);
        EXPECT_NO_THROW(shared->exec("DROP TABLE PZK"));
        EXPECT_FALSE(model.holdsRead());
    }
}
