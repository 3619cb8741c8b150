#include "analysis/ageing_engine.h"

#include "ledger/current_account_ledger.h"
#include "testkit/installed_project.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

// The brackets step back 30 days at a time from the first day of the end
// month, so they do not follow calendar quarters.
TEST(AgeingWindows, BracketsCountThirtyDayStepsBackFromTheEndMonth)
{
    struct Case {
        const char *end;
        int window;
        const char *low, *high;
    } cases[] = {
        {"202312", 3, "202310", "202312"}, {"202312", 4, "202307", "202309"}, {"202312", 5, "202301", "202306"},
        {"202312", 6, "202201", "202212"}, {"202312", 7, "202101", "202112"},
        // March: four months in window 3, December of the year before in 3 and 4.
        {"202303", 3, "202212", "202303"}, {"202303", 4, "202210", "202212"},
        // May: February falls between windows 3 and 4.
        {"202305", 3, "202303", "202305"}, {"202305", 4, "202212", "202301"},
        {"202312", 2, "", "202312"}, {"202312", 8, "", "202312"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.end) + " window " + std::to_string(c.window));
        EXPECT_EQ(ageingWindow(c.window, "202301", c.end), (MonthRange{c.low, c.high}));
    }
    EXPECT_EQ(ageingWindow(1, "202304", "202312"), (MonthRange{"", "202304"}));
    EXPECT_EQ(ageingWindow(9, "202304", "202312"), (MonthRange{"202304", "202312"}));
    // Either order of the period's months is the same range.
    EXPECT_EQ(ageingWindow(9, "202312", "202304"), (MonthRange{"202304", "202312"}));
    // An empty start month: window 1 selects nothing, window 9 everything up to the end.
    EXPECT_TRUE(ageingWindow(1, "", "202312").none);
    EXPECT_EQ(ageingWindow(9, "", "202312"), (MonthRange{"", "202312"}));
    EXPECT_EQ(ageingMonth("2001ab", 0), "");
}

namespace {

struct Line {
    const char *dwbh, *kmbh, *rq;
    QVariant jf, df;
};

class Ageing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WLK as the conversion and the ledger leave it.
        db::ensureTable(*p.db, ledger::currentAccountLines());
    }
    void lines(const QVector<Line> &rows)
    {
        for (const Line &l : rows)
            p.db->execute("INSERT INTO WLK (DWBH, DWMC, KMBH, KMMC, RQ, JF, DF, ZY) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '')",
                          {l.dwbh, QStringLiteral("单位") + l.dwbh, l.kmbh, QStringLiteral("科目") + l.kmbh, l.rq,
                           l.jf, l.df});
    }
    // The zwlk row of a unit (unit grouping) as field → value.
    QMap<QString, double> row(const QString &dwbh)
    {
        auto st = p.db->prepare("SELECT * FROM zwlk WHERE dwbh = ?1");
        st.bind(1, dwbh);
        QMap<QString, double> r;
        if (st.next())
            for (int i = 0; i < st.columnCount(); ++i)
                r[st.columnName(i).toLower()] = st.value(i).toDouble();
        return r;
    }
    testkit::InstalledProject p;
};

} // namespace

TEST_F(Ageing, BalancesFillTheNewestBracketsOfTheirSideFirst)
{
    lines({
        // 100 debit over 30 / 50 / 40 in windows 3 to 5, more debits older.
        {"A", "1122", "20231115", 30, 0}, {"A", "1122", "20230810", 50, 0}, {"A", "1122", "20230305", 40, 0},
        {"A", "1122", "20220605", 10, 0}, {"A", "1122", "20210605", 10, 0}, {"A", "1122", "20210101", 0, 40},
        // −100: 120 credit in window 3, credits in 4 to 7, debits older still.
        {"B", "2202", "20231120", 0, 120}, {"B", "2202", "20230801", 0, 1}, {"B", "2202", "20230201", 0, 1},
        {"B", "2202", "20220201", 0, 1}, {"B", "2202", "20210201", 0, 1}, {"B", "2202", "20200101", 24, 0},
        // 100 debit with nothing in windows 3 to 7: all in the remainder.
        {"C", "1122", "20190101", 100, 0},
        // Balances at the start month of 0.004 (under a cent: none), 0.01 and −0.01.
        {"D", "1122", "20220101", 0.004, 0}, {"E", "1122", "20220101", 0.01, 0}, {"F", "1122", "20220101", 0, 0.01},
        // Null amounts.
        {"G", "1122", "20231201", QVariant(), 5},
    });
    AgeingEngine(*p.db).zrun("202212", "202312", AgeingGrouping::Unit);

    struct Expect {
        const char *dwbh;
        QMap<QString, double> values;
    } cases[] = {
        {"A", {{"y2", 100}, {"y3", 30}, {"y4", 50}, {"y5", 20}, {"y6", 0}, {"y7", 0}, {"y8", 0}, {"j2", 100}, {"d2", 0}}},
        {"B", {{"y2", -100}, {"d2", 100}, {"j2", 0}, {"y3", 100}, {"y4", 0}, {"y8", 0}}},
        {"C", {{"y1", 100}, {"y2", 100}, {"y3", 0}, {"y7", 0}, {"y8", 100}, {"j9", 0}}},
        {"D", {{"y1", 0}, {"j1", 0}, {"d1", 0}}},
        {"E", {{"y1", 0.01}, {"j1", 0.01}, {"d1", 0}}},
        {"F", {{"y1", -0.01}, {"j1", 0}, {"d1", 0.01}}},
        {"G", {{"y2", -5}, {"d9", 5}, {"j9", 0}, {"y3", 5}}},
    };
    double ageTotal = 0;
    for (const Expect &e : cases) {
        SCOPED_TRACE(e.dwbh);
        const QMap<QString, double> r = row(e.dwbh);
        ASSERT_FALSE(r.isEmpty());
        for (auto it = e.values.cbegin(); it != e.values.cend(); ++it)
            EXPECT_NEAR(r.value(it.key()), it.value(), 1e-9) << it.key().toStdString();
    }
    for (const QString &u : {"A", "B", "C", "D", "E", "F", "G"}) {
        const QMap<QString, double> r = row(u);
        ageTotal += r["y3"] + r["y4"] + r["y5"] + r["y6"] + r["y7"] + r["y8"];
    }
    EXPECT_NEAR(row("A")["zcxk"], 100.0 / ageTotal * 100, 1e-9);
    EXPECT_NEAR(p.db->scalar("SELECT SUM(ZCXK) FROM zwlk").toDouble(), 100, 1e-9);
    EXPECT_EQ(p.db->scalar("SELECT dwmc FROM zwlk WHERE dwbh = 'A'").toString(), "单位A");
    EXPECT_TRUE(p.db->scalar("SELECT kmbh FROM zwlk WHERE dwbh = 'A'").isNull());
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM wlk WHERE jf IS NULL OR df IS NULL").toInt(), 0);
}

