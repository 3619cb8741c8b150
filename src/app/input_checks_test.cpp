/*
 * Feeds accepted and refused values to the input checks and looks for a fragment of the expected
 * message, so the wording around that fragment can change without failing a test. The larger sets
 * are tables walked by a loop, where a null problemHas marks input that must pass. Years come as
 * literal lists and files live in a temporary folder, so no project database is needed.
 */
#include "app/input_checks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace ad::app;

TEST(InputChecks, DateRangesAreRealDatesInOrder)
{
    // The rows reach different stages: “ab” fails on length, 2023ab01 and 20230230 have eight
    // characters and fail in the date parse, and the reversed pair fails only in the final
    // comparison.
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
        // The row's values are streamed into the failure text because all rows share one source
        // line; EXPECT lets the remaining rows run after a failure.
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
    // The start is good here, so the message has to name the end of the range.
    EXPECT_TRUE(monthRangeProblem("202301", "2023").contains(QStringLiteral("终止年月“2023”")));
    EXPECT_TRUE(monthRangeProblem("202312", "202301").contains(QStringLiteral("晚于")));
}

TEST(InputChecks, AmountsAreFiniteAndBounded)
{
    EXPECT_TRUE(amountProblem(-598356.16, "金额").isEmpty());
    // A double holds this integer exactly, so it stays below the exclusive bound of 1e15 instead
    // of rounding up to it.
    EXPECT_TRUE(amountProblem(999999999999999.0, "金额").isEmpty());
    // -1e308 needs the absolute value to be refused, and NaN needs the finiteness test, since no
    // comparison with the bound holds for it.
    for (double bad : {1e15, -1e308, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(amountProblem(bad, "金额").isEmpty()) << bad;
}

TEST(InputChecks, YearsAreFourDigitsAmongTheBooksYears)
{
    const QStringList years{"2022", "2023"};
    // Full-width digits look like a year but lie outside 0-9, so they fail on form. 1900 has the
    // right form and fails on the list, whose years the message must then quote.
    struct Case {
        const char *year;
        const char *problemHas; // nullptr: accepted
    } cases[] = {
        {"2023", nullptr},
        {"2022", nullptr},
        {"2023' OR 1=1", "不是四位数的年度"},
        {"0", "不是四位数的年度"},
        {"２０２３", "不是四位数的年度"},
        {"1900", "不在项目的帐中（帐中的年度：2022、2023）"},
    };
    for (const Case &c : cases) {
        const QString problem = yearProblem(QString::fromUtf8(c.year), years, QStringLiteral("年度"));
        if (!c.problemHas)
            EXPECT_TRUE(problem.isEmpty()) << c.year << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << c.year << ": " << problem.toStdString();
    }
    // The form is good, so the empty list decides and the message speaks of the books, not of the
    // year.
    EXPECT_TRUE(yearProblem("2023", {}, QStringLiteral("年度")).contains(QStringLiteral("没有任何年度")));
}

TEST(InputChecks, OfferedYearIsOneTheBooksHold)
{
    // The three-year row shows that the search goes on past 2021 and 2022 to the latest year not
    // after 2024.
    struct Case {
        const char *endYear;
        QStringList years;
        const char *offered;
    } cases[] = {
        {"2023", {"2022", "2023"}, "2023"},
        // A period 20230401-20240331 over 2023 books.
        {"2024", {"2023"}, "2023"},
        {"2024", {"2021", "2022", "2023"}, "2023"},
        // Books only after the period's end: their last year.
        {"2021", {"2023", "2024"}, "2024"},
        // No ledger yet: the end year, which the run then refuses by name.
        {"2024", {}, "2024"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offeredYear(c.endYear, c.years), c.offered) << c.endYear << " over " << c.years.join(",").toStdString();
}

TEST(InputChecks, AmountTextsAreNumbersWithinTheAmountRange)
{
    double v = 0;
    EXPECT_TRUE(amountTextProblem(" 0.05", "比率", &v).isEmpty());
    // Exact equality is sound: the parser and the compiler both round 0.05 to the nearest double.
    EXPECT_EQ(v, 0.05);
    EXPECT_TRUE(amountTextProblem("五", "比率").contains(QStringLiteral("不是数字")));
    // 1e308 still fits a double and “nan” parses as one, so both get past the number test and are
    // refused by the range check.
    EXPECT_TRUE(amountTextProblem("1e308", "金额").contains(QStringLiteral("超出")));
    EXPECT_TRUE(amountTextProblem("nan", "金额").contains(QStringLiteral("超出")));
}

TEST(InputChecks, NamesAndFilesAreChecked)
{
    // One hundred Chinese characters take 300 bytes in UTF-8; the limit counts characters of the
    // QString, so they pass.
    EXPECT_TRUE(nameProblem(QString(kMaxNameLength, QChar(0x540D)), "名称").isEmpty());
    EXPECT_TRUE(nameProblem(QString(100000, 'x'), "名称").contains(QStringLiteral("超出 100 个字符")));

    QTemporaryDir dir;
    const QString file = dir.filePath("out.htm");
    EXPECT_TRUE(outputFileProblem(file, "输出文件").isEmpty());
    EXPECT_TRUE(outputFileProblem(dir.path(), "输出文件").contains(QStringLiteral("是文件夹")));
    EXPECT_TRUE(outputFileProblem(dir.filePath("无/out.htm"), "输出文件").contains(QStringLiteral("不存在")));

    // Also shows that the output check above did not create the file.
    EXPECT_TRUE(inputFileProblem(file, "文件").contains(QStringLiteral("不存在")));
    EXPECT_TRUE(inputFileProblem(dir.path(), "文件").contains(QStringLiteral("不是文件")));
    QFile f(file);
    // ASSERT ends the test here, as the last expectation means nothing without the file. An empty
    // file is good input.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(inputFileProblem(file, "文件").isEmpty());
}
