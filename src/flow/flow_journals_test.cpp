// The one-click flow on a delivered template, as shipped, builds the cash and
// bank journals.
#include "testkit/flow_test_fixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

// Runs the whole flow on the fixture's inputs, then reads the project database and compares each
// journal's closing total with the balance in the fixture's oracle, so the expected figure is not
// taken from the database under test.
TEST(AccountingFlow, BuildsBothJournalsFromTheShippedTemplate)
{
    FlowProject p;
    const FlowReport r = accountingFlow(p.inputs()).run();
    ASSERT_EQ(r.summary(), QStringLiteral("会计流处理完成"));

    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    // With year 2024 this is "202412", used both as the balance month and as the start of the
    // total row's PZRQ, "202412累计".
    const QString dec = QString::number(p.options.year) + "12";
    for (const auto &[table, account] : {std::pair{"xjrjz", "1001"}, std::pair{"yhrjz", "1002"}}) {
        SCOPED_TRACE(table);
        EXPECT_GT(project->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE zuseindex IS NOT NULL").arg(table))
                      .toLongLong(),
                  0);
        // The year's last total closes on the account's December balance.
        const auto last = project->rows(QStringLiteral("SELECT ye, fx FROM %1 WHERE PZRQ = ?1").arg(table),
                                        {dec + QStringLiteral("累计")});
        // Must stop here on a missing row, since last[0] is read below.
        ASSERT_EQ(last.size(), 1);
        // Stays 0 when the oracle has no matching row; the journal must then show 0 and 平.
        qint64 closing = 0;
        for (const sd::BalanceRow &b : p.oracle.balances)
            if (b.yf == dec && b.kmbh == QString::fromUtf8(account))
                closing = b.qmye;
        // The oracle counts in cents and ye holds no sign, which fx carries: closing -123456 needs
        // ye 1234.56 and 贷. Rounding absorbs the floating-point error of the multiplication.
        EXPECT_EQ(std::llround(last[0][0].toDouble() * 100), std::abs(closing));
        EXPECT_EQ(last[0][1].toString(), closing > 0   ? QStringLiteral("借")
                                          : closing < 0 ? QStringLiteral("贷")
                                                        : QStringLiteral("平"));
    }
}
