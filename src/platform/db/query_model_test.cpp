#include "platform/db/query_model.h"
#include "platform/db/table_generation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <thread>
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

// A project file beside the program holding PZK (N, JE, ZY) of `rows` lines.
QString booksFile(const QTemporaryDir &dir, int rows)
{
    const QString file = dir.filePath("books.db");
    auto make = Database::open(file, Database::Mode::Create);
    make->exec("CREATE TABLE PZK (N INTEGER, JE REAL, ZY TEXT)");
    make->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                  "INSERT INTO PZK SELECT i, i % 700, '摘要' || i FROM n",
                  {rows});
    return file;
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
        const QString file = booksFile(dir, 2000);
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
        other->exec("INSERT INTO PZK (N, ZY) VALUES (5000, '新')");
        EXPECT_EQ(shared->scalar("SELECT count(*) FROM PZK").toInt(), 2001);

        // Reading on gives the rows as they are now: a grid still reading the
        // statement itself starts again at the next turn.
        model.fetchAll();
        (void)model.row(0);
        QCoreApplication::processEvents();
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

namespace {

int copies(Database &db)
{
    return db.scalar("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table' AND name LIKE 'grid_rows_%'").toInt();
}

// Every row of the model, letting the event loop turn between pages as a
// scrolling view does.
QVector<QVariantList> allRows(QueryModel &model)
{
    (void)model.row(0);
    QCoreApplication::processEvents();
    model.fetchAll();
    QVector<QVariantList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        rows << model.row(r);
        if (r % QueryModel::BatchSize == 0)
            QCoreApplication::processEvents();
    }
    return rows;
}

} // namespace

