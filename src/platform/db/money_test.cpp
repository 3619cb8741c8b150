// Sums of money in whole cents, in SQL on every connection and in C++.
#include "platform/db/database.h"
#include "platform/db/money.h"

#include <gtest/gtest.h>

using namespace ad::db;

namespace {

// Amounts whose plain binary sum is not the decimal sum.
std::shared_ptr<Database> amounts()
{
    auto db = Database::open(":memory:", Database::Mode::Create);
    db->exec("CREATE TABLE t (k INTEGER, m REAL)");
    db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
             "INSERT INTO t SELECT i % 3, CASE i % 4 WHEN 0 THEN 0.1 WHEN 1 THEN 0.2 WHEN 2 THEN 136217.17 "
             "ELSE -0.07 END FROM n");
    db->exec("INSERT INTO t VALUES (5, NULL)");
    return db;
}

} // namespace

TEST(Money, SumsAreTheDecimalSumsToTheCent)
{
    auto db = amounts();
    // The plain sum carries noise; the money sum is the decimal figure.
    EXPECT_NE(db->scalar("SELECT TOTAL(m) FROM t").toDouble(), 34054350.0);
    EXPECT_EQ(db->scalar("SELECT money_total(m) FROM t").toDouble(), 34054350.0);
    struct Case {
        const char *sql;
        QVariant expected;
    } cases[] = {
        {"SELECT money_total(m) FROM t WHERE k = 5", 0.0},       // only NULL: 0 as TOTAL
        {"SELECT money_total(m) FROM t WHERE k = 9", 0.0},       // no row
        {"SELECT figure_total(m) FROM t WHERE k = 9", QVariant()},  // no row: NULL as SUM
        {"SELECT figure_total(m) FROM t", 34054350.0},
        {"SELECT figure_total(x) FROM (SELECT 0.001 AS x UNION ALL SELECT 0.002)", 0.001 + 0.002},  // not cents: as they are
        {"SELECT money(0.1 + 0.2)", 0.3},
        {"SELECT money(136217.179995)", 136217.18},
        {"SELECT money(-5.004)", -5.0},
        {"SELECT money(NULL)", QVariant()},
        {"SELECT money(7)", 7},
        {"SELECT money('借')", QStringLiteral("借")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QVariant got = db->scalar(c.sql);
        EXPECT_EQ(got.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(got.toString(), c.expected.toString());
        }
    }
}

TEST(Money, RunningTotalsAreToTheCentAtEveryRow)
{
    auto db = amounts();
    // As a window function, growing and sliding frames alike, and the same in C++.
    auto st = db->prepare("SELECT m, money_total(m) OVER (ORDER BY rowid), "
                          "money_total(m) OVER (ORDER BY rowid ROWS BETWEEN 2 PRECEDING AND CURRENT ROW) FROM t");
    CentSum running;
    double a = 0, b = 0, c = 0;
    int rows = 0;
    while (st.next()) {
        running.add(st.isNull(0) ? 0.0 : st.real(0));
        a = b;
        b = c;
        c = st.isNull(0) ? 0.0 : st.real(0);
        EXPECT_EQ(st.real(1), running.value()) << rows;
        EXPECT_EQ(st.real(1), toCent(st.real(1))) << rows;
        EXPECT_EQ(st.real(2), toCent(a + b + c)) << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 1001);
    EXPECT_EQ(running.cents(), 3405435000);
}
