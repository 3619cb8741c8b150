#include "platform/office/cell_ref.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace ad::office;

TEST(CellRef, NamesAndParsing)
{
    struct Case {
        int col;
        const char *name;
    } cols[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto &c : cols) {
        EXPECT_EQ(columnName(c.col), c.name);
        EXPECT_EQ(columnNumber(c.name), c.col);
    }
    EXPECT_EQ(columnNumber("XFE"), 0);
    EXPECT_EQ(parseCell("$B$5"), (CellPos{5, 2}));
    EXPECT_FALSE(parseCell("B0").has_value());
    EXPECT_FALSE(parseCell("5B").has_value());
    EXPECT_EQ(parseRange("C3:A1"), (CellRange{{1, 1}, {3, 3}}));
    auto sr = parseSheetRange("'打印 目录'!$A$1:$B$20");
    ASSERT_TRUE(sr.has_value());
    EXPECT_EQ(sr->sheet, "打印 目录");
    EXPECT_EQ(sr->range, (CellRange{{1, 1}, {20, 2}}));
    EXPECT_EQ(quoteSheetName("打印目录"), "打印目录");
    EXPECT_EQ(quoteSheetName("My Sheet"), "'My Sheet'");
    EXPECT_EQ(quoteSheetName("A1"), "'A1'");
}

TEST(CellRef, RowShiftTable)
{
    struct Case {
        const char *formula;
        int at, count; // count < 0 deletes
        const char *expected;
    } cases[] = {
        {"SUM(B2:B5)", 1, 2, "SUM(B4:B7)"},            // insert above the block
        {"SUM(B2:B5)", 4, 2, "SUM(B2:B7)"},            // insert inside: the range grows
        {"SUM(B2:B5)", 6, 2, "SUM(B2:B5)"},            // insert below: unchanged
        {"$B$2*2+B10", 2, 1, "$B$3*2+B11"},            // absolute references move too
        {"SUM(B2:B5)", 3, -2, "SUM(B2:B3)"},           // delete inside: the range shrinks
        {"B3+1", 3, -1, "#REF!+1"},                    // the referenced cell is gone
        {"SUM(B2:B5)", 1, -10, "SUM(#REF!)"},          // the whole range is gone
        {"\"B2\"&B2", 1, 1, "\"B2\"&B3"},              // text in quotes stays
        {"Other!B2+B2", 1, 1, "Other!B2+B3"},          // other sheets are not ours
        {"数据!B2+'数据'!C3", 1, 1, "数据!B3+'数据'!C4"}, // our sheet named explicitly
        {"SUM(A:A)+SUM(2:3)", 1, 1, "SUM(A:A)+SUM(3:4)"},
        {"LOG10(B2)", 1, 1, "LOG10(B3)"},              // a function name is no reference
    };
    for (const auto &c : cases)
        EXPECT_EQ(shiftFormulaRows(c.formula, "数据", "数据", c.at, c.count), c.expected) << c.formula;
}

TEST(CellRef, ColumnShiftOffsetAndR1C1)
{
    EXPECT_EQ(shiftFormulaColumns("SUM(B2:D2)+E1", "S", "S", 3, 1), "SUM(B2:E2)+F1");
    EXPECT_EQ(shiftFormulaColumns("SUM(B2:D2)", "S", "S", 2, -1), "SUM(B2:C2)");
    EXPECT_EQ(offsetFormula("A1+$A$1+A$1+$A1", 1, 1), "B2+$A$1+B$1+$A2");
    EXPECT_EQ(offsetFormula("A1", -1, 0), "#REF!");

    struct Case {
        const char *a1;
        const char *r1c1;
    } cases[] = {
        {"SUM(B1:B4)", "SUM(R[-4]C:R[-1]C)"},
        {"$A$1+A5", "R1C1+RC[-1]"},
        {"\"R1C1\"&B5", "\"R1C1\"&RC"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formulaToR1C1(c.a1, 5, 2), c.r1c1) << c.a1;
        EXPECT_EQ(formulaToA1(c.r1c1, 5, 2), c.a1) << c.r1c1;
    }
    // Function names that begin with R or C are left alone.
    EXPECT_EQ(formulaToA1("ROUND(R[-1]C,2)+COUNT(R1C1:R2C1)", 5, 2), "ROUND(B4,2)+COUNT($A$1:$A$2)");
}