// A result the statement sorts, or a page deeper than the rows read from the
// statement itself, comes from one copy of the result made with the run; the
// copy goes with the run.
TEST(QueryModel, SortedAndDeepPagesReadOneCopyOfTheResult)
{
    auto db = bigTable(3 * QueryModel::LiveRows);
    const int deep = 2 * QueryModel::LiveRows + 17;
    struct Case {
        const char *sql;
        bool copyAtOpen;  // the statement sorts: the copy is made by setQuery
        int shallowRow;   // read from the statement itself (-1: none is)
        int tables;       // temporary tables of the copy (none: its row ids, in memory)
    };
    const Case cases[] = {
        {"SELECT N, ZY FROM PZK WHERE N % 3 <> 1 ORDER BY JE DESC", true, -1, 0},
        {"SELECT ZY, N, JE FROM PZK ORDER BY ZY, N DESC", true, -1, 0},
        {"SELECT N, ZY FROM PZK ORDER BY rowid", false, 300, 0},
        {"SELECT N, ZY, N * 2 AS D FROM PZK WHERE N > 5", false, QueryModel::LiveRows - 1, 0},
        // A LIMIT of the statement's own cannot take an offset: its pages are copied.
        {"SELECT N, ZY FROM PZK ORDER BY rowid LIMIT 30000", false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QVector<QVariantList> want = db->rows(c.sql);
        {
            QueryModel model;
            model.setRandomAccess(true);
            model.setQuery(db, c.sql);
            ASSERT_EQ(model.rowCount(), want.size());
            EXPECT_EQ(model.readsCopy(), c.copyAtOpen);
            if (c.shallowRow >= 0) {
                EXPECT_EQ(model.row(c.shallowRow), want[c.shallowRow]);
                EXPECT_FALSE(model.readsCopy());
            }
            for (int r : {deep, deep + QueryModel::BatchSize, int(want.size()) - 1, 0, deep - 1, 1})
                ASSERT_EQ(model.row(r), want[r]) << r;
            EXPECT_TRUE(model.readsCopy());
            EXPECT_EQ(copies(*db), c.tables);
            QCoreApplication::processEvents();
            EXPECT_FALSE(model.holdsRead());
            model.refresh();  // a new run, a new copy when it needs one
            EXPECT_EQ(model.readsCopy(), c.copyAtOpen);
            EXPECT_EQ(copies(*db), 0);
            EXPECT_EQ(model.row(int(want.size()) - 1), want.last());
        }
        EXPECT_EQ(copies(*db), 0) << "the closed grid left its copy";
    }
    // Every page of a walk over the whole sorted result, past the pages kept.
    QueryModel model;
    model.setRandomAccess(true);
    const QString sql = "SELECT N, JE FROM PZK ORDER BY JE DESC";
    model.setQuery(db, sql);
    const QVector<QVariantList> want = db->rows(sql);
    for (int r = 0; r < want.size(); r += 97)
        ASSERT_EQ(model.row(r), want[r]) << r;
    model.clear();
    EXPECT_EQ(copies(*db), 0);
}

// Which statements are one table's rows, each its own result row.
TEST(QueryModel, PlainSelectTakesOneTablesRowsOnly)
{
    struct Case {
        const char *sql;
        bool plain;
        const char *columns, *from, *order;
    };
    const Case cases[] = {
        {"SELECT N, ZY FROM PZK ORDER BY JE DESC, N", true, "N, ZY", "PZK", "JE DESC, N"},
        {"select n,(select x from t where y = 'from' limit 1) as m from [my table] where a in (1, 2) "
         "order by substr(zy, 1, 2), 2",
         true, "n,(select x from t where y = 'from' limit 1) as m", "[my table] where a in (1, 2)",
         "substr(zy, 1, 2), 2"},
        {"SELECT * FROM PZK WHERE ZY = 'ORDER BY x'", true, "*", "PZK WHERE ZY = 'ORDER BY x'", ""},
        {"SELECT DISTINCT N FROM PZK ORDER BY N", false},
        {"SELECT A, COUNT(*) FROM PZK GROUP BY A ORDER BY A", false},
        {"SELECT Sum (JE) FROM PZK ORDER BY 1", false},
        {"SELECT N FROM PZK, zfind9 WHERE zfind9.pzbh = PZK.pzbh ORDER BY N", false},
        {"SELECT N FROM PZK JOIN zfind9 ON 1 ORDER BY N", false},
        {"SELECT N FROM (SELECT N FROM PZK) ORDER BY N", false},
        {"SELECT N FROM PZK ORDER BY N LIMIT 10", false},
        {"SELECT N FROM PZK UNION SELECT N FROM PZK ORDER BY 1", false},
        {"WITH x AS (SELECT 1) SELECT * FROM x", false},
        {"PRAGMA table_info(PZK)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const auto s = plainSelect(QString::fromUtf8(c.sql));
        ASSERT_EQ(s.has_value(), c.plain);
        if (!s)
            continue;
        EXPECT_EQ(s->columns, QString::fromUtf8(c.columns));
        EXPECT_EQ(s->from, QString::fromUtf8(c.from));
        EXPECT_EQ(s->order, QString::fromUtf8(c.order));
    }
}

// A sorted result of one table's rows copies their ids only, in the order;
// every other statement the sort needs copies its rows. Either way each row
// is the one SQLite gives there, and the closed grid leaves no table.
TEST(QueryModel, ASortedResultCopiesRowIdsWhereItCan)
{
    auto db = bigTable(3 * QueryModel::LiveRows);
    db->exec("UPDATE PZK SET ZY = NULL WHERE N % 5 = 0");
    db->exec("UPDATE PZK SET JE = N % 97");
    db->exec("CREATE VIEW PZKV AS SELECT * FROM PZK");
    db->exec("CREATE TABLE KM (K INTEGER, MC TEXT)");
    db->exec("INSERT INTO KM VALUES (0, '零'), (1, '一'), (2, '二')");
    struct Case {
        const char *sql;
        QVariantList params;
        int copyWidth;  // columns of the copy: 1 for ids only, kept in memory
    };
    const Case cases[] = {
        {"SELECT N, ZY, JE FROM PZK ORDER BY JE DESC, N", {}, 1},
        // Nulls first; a term by column number, one by a name of the result.
        {"SELECT ZY, N FROM PZK ORDER BY 1, N DESC", {}, 1},
        {"SELECT N, -JE AS JE FROM PZK WHERE N > ?1 ORDER BY JE, N", {100}, 1},
        {"SELECT N * 2 AS D, JE FROM PZK ORDER BY D DESC", {}, 1},
        // A view's rows have no ids; a join's row is two rows.
        {"SELECT N, JE FROM PZKV ORDER BY JE, N DESC", {}, 2},
        {"SELECT N, MC FROM PZK, KM WHERE K = N % 3 ORDER BY MC, N", {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QVector<QVariantList> want = db->rows(c.sql, c.params);
        {
            QueryModel model;
            model.setRandomAccess(true);
            model.setQuery(db, c.sql, c.params);
            ASSERT_EQ(model.rowCount(), want.size());
            ASSERT_TRUE(model.readsCopy());
            ASSERT_EQ(copies(*db), c.copyWidth == 1 ? 0 : 1);
            if (c.copyWidth > 1) {
                const QString copy =
                    db->scalar("SELECT name FROM sqlite_temp_master WHERE name LIKE 'grid_rows_%'").toString();
                EXPECT_EQ(db->prepare("SELECT * FROM temp." + copy).columnCount(), c.copyWidth);
            }
            const int last = int(want.size()) - 1;
            for (int r : {last, 2 * QueryModel::LiveRows + 17, 0, 1, last / 2, 255, 256, last - 256})
                ASSERT_EQ(model.row(r), want[r]) << r;
        }
        EXPECT_EQ(copies(*db), 0) << "the closed grid left its copy";
    }
}

namespace {

// A project file whose PZK (N, JE, ZY) has `rows` lines with ids far apart,
// and one more below zero: a small table that spans as many ids as a large one.
QString spreadBooksFile(const QTemporaryDir &dir, int rows)
{
    const QString file = dir.filePath("spread.db");
    auto make = Database::open(file, Database::Mode::Create);
    make->exec("CREATE TABLE PZK (N INTEGER, JE REAL, ZY TEXT)");
    make->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                  "INSERT INTO PZK (rowid, N, JE, ZY) SELECT i * ?2 + 1, i, (i * 7919) % 613, "
                  "CASE WHEN i % 9 = 0 THEN NULL ELSE '摘要' || (i % 1000) END FROM n",
                  {rows, QueryModel::BackgroundIds / rows * 2 + 1});
    // An id below zero, kept as wide as it is.
    make->exec("INSERT INTO PZK (rowid, N, JE, ZY) VALUES (-7, -1, 5, '负')");
    return file;
}

// A row as text, for a message (gtest cannot print a QVariant).
std::string rowText(const QVariantList &row)
{
    QStringList cells;
    for (const QVariant &v : row)
        cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return ("(" + cells.join(", ") + ")").toStdString();
}

// Runs the event loop until `done` holds; false after five minutes.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 300 * 1000)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// The row ids of a large table's result are read beside the grid, sorted or
// for a deep page: the grid says it reads, shows no row of a half-read
// result, and then every row the statement gives, in its order; closing the
// grid meanwhile stops the read and leaves no temporary table nor a read
// that holds the log back.
TEST(QueryModel, ALargeResultsIdsAreReadBesideTheGrid)
{
    QTemporaryDir dir;
    const int lines = 3 * QueryModel::LiveRows + 5;
    auto db = Database::open(spreadBooksFile(dir, lines));
    struct Case {
        const char *sql;
        QVariantList params;
        bool sorts;  // read beside at once; else at the first deep page
    };
    const Case cases[] = {
        {"SELECT N, ZY, JE FROM PZK ORDER BY JE DESC, N", {}, true},
        // Nulls first, a term by number, equal values kept in the statement's order.
        {"SELECT ZY, N FROM PZK WHERE N % 3 <> ?1 ORDER BY 1", {1}, true},
        {"SELECT N * 2 AS D, ZY FROM PZK WHERE JE > ?1", {100}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        const QVector<QVariantList> want = db->rows(sql, c.params);
        {
            QueryModel closedAtOnce;
            closedAtOnce.setRandomAccess(true);
            closedAtOnce.setQuery(db, sql, c.params);
            if (!c.sorts)
                (void)closedAtOnce.row(int(want.size()) - 1);
            EXPECT_TRUE(closedAtOnce.isReading());
        }
        EXPECT_EQ(copies(*db), 0) << "the closed grid left its copy";
        // No read of the closed grid's holds the log back.
        const QVariantList checkpoint = db->rows("PRAGMA wal_checkpoint(TRUNCATE)").value(0);
        EXPECT_EQ(checkpoint.value(0).toInt(), 0) << "a read of the closed grid is still open";

        QueryModel model;
        QSignalSpy reading(&model, &QueryModel::readingChanged);
        model.setRandomAccess(true);
        model.setQuery(db, sql, c.params);
        const int last = int(want.size()) - 1;
        if (c.sorts) {
            ASSERT_TRUE(model.isReading());
            EXPECT_EQ(model.rowCount(), 0) << "rows shown before the sort ended";
        } else {
            // Counted beside the grid, which shows its first page meanwhile.
            ASSERT_TRUE(model.countsBeside());
            EXPECT_EQ(model.rowCount(), QueryModel::BatchSize);
            EXPECT_EQ(model.row(1), want[1]);
            ASSERT_TRUE(waitUntil([&] { return !model.countsBeside(); })) << "the count never came";
            ASSERT_EQ(model.rowCount(), want.size());
            EXPECT_EQ(model.row(1), want[1]);  // near the top: the statement itself
            EXPECT_TRUE(model.row(last).isEmpty());
            ASSERT_TRUE(model.isReading());
        }
        EXPECT_FALSE(model.readingText().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !model.isReading(); })) << "the ids never came";
        ASSERT_EQ(model.rowCount(), want.size());
        EXPECT_TRUE(model.readsCopy());
        EXPECT_EQ(copies(*db), 0);
        ASSERT_GE(reading.size(), 2);
        EXPECT_TRUE(reading.last().value(0).toString().isEmpty());
        for (int r : {last, 0, last - QueryModel::LiveRows / 2, 1, last / 2, 255, 256, last - 256})
            ASSERT_TRUE(model.row(r) == want[r]) << r << ": " << rowText(model.row(r)) << " for " << rowText(want[r]);
        for (int r = 0; r < want.size(); r += 61)
            ASSERT_TRUE(model.row(r) == want[r]) << r << ": " << rowText(model.row(r)) << " for " << rowText(want[r]);
    }
}

// A statement read beside the interface gives its rows, or why not, from the
// event loop; one stopped at once says nothing and leaves no read open. Only
// a table of a file spanning many ids is read so.
TEST(QueryModel, AStatementReadBesideTheInterfaceSaysWhatItRead)
{
    QTemporaryDir dir;
    auto db = Database::open(spreadBooksFile(dir, 3000));
    EXPECT_TRUE(readsBeside(*db, "PZK"));
    EXPECT_FALSE(readsBeside(*bigTable(10), "PZK")) << "a database in memory";
    db->exec("CREATE TABLE SMALL (A)");
    db->exec("INSERT INTO SMALL VALUES (1), (2)");
    EXPECT_FALSE(readsBeside(*db, "SMALL"));
    EXPECT_FALSE(readsBeside(*db, "NOSUCH"));
    struct Case {
        const char *sql;
        QVariantList params;
        bool fails;
    };
    const Case cases[] = {
        {"SELECT COUNT(*), TOTAL(JE) FROM PZK WHERE N > ?1", {100}, false},
        {"SELECT COUNT(*) FROM NOSUCH", {}, true},
    };
    QObject context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        bool heardStopped = false;
        {
            ReadBeside stopped(*db, c.sql, c.params, &context, [&](const auto &, const auto &) { heardStopped = true; });
        }
        QVector<QVariantList> rows;
        QString error;
        bool heard = false;
        ReadBeside read(*db, c.sql, c.params, &context, [&](const QVector<QVariantList> &r, const QString &e) {
            rows = r;
            error = e;
            heard = true;
        });
        ASSERT_TRUE(waitUntil([&] { return heard; }));
        EXPECT_FALSE(heardStopped) << "a stopped read said what it read";
        EXPECT_EQ(error.isEmpty(), !c.fails) << error.toStdString();
        if (!c.fails)
            EXPECT_TRUE(rows == db->rows(c.sql, c.params));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(db->rows("PRAGMA wal_checkpoint(TRUNCATE)").value(0).value(0).toInt(), 0)
        << "a read beside is still open";
}

// A grid read by key over a large table shows its first page at once and
// counts the rest beside the interface, saying so; whatever asks for every
// row before the count comes (Ctrl+End, a copy or sums, a located row) has
// it counted there. A grid closed meanwhile leaves no read open.
TEST(QueryModel, AKeyedGridOverALargeTableCountsBesideIt)
{
    QTemporaryDir dir;
    const int lines = 3000;
    auto db = Database::open(spreadBooksFile(dir, lines));
    const QVector<QVariantList> want = db->rows("SELECT N, ZY FROM PZK ORDER BY rowid");
    const int last = int(want.size()) - 1;
    {
        QueryModel closedAtOnce;
        closedAtOnce.setKeyedQuery(db, "N, ZY", "PZK", "rowid");
        EXPECT_TRUE(closedAtOnce.countsBeside());
    }
    EXPECT_EQ(db->rows("PRAGMA wal_checkpoint(TRUNCATE)").value(0).value(0).toInt(), 0)
        << "the closed grid's count is still open";

    enum class Asked { Nothing, EveryRow, ALocatedRow };
    for (Asked asked : {Asked::Nothing, Asked::EveryRow, Asked::ALocatedRow}) {
        SCOPED_TRACE(int(asked));
        QueryModel model;
        QSignalSpy reading(&model, &QueryModel::readingChanged);
        model.setKeyedQuery(db, "N, ZY", "PZK", "rowid");
        ASSERT_TRUE(model.readsByKey());
        ASSERT_TRUE(model.countsBeside());
        EXPECT_TRUE(model.isReading());
        EXPECT_FALSE(model.isComplete());
        ASSERT_EQ(model.rowCount(), QueryModel::BatchSize) << "the first page is shown meanwhile";
        for (int r : {0, 1, QueryModel::BatchSize - 1})
            ASSERT_EQ(model.row(r), want[r]) << r;
        switch (asked) {
        case Asked::Nothing:
            ASSERT_TRUE(waitUntil([&] { return !model.countsBeside(); })) << "the count never came";
            break;
        case Asked::EveryRow:
            ASSERT_TRUE(model.canFetchMore());
            model.fetchAll();
            break;
        case Asked::ALocatedRow:
            model.noteKey(2000, {db->scalar("SELECT rowid FROM PZK ORDER BY rowid LIMIT 1 OFFSET 2000")});
            ASSERT_EQ(model.row(2000), want[2000]);
            break;
        }
        EXPECT_FALSE(model.countsBeside());
        EXPECT_FALSE(model.isReading());
        EXPECT_TRUE(model.isComplete());
        EXPECT_FALSE(model.canFetchMore());
        ASSERT_EQ(model.rowCount(), want.size());
        ASSERT_GE(reading.size(), 2);
        EXPECT_TRUE(reading.last().value(0).toString().isEmpty());
        for (int r : {last, last - 1, last - 300, last / 2, QueryModel::BatchSize, 0})
            ASSERT_EQ(model.row(r), want[r]) << r;
    }

    // A table the other connection does not see (a temporary one): counted
    // on the grid's own connection, every row shown.
    db->exec("CREATE TEMP TABLE TPZK (N INTEGER, ZY TEXT)");
    db->exec("INSERT INTO TPZK (rowid, N, ZY) SELECT rowid, N, ZY FROM PZK");
    {
        QueryModel temp;
        QSignalSpy failed(&temp, &QueryModel::readFailed);
        temp.setKeyedQuery(db, "N, ZY", "TPZK", "rowid");
        ASSERT_TRUE(temp.countsBeside());
        ASSERT_TRUE(waitUntil([&] { return !temp.countsBeside(); })) << "the count never came";
        EXPECT_TRUE(failed.isEmpty()) << failed.value(0).value(0).toString().toStdString();
        ASSERT_EQ(temp.rowCount(), want.size());
        EXPECT_EQ(temp.row(last), want[last]);
    }
    db->exec("DROP TABLE temp.TPZK");

    // A result of a page or less is counted by reading it.
    QueryModel few;
    few.setKeyedQuery(db, "N, ZY", "PZK WHERE N < ?1", "rowid", {100});
    EXPECT_FALSE(few.countsBeside());
    EXPECT_EQ(few.rowCount(), 101) << "N runs from -1";

    // Rows added before the count ends are not shown beside the old ones:
    // the grid reads again from the top and says so.
    QueryModel moved;
    QSignalSpy said(&moved, &QueryModel::booksChanged);
    moved.setKeyedQuery(db, "N, ZY", "PZK", "rowid");
    ASSERT_TRUE(moved.countsBeside());
    db->exec("INSERT INTO PZK (N, JE, ZY) VALUES (99999, 1, '新增')");
    ASSERT_TRUE(waitUntil([&] { return !moved.countsBeside() && moved.rowCount() == lines + 2; }));
    EXPECT_EQ(moved.row(lines + 1), (QVariantList{99999, QStringLiteral("新增")}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(said.isEmpty());
}

// A grid read by key: whatever order its pages are asked in (Ctrl+End first,
// up page by page, a jump, down again, a located row) each row is the one the
// plain statement gives there, nulls in the later terms included; no page
// copies the result, and no temporary table is left.
TEST(QueryModel, KeyedPagesAreTheStatementsRowsInAnyOrderOfReading)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE MXZ (A TEXT, B TEXT, N INTEGER)");
    db->exec("CREATE INDEX MXZ_A_B ON MXZ (A, length(B), B)");
    db->exec("CREATE INDEX MXZ_A_N ON MXZ (A, N)");
    db->exec("CREATE TABLE NUL (A TEXT, N INTEGER)");
    db->exec("CREATE INDEX NUL_A ON NUL (A)");
    // Few distinct values, so that many rows tie on the first terms; every
    // seventh B is null.
    db->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 5000) "
                "INSERT INTO MXZ SELECT 'k' || (i * 7919 % 13), CASE WHEN i % 7 = 0 THEN NULL ELSE i * 31 % 97 END, "
                "i FROM n");
    db->execute("INSERT INTO NUL SELECT CASE WHEN N % 5 = 0 THEN NULL ELSE B END, N FROM MXZ");
    struct Case {
        const char *columns, *from, *order;
        QVariantList params;
        bool byKey;
    };
    const Case cases[] = {
        {"N, A, B", "MXZ", "rowid", {}, true},
        {"*", "MXZ WHERE N % 3 <> 1", "rowid", {}, true},
        {"N, B", "MXZ WHERE A = ?1", "N, rowid", {"k5"}, true},
        {"A, B, N", "MXZ", "A, length(B), B, rowid", {}, true},
        // A null first term, or an order no index gives: read as before.
        {"N, B", "MXZ WHERE A = ?1", "length(B), B, rowid", {"k5"}, false},
        {"A, N", "NUL", "A, rowid", {}, false},
        {"N, A", "MXZ", "N % 10, rowid", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + c.order);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(c.columns, c.from, c.order);
        const QVector<QVariantList> want = db->rows(sql, c.params);
        {
            QueryModel model;
            model.setKeyedQuery(db, c.columns, c.from, c.order, c.params);
            ASSERT_EQ(model.rowCount(), want.size());
            EXPECT_EQ(model.readsByKey(), c.byKey);
            const int last = int(want.size()) - 1;
            std::vector<int> asked{last, last - 1};
            for (int r = last - QueryModel::BatchSize; r >= 0; r -= QueryModel::BatchSize)
                asked.push_back(r);
            for (int r : {last / 2, last / 2 + QueryModel::BatchSize, 0, 700, 1300, last})
                asked.push_back(qMin(r, last));
            for (int r : asked) {
                ASSERT_EQ(model.row(r), want[r]) << r;
                QCoreApplication::processEvents();
            }
            EXPECT_FALSE(model.holdsRead());
            if (c.byKey)
                EXPECT_EQ(copies(*db), 0);
            // Every row, from a model that read only the bottom first.
            QueryModel fresh;
            fresh.setKeyedQuery(db, c.columns, c.from, c.order, c.params);
            (void)fresh.row(last);
            for (int r = 0; r <= last; r += 3)
                ASSERT_EQ(fresh.row(r), want[r]) << r;
        }
        EXPECT_EQ(copies(*db), 0) << "the closed grid left a temporary table";
    }
}

// A jump deep into a grid read by rowid (a drag of the scroll bar) shows the
// rows SQLite gives at that place, whether the ids run without a gap or not,
// and after rows went from under it.
TEST(QueryModel, AJumpIntoAGridReadByRowidShowsTheRowsAtThatPlace)
{
    auto db = bigTable(20 * QueryModel::BatchSize);
    db->exec("CREATE TABLE HOLES AS SELECT * FROM PZK WHERE N % 17 <> 5");
    db->exec("CREATE TABLE KEPT AS SELECT rowid AS id, * FROM PZK");
    const char *froms[] = {"PZK", "PZK WHERE N >= 1000 AND N < 4000", "PZK WHERE N % 3 <> 1", "HOLES",
                           "PZK WHERE N > 99999"};
    for (const char *f : froms) {
        SCOPED_TRACE(f);
        const QString from = QString::fromUtf8(f);
        auto at = [&](int r) { return db->rows("SELECT N, ZY FROM " + from + " ORDER BY rowid LIMIT 1 OFFSET ?1", {r}).value(0); };
        QueryModel model;
        model.setKeyedQuery(db, "N, ZY", from, "rowid");
        ASSERT_TRUE(model.readsByKey());
        const int count = model.rowCount();
        ASSERT_EQ(count, db->scalar("SELECT count(*) FROM " + from).toInt());
        for (int r : {count / 2 + 7, count * 3 / 4, count / 4 + 13, count - 1, 0, count / 2 - 300})
            if (r >= 0 && r < count)
                ASSERT_EQ(model.row(r), at(r)) << r;
        QCoreApplication::processEvents();
        if (count < 1000)
            continue;
        // A gap made under the grid: read again, and the same place right.
        QSignalSpy said(&model, &QueryModel::booksChanged);
        db->exec("DELETE FROM PZK WHERE N BETWEEN 2000 AND 2100; DELETE FROM HOLES WHERE N BETWEEN 2000 AND 2100");
        (void)model.row(count / 2 + 7);
        QCoreApplication::processEvents();
        ASSERT_EQ(said.size(), 1);
        const int now = model.rowCount();
        for (int r : {now * 3 / 4, now / 2 + 7, now / 4})
            ASSERT_EQ(model.row(r), at(r)) << r;
        db->exec("INSERT INTO PZK (rowid, N, JE, ZY) SELECT id, N, JE, ZY FROM KEPT WHERE N BETWEEN 2000 AND 2100");
    }
}

// A grid read by an index's key learns, beside it, the keys of every
// SampleRows-th row from its open; a jump deep into it shows the rows SQLite
// gives at that place, and a grid closed while it learns goes at once.
TEST(QueryModel, AJumpIntoAGridReadByAnIndexShowsTheRowsAtThatPlace)
{
    QTemporaryDir dir;
    const int lines = 8 * QueryModel::SampleRows + 77;
    auto db = Database::open(booksFile(dir, lines));
    db->exec("CREATE INDEX PZK_JE ON PZK (JE)");
    {
        QueryModel closedAtOnce;
        closedAtOnce.setKeyedQuery(db, "N, ZY", "PZK", "JE, rowid");
        (void)closedAtOnce.row(lines / 2);
        EXPECT_TRUE(closedAtOnce.learnsPlaces());
    }
    struct Case {
        const char *from;
        QVariantList params;
    };
    const Case cases[] = {{"PZK", {}}, {"PZK WHERE JE >= ?1 AND N % 4 <> 1", {100}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        const QString from = QString::fromUtf8(c.from);
        QueryModel model;
        model.setKeyedQuery(db, "N, ZY", from, "JE, rowid", c.params);
        ASSERT_TRUE(model.readsByKey());
        QVariantList params = c.params;
        params << 0;
        const QString sql = "SELECT N, ZY FROM " + from + QStringLiteral(" ORDER BY JE, rowid LIMIT 1 OFFSET ?%1").arg(params.size());
        auto at = [&](int r) {
            params.last() = r;
            return db->rows(sql, params).value(0);
        };
        const int count = model.rowCount();
        // The grid learns its places from the open; a far jump before it
        // knows them waits for them, saying so, and then shows its rows.
        EXPECT_TRUE(model.learnsPlaces() || model.knowsPlaces());
        QSignalSpy shown(&model, &QAbstractItemModel::dataChanged);
        const int far = count / 2 - 3;
        if (model.row(far).isEmpty()) {
            EXPECT_TRUE(model.isReading());
            ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); })) << "the keys never came";
            EXPECT_FALSE(model.isReading());
        }
        ASSERT_EQ(model.row(far), at(far));
        ASSERT_TRUE(waitUntil([&] { return !model.learnsPlaces(); }));
        ASSERT_TRUE(model.knowsPlaces());
        for (int r : {count / 2 + 7, count * 3 / 4 - 1, QueryModel::SampleRows - 1, count / 4 + 13, count - 1, 0,
                      3 * QueryModel::SampleRows})
            ASSERT_EQ(model.row(r), at(r)) << r;
    }
}

