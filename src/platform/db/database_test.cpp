#include "platform/db/database.h"
#include "platform/db/open_readers.h"
#include "platform/db/own_connection.h"
#include "platform/db/statement_log.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

using namespace ad::db;

TEST(DatabaseErrors, CarryAChineseMessageAndTheStatement)
{
    // The statement log goes to a configuration folder of the test's own.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray previous = qgetenv("AUDITDESK_CONFIG_HOME");
    qputenv("AUDITDESK_CONFIG_HOME", config.path().toUtf8());
    struct Restore {
        QByteArray value;
        ~Restore() { value.isEmpty() ? qunsetenv("AUDITDESK_CONFIG_HOME") : qputenv("AUDITDESK_CONFIG_HOME", value); }
    } restore{previous};
    const auto logged = [] {
        QFile f(statementLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    auto db = Database::openMemory();
    db->exec("CREATE TABLE KMK (KMBH TEXT UNIQUE, KMMC TEXT NOT NULL)");
    // A view over a table that went: SQLite names it "main.FLZ".
    db->exec("CREATE TABLE FLZ (KMBH TEXT); CREATE VIEW flzview AS SELECT KMBH FROM FLZ; DROP TABLE FLZ");
    db->exec("CREATE TABLE zfind1v2 (klx INTEGER, knamec TEXT, knamee TEXT)");
    db->exec("INSERT INTO zfind1v2 VALUES (2, '中间库一', 'zfindtwo1')");
    struct Case {
        const char *sql, *message;
    } cases[] = {
        // A missing table by the name the auditor knows it by: the project's
        // dictionary's, else a standard book's; its own name beside.
        {"SELECT * FROM PZK", "表不存在：凭证库（PZK）"},
        {"SELECT * FROM flzview", "表不存在：分类帐（FLZ）"},
        {"SELECT * FROM zfindtwo1", "表不存在：中间库一（zfindtwo1）"},
        {"SELECT * FROM mhsys.nosuch", "表不存在：nosuch"},
        {"SELECT * FROM ztemp9", "表不存在：ztemp9"},
        {"SELECT JE FROM KMK", "字段不存在：JE"},
        {"CREATE TABLE KMK (A)", "表已存在：KMK"},
        {"INSERT INTO KMK VALUES ('1001')", "表 KMK 有 2 个字段，但给出 1 个值"},
        {"INSERT INTO KMK (KMBH) VALUES ('1001')", "字段不能为空：KMK.KMMC"},
        {"SELECT * FORM KMK", "语句在“FORM”附近有语法错误"},
        // Words SQLite has that no rule knows: a sentence first, then them.
        {"SELECT abs(1, 2)", "数据库报告错误（wrong number of arguments to function abs()）"},
    };
    for (const Case &c : cases) {
        try {
            db->execute(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_EQ(e.statement(), QString::fromUtf8(c.sql));
            // The user reads the message and where the statement went; the
            // statement itself is in the log only.
            const QString text = e.fullText();
            EXPECT_TRUE(text.startsWith(QStringLiteral("数据库操作未能完成：") + e.message())) << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromUtf8(c.sql))) << text.toStdString();
            EXPECT_TRUE(text.contains(statementLogPath())) << text.toStdString();
            EXPECT_TRUE(logged().contains(QString::fromUtf8(c.sql))) << c.sql;
        }
    }
    // What the user asked for names the failure; a message without a
    // statement stands alone.
    {
        const Doing outer(QStringLiteral("审计抽样"));
        const Doing inner(QStringLiteral("查询"));
        try {
            db->exec("INSERT INTO KMK (KMBH) SELECT pzrq FROM KMK");
            ADD_FAILURE() << "selected a missing column";
        } catch (const DbError &e) {
            const QString text = e.fullText();
            EXPECT_TRUE(text.startsWith(QStringLiteral("审计抽样未能完成：") + e.message())) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("字段不存在：pzrq"))) << text.toStdString();
            EXPECT_FALSE(text.contains("INSERT", Qt::CaseInsensitive)) << text.toStdString();
            EXPECT_TRUE(logged().contains(QStringLiteral("审计抽样未能完成：") + e.message() + "\n" +
                                          "INSERT INTO KMK (KMBH) SELECT pzrq FROM KMK"));
        }
    }
    EXPECT_TRUE(Doing::current().isEmpty());
    EXPECT_EQ(DbError(QStringLiteral("数据库文件不存在：x.db")).fullText(), QStringLiteral("数据库文件不存在：x.db"));
    db->execute("INSERT INTO KMK VALUES ('1001', '库存现金')");
    EXPECT_THROW(db->exec("INSERT INTO KMK VALUES ('1001', '重复')"), DbError);

    // A statement of the connection still reading the table it drops.
    db->execute("INSERT INTO KMK VALUES ('1002', '银行存款')");
    Statement reading = db->prepare("SELECT * FROM KMK");
    ASSERT_TRUE(reading.next());
    try {
        db->exec("DROP TABLE KMK");
        ADD_FAILURE() << "dropped a table being read";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("执行语句失败：表正被读取，不能修改或删除（database table is locked")))
            << e.message().toStdString();
    }
}

