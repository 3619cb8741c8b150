// Kind-4 query-dictionary tables: one per account code of the ledger.
#include "ledger/account_ledger_registration.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

// Runs the step through the executor and then calls the function directly. The posted codes are
// 10201 and 101; 102 is expected as well because the lengths 3,5 roll 10201 up to its first level.
TEST(AccountLedgerRegistration, OneTablePerCodeInCodeOrder)
{
    LedgerFixture fx;
    fx.setLengths("3,5");
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("生成分类明细帐")});
    fx.addQueryDictionary();
    fx.addAccount("102", QStringLiteral("银行"));
    fx.addLine("20240110", "1", "10201", 10, 0);
    fx.addLine("20240110", "1", "101", 0, 10);
    // Second field row of the template. Its zdbh of 2 places KMMC after the KMBH field that the
    // assertions below expect first.
    fx.db().exec("INSERT INTO zfind6 (klx, knamec, knamee, zdbh, zdnamec, zdnamee) VALUES "
                 "(4, '明细帐', 'MXZ', 2, '科目名称', 'KMMC')");
    // A kind-6 table of the current accounts stays.
    fx.db().exec("INSERT INTO zfind1v2 (klxname, bh, klx, knamec, knamee) VALUES ('分类往来明细帐', 1, 6, '甲', 'wlk')");
    fx.db().exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh) VALUES (6, '甲', 'wlk', 1)");

    struct Silent : LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    // The second pass shows that a rerun replaces the kind-4 rows: were they added to, the code
    // list would double and the field count would be more than 6.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
        const LedgerRunReport r = ex.execute();
        ASSERT_FALSE(r.failed) << r.error.toStdString();
        ASSERT_EQ(r.steps.size(), 2);
        EXPECT_EQ(r.steps[1].state, StepState::Done);

        const auto tables = fx.db().rows("SELECT bh, knamec, knamee, klxname FROM zfind1v2 WHERE klx = 4 ORDER BY bh");
        QStringList codes;
        for (int i = 0; i < tables.size(); ++i) {
            EXPECT_EQ(tables[i][0].toInt(), i + 1);
            EXPECT_EQ(tables[i][2].toString(), "mxz");
            EXPECT_EQ(tables[i][3].toString(), QStringLiteral("分类明细帐"));
            codes << tables[i][1].toString();
        }
        // Codes sort as text, so 102 comes before 10201 and the three get bh 1, 2 and 3.
        EXPECT_EQ(codes, (QStringList{"101", "102", "10201"}));
        // Each gets the two MXZ field rows of the template, in field order.
        const auto fields = fx.db().rows("SELECT knamec, zdbh, zdnamee, knamee FROM zfind2v2 WHERE klx = 4 "
                                         "ORDER BY knamec, zdbh");
        // Three codes times two template fields make 6 rows; index 0 is the first field of 101 and
        // index 5 the last field of 10201.
        ASSERT_EQ(fields.size(), 6);
        EXPECT_EQ(fields[0][0].toString(), "101");
        EXPECT_EQ(fields[0][2].toString(), "KMBH");
        EXPECT_EQ(fields[5][0].toString(), "10201");
        EXPECT_EQ(fields[5][2].toString(), "KMMC");
        EXPECT_EQ(fields[5][3].toString(), "MXZ");
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 6").toInt(), 1);
        EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 6").toInt(), 1);
    }

    // An empty ledger leaves no kind-4 table.
    fx.db().exec("DELETE FROM FLZ");
    // The result is 0 and not -1, because the dictionary tables exist and there is merely no code
    // to register. The field rows vanish too, as they are joined from the kind-4 tables.
    EXPECT_EQ(registerAccountLedgers(fx.db()), 0);
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM zfind2v2 WHERE klx = 4").toInt(), 0);
}
