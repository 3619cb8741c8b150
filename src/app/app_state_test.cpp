#include "app/app_state.h"

#include <gtest/gtest.h>

using namespace ad::app;

// The period's dates come only from the dates of XMND: the display text and
// anything else give none, so a window shows an empty box rather than a
// date made of pieces of words.
TEST(AuditPeriod, DatesOnlyFromTheProjectsXmnd)
{
    const struct {
        const char *xmnd, *start, *end, *endYear;
    } cases[] = {
        {"20230101-20231231", "20230101", "20231231", "2023"},
        {"20220701-20230630", "20220701", "20230630", "2023"},
        {" 20230101 - 20231231 ", "20230101", "20231231", "2023"},
        {"2023年01月01日至2023年12月31日", "", "", ""},
        {"20230101", "", "", ""},
        {"2023-01-01-2023-12-31", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xmnd);
        const AuditPeriod p = AuditPeriod::fromXmnd(QString::fromUtf8(c.xmnd));
        EXPECT_EQ(p.start, QString::fromUtf8(c.start));
        EXPECT_EQ(p.end, QString::fromUtf8(c.end));
        EXPECT_EQ(p.endYear(), QString::fromUtf8(c.endYear));
        EXPECT_EQ(p.isEmpty(), QString::fromUtf8(c.start).isEmpty());
    }
    AppState s;
    s.xmnd = QStringLiteral("20230101-20231231");
    s.sjnd = QStringLiteral("2023年01月01日至2023年12月31日");
    EXPECT_EQ(s.period().xmnd(), s.xmnd);
}
