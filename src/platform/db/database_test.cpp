#include "platform/db/database.h"
#include "platform/db/statement_log.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    struct Case {
        const char *sql, *message;
    } cases[] = {
        {"SELECT * FROM PZK", "表不存在：PZK"},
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
