/*
 * Checks ensureTable and ensureTables on in-memory databases: upgrading an older table, text
 * comparison in a declared table, and undoing an upgrade that fails halfway. Each test reads the
 * result back through SQL or the column list.
 */
#include "platform/db/schema.h"

#include <gtest/gtest.h>

using namespace ad::db;

TEST(Schema, AnOlderFileGainsTablesAndColumnsAndKeepsItsRows)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE SJXMK (XMMC TEXT, ND TEXT); INSERT INTO SJXMK VALUES ('甲公司','200301200312');");
    // SJXMK exists with two of its four columns and hy not at all, so one call takes both the
    // ALTER and the CREATE path.
    const QVector<TableDecl> decls = {
        declareTable("SJXMK", {"XMMC:t", "ND:t", "DGMB:t", "HY:i0"}),
        declareTable("hy", {"hy:i", "HYNAME:t"}, {"CREATE INDEX IF NOT EXISTS hy_hy ON hy (hy)"}),
    };
    ensureTables(*db, decls);
    ensureTables(*db, decls);  // a second run changes nothing
    EXPECT_EQ(db->columns("SJXMK"), (QStringList{"XMMC", "ND", "DGMB", "HY"}));
    EXPECT_EQ(db->rows("SELECT XMMC, ND, DGMB, HY FROM SJXMK").size(), 1);
    // The row was there before HY was added; it reads 0 through the DEFAULT that i0 puts in the
    // definition.
    EXPECT_EQ(db->scalar("SELECT HY FROM SJXMK").toInt(), 0);
    EXPECT_TRUE(db->tableExists("hy"));
    EXPECT_TRUE(db->scalar("SELECT 1 FROM sqlite_master WHERE name='hy_hy'").isValid());
}

TEST(Schema, TextColumnsCompareWithoutLetterCase)
{
    auto db = Database::openMemory();
    ensureTables(*db, {declareTable("MBXMK", {"MBMC:t", "BH:i"})});
    db->execute("INSERT INTO MBXMK VALUES ('UFsoft', 1)");
    EXPECT_EQ(db->scalar("SELECT BH FROM MBXMK WHERE MBMC = 'ufSOFT'").toInt(), 1);
}

TEST(Schema, AFailingStepLeavesTheOlderTableAsItWas)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE SJXMK (XMMC TEXT); INSERT INTO SJXMK VALUES ('甲公司');");
    // ND and DGMB are added before the index on a table that does not exist throws, so the column
    // check below proves that the ALTERs were rolled back.
    const TableDecl broken{"SJXMK", {"XMMC TEXT", "ND TEXT", "DGMB TEXT"}, {"CREATE INDEX IF NOT EXISTS x ON nowhere (a)"}};
    EXPECT_THROW(ensureTable(*db, broken), DbError);
    EXPECT_EQ(db->columns("SJXMK"), QStringList{"XMMC"});
    EXPECT_EQ(db->scalar("SELECT XMMC FROM SJXMK").toString(), QStringLiteral("甲公司"));
}