TEST_F(Ageing, GroupingsKeysAndNames)
{
    lines({{"A", "1122", "20230105", 10, 0}, {"A", "2202", "20230105", 0, 4}, {"B", "1122", "20230205", 7, 0},
           {"", "1122", "20230205", 100, 0}, {nullptr, "1122", "20230205", 100, 0}});
    // A unit balance row of the ledger changes nothing.
    p.db->exec("INSERT INTO WLK (KMBH, DWMC, a15, ZY, PZBH, RQ, JF, DF, DWBH, KMMC) "
               "VALUES ('1122', '单位Z', 9, '项目余额数', '借', '20230301', 0, 0, 'Z', '科目1122')");
    struct Case {
        AgeingGrouping g;
        QStringList rows;  // dwbh:kmbh:y2
    } cases[] = {
        {AgeingGrouping::Unit, {"A::6", "B::7"}},
        {AgeingGrouping::Account, {":1122:217", ":2202:-4"}},
        {AgeingGrouping::UnitAccount, {"A:1122:10", "A:2202:-4", "B:1122:7"}},
        {AgeingGrouping::AccountUnit, {"A:1122:10", "B:1122:7", "A:2202:-4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.g));
        AgeingEngine(*p.db).zrun("202301", "202312", c.g);
        QStringList got;
        for (const QVariantList &r : p.db->rows("SELECT dwbh, kmbh, y2 FROM zwlk ORDER BY rowid"))
            got << r[0].toString() + ":" + r[1].toString() + ":" + QString::number(r[2].toDouble());
        EXPECT_EQ(got, c.rows);
    }
    EXPECT_EQ(p.db->scalar("SELECT kmmc FROM zwlk WHERE kmbh = '2202'").toString(), "科目2202");
}

TEST_F(Ageing, NoAgeAmountLeavesTheSharesAtZeroAndAnEmptyStartTakesEverything)
{
    lines({{"A", "1122", "20230105", 50, 0}, {"A", "1122", "20230605", 0, 50}, {"B", "1122", "20220105", 0, 0}});
    AgeingEngine(*p.db).zrun("", "202312", AgeingGrouping::Unit);
    EXPECT_EQ(p.db->rows("SELECT dwbh, y1, j9, d9, ZCXK FROM zwlk ORDER BY dwbh"),
              (QVector<QVariantList>{{"A", 0.0, 50.0, 50.0, 0.0}, {"B", 0.0, 0.0, 0.0, 0.0}}));
}

// A run that cannot be made says why and leaves the last result.
TEST_F(Ageing, AFailingRunKeepsThePreviousResult)
{
    lines({{"A", "1122", "20230105", 50, 0}});
    AgeingEngine engine(*p.db);
    engine.zrun("202301", "202312", AgeingGrouping::Unit);
    for (const char *end : {"", "2023", "202313", "2023ab"}) {
        try {
            engine.zrun("202301", end, AgeingGrouping::Unit);
            ADD_FAILURE() << end;
        } catch (const AgeingError &e) {
            EXPECT_TRUE(e.message.contains("终止年月")) << e.message.toStdString();
        }
    }
    // A statement failing half way rolls back.
    p.db->exec("ALTER TABLE zwlk RENAME COLUMN ZCXK TO zcxk_old");
    EXPECT_THROW(engine.zrun("202301", "202312", AgeingGrouping::Account), db::DbError);
    p.db->exec("ALTER TABLE zwlk RENAME COLUMN zcxk_old TO ZCXK");
    EXPECT_EQ(p.db->rows("SELECT dwbh, y2 FROM zwlk"), (QVector<QVariantList>{{"A", 50.0}}));
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM zwlk4 WHERE kmbh IS NOT NULL").toInt(), 0);

    p.db->exec("DROP TABLE WLK");
    try {
        engine.zrun("202301", "202312", AgeingGrouping::Unit);
        ADD_FAILURE();
    } catch (const AgeingError &e) {
        EXPECT_EQ(e.message, "没有往来帐库");
    }
}
