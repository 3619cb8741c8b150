// The detail ledger's index of files made by older builds.
#include "ledger/ledger_fixture.h"
#include "ledger/ledger_schema.h"

#include <gtest/gtest.h>

using namespace ad;

TEST(MxzIndex, AnOlderIndexIsRebuiltAndTheCurrentOneLeftAlone)
{
    ledger::LedgerFixture fx;
    auto &db = fx.db();
    auto stored = [&] {
        return db.scalar("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'MXZ_KMBH_PZRQ'").toString();
    };
    db.exec("DROP INDEX IF EXISTS MXZ_KMBH_PZRQ");
    db.exec("CREATE INDEX MXZ_KMBH_PZRQ ON MXZ (KMBH, PZRQ, BZ)");
    db.exec("INSERT INTO MXZ (KMBH, PZRQ, PZBH, BZ, RQ1) VALUES ('1002', '20240105', '1', 2, '20240105')");
    ledger::upgradeMxzIndex(db);
    EXPECT_TRUE(stored().contains("length(PZBH)")) << stored().toStdString();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MXZ WHERE KMBH = '1002'").toInt(), 1);

    const QString now = stored();
    ledger::upgradeMxzIndex(db);  // nothing to do
    EXPECT_EQ(stored(), now);

    db.exec("DROP INDEX MXZ_KMBH_PZRQ");  // a ledger run in progress drops it: not made here
    ledger::upgradeMxzIndex(db);
    EXPECT_TRUE(stored().isEmpty());
}