// A row a locate found (its key) is where the pages about it are read from.
TEST(QueryModel, KeyedPagesReadFromALocatedRow)
{
    auto db = bigTable(5000);
    const QVector<QVariantList> want = db->rows("SELECT N, ZY FROM PZK ORDER BY rowid");
    QueryModel model;
    model.setKeyedQuery(db, "N, ZY", "PZK", "rowid");
    ASSERT_TRUE(model.readsByKey());
    const int at = 3000;  // rowid 3001
    model.noteKey(at, {3001});
    for (int r : {at, at - 1, at - 200, at + 255, at - 512, at + 600})
        ASSERT_EQ(model.row(r), want[r]) << r;
    // Rows deleted under the grid: read again from the top, and said.
    QSignalSpy said(&model, &QueryModel::booksChanged);
    db->execute("DELETE FROM PZK WHERE N < 1000");
    (void)model.row(4500);
    QCoreApplication::processEvents();
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().first().toString(), QueryModel::reloadedNotice());
    EXPECT_EQ(model.rowCount(), 4000);
    EXPECT_EQ(model.row(3999), want[4999]);
}

// The data changes under a grid scrolled part way, by another connection
// (adtool beside the program) or by the grid's own: every row read after it
// is of one state of the data, the old one when the grid reads its copy of
// the rows, else the new one from the top (a copy of row ids reads the rows
// as they are), and the grid says which, once.
TEST(QueryModel, AChangeUnderAGridNeverShowsTwoStatesOfTheData)
{
    struct Case {
        const char *name;
        bool random;
        const char *sql;
        bool otherConnection;
        bool kept;  // the old rows throughout, else the new ones
    };
    const char *sorted = "SELECT N, ZY FROM PZK ORDER BY JE DESC, N";
    const char *indexed = "SELECT N, ZY FROM PZK ORDER BY rowid";
    // A LIMIT of its own: the rows themselves are copied.
    const char *copied = "SELECT N, ZY FROM PZK ORDER BY JE DESC, N LIMIT 100000";
    const Case cases[] = {
        {"sorted, adtool beside", true, sorted, true, false},
        {"sorted, own connection", true, sorted, false, false},
        {"copied, adtool beside", true, copied, true, true},
        {"copied, own connection", true, copied, false, true},
        {"by pages, adtool beside", true, indexed, true, false},
        {"by pages, own connection", true, indexed, false, false},
        {"read on, adtool beside", false, indexed, true, false},
        {"read on, own connection", false, indexed, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = booksFile(dir, 3000);
        auto shared = Database::open(file);
        QueryModel model;
        QSignalSpy told(&model, &QueryModel::booksChanged);
        model.setRandomAccess(c.random);
        model.setQuery(shared, c.sql);
        (void)model.row(300);
        model.fetchMore();
        QCoreApplication::processEvents();
        const QVector<QVariantList> before = shared->rows(c.sql);

        // Another grid's copy on the same connection changes no data.
        QueryModel other;
        other.setRandomAccess(true);
        other.setQuery(shared, sorted);
        (void)model.row(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(told.count(), 0);

        auto writer = c.otherConnection ? Database::open(file) : shared;
        writer->exec("UPDATE PZK SET ZY = '新' || N; DELETE FROM PZK WHERE N % 10 = 3");
        const QVector<QVariantList> after = shared->rows(c.sql);

        const QVector<QVariantList> shown = allRows(model);
        EXPECT_EQ(shown, c.kept ? before : after);
        QCoreApplication::processEvents();
        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ(told.first().value(0).toString(), c.kept ? QueryModel::keptNotice() : QueryModel::reloadedNotice());
        // Once told, the grid reads on as it said.
        EXPECT_EQ(allRows(model), c.kept ? before : after);
        EXPECT_EQ(told.count(), 1);
    }
}

// On a project's file a grid hears of writes to the tables its statement
// reads, whoever writes them, and of nothing else: not the program's own
// settings, not the temp schema of any connection. It says once what it
// shows, and a new query takes the notice back.
TEST(QueryModel, OnlyAWriteOfATableTheGridReadsIsAChangeOfItsData)
{
    struct Grid {
        const char *name;
        bool random;
        const char *sql;
        bool readAll;
        bool kept;
    };
    const Grid grids[] = {
        {"sorted ids", true, "SELECT N, ZY FROM PZK ORDER BY JE DESC, N", false, false},
        {"sorted copy", true, "SELECT N, ZY FROM PZK ORDER BY JE DESC, N LIMIT 100000", false, true},
        {"by pages", true, "SELECT N, ZY FROM PZK ORDER BY rowid", false, false},
        {"read on, part way", false, "SELECT N, ZY FROM PZK", false, false},
        {"read on, every row", false, "SELECT N, ZY FROM PZK", true, true},
    };
    struct Write {
        const char *name;
        const char *sql;
        bool otherConnection;
        bool books;
    };
    const Write writes[] = {
        {"a layout row", "INSERT INTO zfind2v2 VALUES ('凭证显示')", false, false},
        {"a setting beside", "UPDATE zfind2v2 SET k = 'x'", true, false},
        {"a work table", "CREATE TEMP TABLE drill AS SELECT * FROM PZK; DELETE FROM temp.drill", false, false},
        {"the vouchers", "UPDATE PZK SET ZY = '新' || N WHERE N < 5", false, true},
        {"the vouchers beside", "DELETE FROM PZK WHERE N % 10 = 3", true, true},
    };
    for (const Grid &g : grids)
        for (const Write &w : writes) {
            SCOPED_TRACE(std::string(g.name) + ", " + w.name);
            QTemporaryDir dir;
            const QString file = booksFile(dir, 3000);
            {
                auto make = Database::open(file);
                make->exec("CREATE TABLE zfind2v2 (k TEXT)");
                trackTableGenerations(*make);
            }
            auto shared = Database::open(file);
            QueryModel model;
            QSignalSpy told(&model, &QueryModel::booksChanged);
            model.setRandomAccess(g.random);
            model.setQuery(shared, g.sql);
            (void)model.row(300);
            if (g.readAll)
                model.fetchAll();
            QCoreApplication::processEvents();

            auto writer = w.otherConnection ? Database::open(file) : shared;
            writer->exec(w.sql);
            model.lookForChanges();
            QCoreApplication::processEvents();
            model.lookForChanges();  // once for each change
            QCoreApplication::processEvents();
            if (!w.books) {
                EXPECT_EQ(told.count(), 0);
                continue;
            }
            ASSERT_EQ(told.count(), 1);
            EXPECT_EQ(told.first().value(0).toString(), g.kept ? QueryModel::keptNotice() : QueryModel::reloadedNotice());
            model.setQuery(shared, g.sql);
            ASSERT_EQ(told.count(), 2);
            EXPECT_EQ(told.last().value(0).toString(), QString()) << "a new query shows the data as it is";
        }
}