// A transaction that writes after it reads, while another connection holds
// the write lock until a moment later: begun immediate it waits for that
// writer and then writes; begun deferred its first write fails at once.
// Given up, the immediate one leaves nothing and its connection free.
TEST(DatabaseTransaction, ImmediateWaitsForAnotherWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("books.db");
    Database::open(path, Database::Mode::Create)->exec("CREATE TABLE t (x INTEGER)");
    for (const auto lock : {Transaction::Immediate, Transaction::Deferred}) {
        SCOPED_TRACE(lock == Transaction::Immediate ? "immediate" : "deferred");
        auto holder = Database::open(path);
        auto writer = Database::open(path);
        holder->exec("BEGIN IMMEDIATE");
        holder->exec("INSERT INTO t VALUES (1)");
        std::atomic<bool> wrote{false};
        std::thread other([&] {
            try {
                Transaction tx(*writer, lock);
                const qint64 n = writer->scalar("SELECT count(*) FROM t").toLongLong();
                writer->execute("INSERT INTO t VALUES (?1)", {n + 10});
                tx.commit();
                wrote = true;
            } catch (const DbError &) {
            }
        });
        if (lock == Transaction::Deferred)
            other.join();  // it fails without waiting
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder->exec("COMMIT");
        if (other.joinable())
            other.join();
        EXPECT_EQ(wrote, lock == Transaction::Immediate);
        EXPECT_TRUE(sqlite3_get_autocommit(writer->handle()));
        holder->exec("DELETE FROM t");
    }
    auto writer = Database::open(path);
    writer->exec("INSERT INTO t VALUES (1)");
    {
        Transaction tx(*writer, Transaction::Immediate);
        writer->exec("INSERT INTO t VALUES (2)");
        Transaction inner(*writer, Transaction::Immediate);  // a savepoint in it
        writer->exec("INSERT INTO t VALUES (3)");
        inner.commit();
    }
    EXPECT_TRUE(sqlite3_get_autocommit(writer->handle()));
    EXPECT_EQ(Database::open(path)->scalar("SELECT group_concat(x) FROM t").toString(), "1");
    {
        Transaction tx(*writer, Transaction::Immediate);
        writer->exec("INSERT INTO t VALUES (4)");
        tx.commit();
    }
    EXPECT_TRUE(sqlite3_get_autocommit(writer->handle()));
    EXPECT_EQ(Database::open(path)->scalar("SELECT group_concat(x) FROM t").toString(), "1,4");
}

