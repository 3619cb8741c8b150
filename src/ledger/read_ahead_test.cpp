// 产成品 and 生成分类往来帐 read CCPK1 and WLK on a connection of their own
// while the steps before them run. What they then write must be, to the
// last bit and in rowid order, what they write when they read in the step.
#include "ledger/read_ahead.h"
#include "testkit/converted_sample_books.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ad;
using namespace ad::ledger;
namespace sd = ad::sampledata;

namespace {

// Every row of the tables the two steps read or write, each value with its type.
QStringList stepTables(db::Database &db)
{
    QStringList out;
    for (const char *table : {"CCPK1", "ccpk2", "CCPK3", "FLZLS2", "KMYELS1", "KMYELS2", "WLK", "WLKSUM", "wlkyf",
                              "wlksum3", "wlkshow", "zfind1v2", "zfind2v2"}) {
        // Rowid is both selected and sorted by, so rows with equal values written in another order
        // still count as a difference.
        auto st = db.prepare(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(table));
        sqlite3_stmt *h = st.handle();
        while (st.next()) {
            QStringList row{QString::fromLatin1(table)};
            // Seventeen significant digits identify a double exactly, so a difference in the last
            // bit shows. Other values are prefixed with their SQLite type code: the integer 1
            // becomes 11 and the text '1' becomes 31, which keeps them apart.
            for (int c = 0; c < st.columnCount(); ++c)
                row << (sqlite3_column_type(h, c) == SQLITE_FLOAT
                            ? QStringLiteral("r") + QString::number(st.real(c), 'g', 17)
                            : QString::number(sqlite3_column_type(h, c)) + st.text(c));
            out << row.join('|');
        }
    }
    return out;
}

struct Host : LedgerExecutor::Host {
    std::function<void()> atFirstStep;  // once the reads ahead have begun
    void message(const QString &) override {}
    void stepStarted(int) override
    {
        // The function is emptied before it is called, so the change happens at the first step and
        // not again at later ones.
        if (atFirstStep)
            std::exchange(atFirstStep, {})();
    }
};

// The converted books of a fresh installation, copied for each run.
class Books {
public:
    Books()
    {
        sd::Options options;
        options.lines = sd::kSmallLines;
        m_books = convertSampleBooks(m_install, options);
    }
    // To be checked before copy(), which uses the project without testing it.
    bool converted() const { return m_books.project != nullptr; }
    const QString &key() const { return m_books.key; }

    // A copy of the books as converted, or as another copy holds them.
    db::DatabasePtr copy(const db::DatabasePtr &from = {})
    {
        db::Database &source = from ? *from : *m_books.project;
        // Moves everything committed from the WAL into the main file. The copy below takes that
        // one file, so without the checkpoint recent changes would be missing from it.
        source.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // A new number for each copy, because QFile::copy refuses to overwrite an existing file.
        const QString path = m_install.dataPath() + QStringLiteral("copy%1.db").arg(++m_copies);
        if (!QFile::copy(source.path(), path))
            return {};
        auto db = db::Database::open(path);
        // All copies attach the same system database. A template change made through one copy is
        // therefore seen by the next, which is why the test puts the template back after each run.
        db->attach(m_install.dataPath() + "mhsys.db", "mhsys");
        return db;
    }

private:
    // Declared before m_books and so destroyed after it: the installation outlives the books
    // converted in it.
    testkit::TempInstall m_install;
    ConvertedBooks m_books;
    int m_copies = 0;
};

LedgerRunReport runLedger(db::Database &db, const QString &key, Host &host)
{
    LedgerExecutor ex(db, {import::delivered::Dbase, {}, key, {}}, &host);
    return ex.execute();
}

} // namespace

