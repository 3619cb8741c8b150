/*
 * Checks DateLayout::from and rewriteDate together through one table of cases, each giving a
 * format word, a separator, a client value and the expected text. Nothing here calls isDay or
 * isZeroDate.
 */
#include "import/date_rules.h"

#include <gtest/gtest.h>

using ad::import::DateLayout;
using ad::import::rewriteDate;

// Several rows work in pairs around a boundary: 98123 and 98131 take the two five-digit cuts, and
// 300105 and 310105 fall on either side of the century change. The separator "0" in the 98123 row
// must behave like an empty one.
TEST(DateRules, RewritesEveryLayoutToYyyymmdd)
{
    struct Case {
        const char *format, *separator, *value, *expected;
    } cases[] = {
        {"YYMMDD", "-", "98-1-5", "19980105"},
        {"YYMMDD", "/", "98/7/4", "19980704"},
        {"YYMMDD", "", "000105", "20000105"},
        {"YYMMDD", "0", "98123", "19981203"},
        {"YYMMDD", "", "98131", "19980131"},
        {"YYMMDD", "", "9815", "19980105"},
        {"YYMMDD", "", "9801051", ""},  // no rule for seven characters
        {"YYMMDD", "", "300105", "20300105"},
        {"YYMMDD", "", "310105", "19310105"},
        {"YYYYMMDD", "", "20230415", "20230415"},
        {"YYYYMMDD", "-", "2023-4-15", "20230415"},
        {"", "", "20231231", "20231231"},          // empty word reads as YYYYMMDD
        {"nonsense", "", "20231231", "20231231"},
        {"MMDDYY", "", "041523", "20230415"},
        {"MMDDYYYY", "/", "4/15/2023", "20230415"},
        {"DDMMYY", "", "150499", "19990415"},
        {"DDMMYYYY", ".", "15.04.2023", "20230415"},
        {"MMDD", "", "0415", "0415"},
        {"DDMM", "-", "5-4", "0405"},
        {"YYYYMMDD", "-", " 2023 - 04 - 05 ", "20230405"},  // parts are trimmed
        {"YYYYMMDD", "-", "20230405", "20230405"},          // separator absent: the whole value is the day
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed format, separator and value
    // tell which row failed.
    for (const auto &c : cases) {
        auto layout = DateLayout::from(c.format, c.separator);
        EXPECT_EQ(rewriteDate(QString::fromUtf8(c.value), layout), QString::fromUtf8(c.expected))
            << c.format << " '" << c.separator << "' " << c.value;
    }
}
