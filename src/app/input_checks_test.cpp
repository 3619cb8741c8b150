#include "app/input_checks.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ad::app;

TEST(InputChecks, DateRangesAreRealDatesInOrder)
{
    struct Case {
        const char *from, *to;
        const char *problemHas; // nullptr: accepted
    } cases[] = {
        {"20230101", "20231231", nullptr},
        {"20230101", "20230101", nullptr},
        {"2023ab01", "20231231", "起始日期“2023ab01”"},
        {"20230101", "ab", "截止日期“ab”"},
        {"20230230", "20231231", "起始日期“20230230”"},
        {"20231231", "20230101", "晚于"},
    };
    for (const Case &c : cases) {
        const QString problem = dateRangeProblem(c.from, c.to);
        if (!c.problemHas)
            EXPECT_TRUE(problem.isEmpty()) << c.from << ' ' << c.to << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << c.from << ' ' << c.to << ": " << problem.toStdString();
    }
}

TEST(InputChecks, MonthRangesAreRealMonthsInOrder)
{
    EXPECT_TRUE(monthRangeProblem("202301", "202312").isEmpty());
    EXPECT_TRUE(monthRangeProblem("202313", "202312").contains(QStringLiteral("起始年月“202313”")));
    EXPECT_TRUE(monthRangeProblem("202301", "2023").contains(QStringLiteral("终止年月“2023”")));
    EXPECT_TRUE(monthRangeProblem("202312", "202301").contains(QStringLiteral("晚于")));
}

TEST(InputChecks, AmountsAreFiniteAndBounded)
{
    EXPECT_TRUE(amountProblem(-598356.16, "金额").isEmpty());
    EXPECT_TRUE(amountProblem(999999999999999.0, "金额").isEmpty());
    for (double bad : {1e15, -1e308, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(amountProblem(bad, "金额").isEmpty()) << bad;
}
