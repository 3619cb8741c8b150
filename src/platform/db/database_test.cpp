#include "platform/db/database.h"

#include <gtest/gtest.h>

using namespace ad::db;

TEST(DatabaseErrors, CarryAChineseMessageAndTheStatement)
{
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
    };
    for (const Case &c : cases) {
        try {
            db->execute(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_EQ(e.statement(), QString::fromUtf8(c.sql));
            EXPECT_TRUE(e.fullText().contains(QString::fromUtf8(c.sql)));
        }
    }
    db->execute("INSERT INTO KMK VALUES ('1001', '库存现金')");
    EXPECT_THROW(db->exec("INSERT INTO KMK VALUES ('1001', '重复')"), DbError);
}

TEST(DatabaseReopen, FollowsTheNewFileInTheSameObject)
{
    auto a = Database::openMemory();
    EXPECT_THROW(a->reopen("/nonexistent/folder/x.db"), DbError);
    EXPECT_FALSE(a->isOpen());
}