// Work run beside: on a connection and thread of its own for a file in WAL,
// what it throws thrown here; on the caller's connection where another one
// could not see it (in memory, inside the caller's transaction).
TEST(OwnConnection, RunsBesideWhereTheFileAllowsAndRethrows)
{
    QTemporaryDir dir;
    auto file = Database::open(dir.filePath("books.db"), Database::Mode::Create);
    file->exec("CREATE TABLE t (x INTEGER)");
    auto memory = Database::openMemory();
    memory->exec("CREATE TABLE t (x INTEGER)");
    struct Case {
        const char *name;
        Database &db;
        bool inTransaction, beside;
    } cases[] = {{"file", *file, false, true}, {"memory", *memory, false, false}, {"in a transaction", *file, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Transaction> tx;
        if (c.inTransaction)
            tx.emplace(c.db);
        sqlite3 *ran = nullptr;
        std::thread::id on;
        runOnOwnConnection(c.db, [&](Database &db) {
            ran = db.handle();
            on = std::this_thread::get_id();
            db.exec("INSERT INTO t VALUES (1)");
        });
        EXPECT_EQ(ran != c.db.handle(), c.beside);
        EXPECT_EQ(on != std::this_thread::get_id(), c.beside);
        EXPECT_EQ(c.db.scalar("SELECT count(*) FROM t").toInt(), 1);
        struct Refused {
            int code;
        };
        try {
            runOnOwnConnection(c.db, [](Database &) { throw Refused{7}; });
            ADD_FAILURE() << "nothing thrown";
        } catch (const Refused &r) {
            EXPECT_EQ(r.code, 7);
        }
        tx.reset();
        c.db.exec("DELETE FROM t");
    }
    // A grid that reads on the caller's connection while the work runs holds
    // the books as they were: it is let go at the end, and the caller's next
    // read sees the work.
    file->exec("INSERT INTO t VALUES (1)");
    auto reading = file->prepare("SELECT x FROM t");
    bool released = false;
    std::atomic<bool> readerOpen{false};
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(reading.next());
        addOpenReader(*file, &reading, [&] {
            reading.reset();
            released = true;
        });
        readerOpen = true;
    });
    runOnOwnConnection(*file, [&](Database &db) {
        for (int i = 0; i < 10000 && !readerOpen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        db.exec("INSERT INTO t VALUES (2)");
    });
    EXPECT_TRUE(readerOpen);
    EXPECT_TRUE(released);
    EXPECT_EQ(file->scalar("SELECT count(*) FROM t").toInt(), 2);
    removeOpenReader(*file, &reading);
}

TEST(DatabaseReopen, FollowsTheNewFileInTheSameObject)
{
    auto a = Database::openMemory();
    EXPECT_THROW(a->reopen("/nonexistent/folder/x.db"), DbError);
    EXPECT_FALSE(a->isOpen());
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Whether the upper halves of ymm0-15 are in use (XINUSE bit 2); -1 where
// the processor cannot tell.
int upperVectorsInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(0xd, 1, &a, &b, &c, &d) || !(a & (1u << 2)) || !__builtin_cpu_supports("avx"))
        return -1;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
}

} // namespace

// A statement runs with the vector registers clear whatever Qt left in them:
// left in use, they slowed every write of SQLite by a third.
TEST(DatabaseSpeed, StatementsRunWithTheUpperVectorRegistersClear)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE T (A REAL)");
    auto dirty = [] {
        QHash<QString, int> h;
        h.insert(QStringLiteral("一个足够长的键，让散列走宽寄存器的路 — a key long enough for the wide path"), 1);
        return h.size();
    };
    if (dirty() != 1 || upperVectorsInUse() != 1)
        GTEST_SKIP() << "this processor or Qt leaves no upper vector state to clear";
    db->exec("INSERT INTO T VALUES (1.5)");
    EXPECT_EQ(upperVectorsInUse(), 0);
    dirty();
    Statement st = db->prepare("SELECT A FROM T");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(upperVectorsInUse(), 0);
}
#endif