// Each case runs the ledger twice from identical books, once with reading ahead possible and once
// with it ruled out, and compares the resulting tables row by row.
TEST(ReadAhead, TheStepsWriteWhatTheyWriteWhenReadingForThemselves)
{
    Books books;
    ASSERT_TRUE(books.converted());
    const QString templ = import::delivered::Dbase;
    const auto calendarPeriods = [&](db::Database &db) {
        db.execute("DELETE FROM mhsys.FLZMB3 WHERE MBMC = ?1", {templ});
        for (int m = 1; m <= 12; ++m) {
            // The month is padded to two digits, so m = 2 gives 202302. Its period ends at
            // 20230231, which is no real date but, as text, sorts after 20230228 and so still
            // covers the month.
            const QString month = QStringLiteral("2023%1").arg(m, 2, 10, QChar('0'));
            db.execute("INSERT INTO mhsys.FLZMB3 (MBMC, BH, NY, STRQ, ENDRQ) VALUES (?1, ?2, ?3, ?4, ?5)",
                       {templ, m, month, month + "01", month + "31"});
        }
        // BHSM '2' switches the template to its own periods, the ones just inserted.
        db.execute("UPDATE mhsys.FLZMB1 SET BHSM = '2' WHERE MBMC = ?1 AND BJ = '各月发生额汇总'", {templ});
    };
    const struct Case {
        const char *name;
        std::function<void(db::Database &)> before;  // on the books both runs start from
        std::function<void(db::Database &)> during;  // after the reads began, in both runs
    } cases[] = {
        {"books unchanged", {}, {}},
        {"an earlier run's unit balance rows present",
         [&](db::Database &db) {
             // A complete run beforehand, so that both compared runs start from books already
             // holding its results.
             Host host;
             ASSERT_FALSE(runLedger(db, books.key(), host).failed);
         },
         {}},
        {"codes to trim",
         [](db::Database &db) {
             // Adds spaces before some codes and after others, on different rows of the two
             // tables, so trimmed and untrimmed codes occur side by side.
             db.exec("UPDATE WLK SET KMBH = ' ' || KMBH, DWMC = DWMC || ' ' WHERE rowid % 3 = 0");
             db.exec("UPDATE CCPK1 SET KMBH = KMBH || ' ' WHERE rowid % 4 = 0");
         },
         {}},
        {"lines changed after the read began", {},
         [](db::Database &db) {
             // An update, an insert and a delete through the ledger's own connection, spread over
             // both tables that are read ahead.
             db.exec("UPDATE WLK SET JF = JF + 0.1 WHERE rowid = 5");
             db.exec("INSERT INTO WLK (KMBH, KMMC, DWBH, DWMC, RQ, JF, DF, ZY) "
                     "SELECT KMBH, KMMC, 'X9', '新单位', RQ, 12.5, 0, '补记' FROM WLK WHERE rowid = 7");
             db.exec("DELETE FROM CCPK1 WHERE rowid = 2");
         }},
        {"lines changed by another connection after the read began", {},
         [](db::Database &db) {
             // The watch triggers are temporary and belong to the ledger's connection, so they
             // don't fire for this one. Its commits show through the data version instead.
             auto other = db::Database::open(db.path());
             other->exec("UPDATE WLK SET DF = DF + 3 WHERE rowid = 9");
             other->exec("UPDATE CCPK1 SET JSL = JSL + 1 WHERE rowid = 4");
         }},
        {"periods set after the read began", {}, calendarPeriods},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The common start of both runs. The preparation is done here once, and each run then
        // works on a copy of this copy.
        db::DatabasePtr first = books.copy();
        ASSERT_TRUE(first);
        if (c.before)
            c.before(*first);
        QStringList got[2];
        for (const bool ahead : {true, false}) {
            db::DatabasePtr db = books.copy(first);
            ASSERT_TRUE(db);
            Host host;
            // The same change is made at the same step in both runs; otherwise the tables would
            // differ for a reason unrelated to reading ahead.
            if (c.during)
                host.atFirstStep = [&] { c.during(*db); };
            // Off WAL nothing is read ahead.
            if (!ahead)
                db->exec("PRAGMA main.journal_mode = DELETE");
            const LedgerRunReport report = runLedger(*db, books.key(), host);
            ASSERT_FALSE(report.failed) << report.error.toStdString();
            // The flag serves as index: got[1] is the run with reading ahead, got[0] the one
            // without.
            got[ahead] = stepTables(*db);
            // The template as it was for the next case.
            db->execute("DELETE FROM mhsys.FLZMB3 WHERE MBMC = ?1", {templ});
            db->execute("UPDATE mhsys.FLZMB1 SET BHSM = '1' WHERE MBMC = ?1 AND BJ = '各月发生额汇总'", {templ});
        }
        EXPECT_EQ(got[true], got[false]);
        // Two empty results would be equal as well. These two checks make sure that both steps
        // really wrote rows.
        EXPECT_GT(got[true].filter(QStringLiteral("CCPK3|")).size(), 20);
        EXPECT_GT(got[true].filter(QStringLiteral("wlkshow|")).size(), 20);
    }
}

// The rows read ahead are given only while the watched tables stay as
// they were read; the watch leaves nothing behind.
TEST(ReadAhead, GivesItsRowsOnlyWhileTheWatchedTablesStayAsRead)
{
    const struct {
        const char *name;
        std::function<void(db::Database &)> change;
        bool kept;
    } cases[] = {
        {"nothing written", [](db::Database &) {}, true},
        {"another table written", [](db::Database &db) { db.exec("DELETE FROM KMYE"); }, true},
        {"a line added", [](db::Database &db) { db.exec("INSERT INTO PZK (KMBH, JFJE) VALUES ('1001', 1)"); }, false},
        {"a line changed and changed back",
         [](db::Database &db) {
             // The values end as they began, but the triggers have counted two updates. The watch
             // counts writes and doesn't compare contents, so the rows are refused.
             db.exec("UPDATE PZK SET JFJE = JFJE + 1 WHERE rowid = 1");
             db.exec("UPDATE PZK SET JFJE = JFJE - 1 WHERE rowid = 1");
         },
         false},
        {"a line deleted", [](db::Database &db) { db.exec("DELETE FROM PZK WHERE rowid = 2"); }, false},
        {"a line changed by another connection",
         [](db::Database &db) { db::Database::open(db.path())->exec("UPDATE PZK SET DFJE = 7 WHERE rowid = 1"); },
         false},
        {"the table made anew",
         [](db::Database &db) {
             // Dropping the table removes its triggers without firing them, so the counter stays
             // at 0. The number of triggers left is what reveals the change.
             db.exec("CREATE TABLE PZK_NEW AS SELECT * FROM PZK; DROP TABLE PZK; ALTER TABLE PZK_NEW RENAME TO PZK");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LedgerFixture fx;
        fx.addLine("20240110", "1", "1001", 30, 0);
        fx.addLine("20240110", "1", "6001", 0, 30);
        // Two queries, the second with a bound parameter, to show that results come back in the
        // order the queries were given.
        auto ahead = ReadAhead::start(fx.db(), {"PZK"}, {{"SELECT KMBH, TOTAL(JFJE) FROM PZK GROUP BY KMBH", {}},
                                                         {"SELECT PZRQ FROM PZK WHERE KMBH = ?1", {"1001"}}});
        ASSERT_TRUE(ahead);
        // Made while the read ahead is held, whether or not its thread has finished: take() must
        // decide the same way in both situations.
        c.change(fx.db());
        const std::vector<StoredRows> *rows = ahead->take();
        EXPECT_EQ(rows != nullptr, c.kept);
        if (rows) {
            ASSERT_EQ(rows->size(), 2u);
            const db::ValueBlock &sums = (*rows)[0].values;
            ASSERT_EQ((*rows)[0].rows, 2u);
            EXPECT_EQ(sums.bytes(0), "1001");
            // Values lie one after another in the block and are reached by position: 1001 is at 0,
            // and next(0) leads to its total of 30.
            EXPECT_EQ(sums.real(sums.next(0)), 30);
            ASSERT_EQ((*rows)[1].rows, 1u);
            EXPECT_EQ((*rows)[1].values.bytes(0), "20240110");
        }
        EXPECT_EQ(ahead->take(), nullptr);  // once only
        // Holds for refused rows too: the counter table and the triggers are dropped in either
        // case.
        EXPECT_EQ(fx.db().scalar("SELECT count(*) FROM temp.sqlite_master").toInt(), 0);
        // A trigger left behind without its counter table would make this write fail.
        fx.db().exec("INSERT INTO PZK (KMBH, JFJE) VALUES ('1001', 2)");
    }
}

// Another connection sees only what is committed, and off WAL a reader
// would wait for the writer: then nothing is read ahead.
TEST(ReadAhead, NothingIsReadAheadInATransactionOrOffWal)
{
    LedgerFixture fx;
    fx.addLine("20240110", "1", "1001", 30, 0);
    const std::vector<ReadAhead::Query> read{{"SELECT count(*) FROM PZK", {}}};
    {
        // The block ends the transaction before the next checks, so that those are refused for
        // their own reasons.
        db::Transaction tx(fx.db());
        EXPECT_FALSE(ReadAhead::start(fx.db(), {"PZK"}, read));
    }
    EXPECT_FALSE(ReadAhead::start(fx.db(), {"NOSUCHTABLE"}, read));
    // A database in memory has no WAL file to open a second connection on. The watch list is
    // empty, so a missing table can't be the cause.
    EXPECT_FALSE(ReadAhead::start(*db::Database::openMemory(), {}, read));
    fx.db().exec("PRAGMA journal_mode = DELETE");
    EXPECT_FALSE(ReadAhead::start(fx.db(), {"PZK"}, read));
    fx.db().exec("PRAGMA journal_mode = WAL");
    // The same call succeeds once WAL is back, which ties the refusal above to the journal mode.
    // The result is destroyed at once without take(), and its destructor must join the thread and
    // remove the watch, as the next line checks.
    EXPECT_TRUE(ReadAhead::start(fx.db(), {"PZK"}, read));
    EXPECT_EQ(fx.db().scalar("SELECT count(*) FROM temp.sqlite_master").toInt(), 0);
}
