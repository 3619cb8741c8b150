/*
 * Checks that value items survive the trip from text to fields and back, and from fields to a
 * stored row and back. The table-driven tests compare the single fields first and then the
 * formatted text, so a loss in either direction shows up.
 */
#include "import/item_text.h"

#include <gtest/gtest.h>

using namespace ad::import;

TEST(ItemText, ParsesSignTableFieldAndTrailingMarks)
{
    struct Case {
        const char *text;
        char sign;
        const char *table, *field;
        int start, end, pass;
        bool seeThrough;
    };
    // The texts are already in the form that format writes, with a sign and an arrow, so the last
    // check can demand exactly the input.
    const Case cases[] = {
        {"+PZ->KMDM", '+', "PZ", "KMDM", 0, 0, 0, false},
        {"-PZ->KMDM{3,5}", '-', "PZ", "KMDM", 3, 5, 0, false},
        {"+PZ->KMDM{3,5}(拆分2)", '+', "PZ", "KMDM", 3, 5, 2, false},
        {"+PZ->KMDM(拆分12)", '+', "PZ", "KMDM", 0, 0, 12, false},
        {"+PZ->KMDM(透视)", '+', "PZ", "KMDM", 0, 0, 0, true},
        {"+凭证.DBF->摘要", '+', "凭证.DBF", "摘要", 0, 0, 0, false},
        // Only marks at the end are marks: a fixed value keeps its brackets.
        {"+自定义->(借)", '+', "自定义", "(借)", 0, 0, 0, false},
        {"-自定义->100", '-', "自定义", "100", 0, 0, 0, false},
        {"+自定义->a{1,2}", '+', "自定义", "a{1,2}", 0, 0, 0, false},
        {"+PZ->F(1){2,4}", '+', "PZ", "F(1)", 2, 4, 0, false},
    };
    for (const auto &c : cases) {
        // Names the failing case by its text, since all cases share the same checks.
        SCOPED_TRACE(c.text);
        const ItemText item = ItemText::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(item.sign, QLatin1Char(c.sign));
        EXPECT_EQ(item.table, QString::fromUtf8(c.table));
        EXPECT_EQ(item.field, QString::fromUtf8(c.field));
        EXPECT_EQ(item.start, c.start);
        EXPECT_EQ(item.end, c.end);
        EXPECT_EQ(item.pass, c.pass);
        EXPECT_EQ(item.seeThrough, c.seeThrough);
        EXPECT_EQ(item.format(), QString::fromUtf8(c.text));
    }
}

TEST(ItemText, PartAndSignEditsKeepTheOtherMarks)
{
    ItemText a = ItemText::parse("+PZ->KMDM");
    a.start = 3;
    a.end = 5;
    EXPECT_EQ(a.format(), "+PZ->KMDM{3,5}");

    // Range and sign change together here, and the split mark, which neither edit touches, must
    // remain after the new range.
    ItemText b = ItemText::parse(QStringLiteral("+PZ->KMDM{3,5}(拆分2)"));
    b.start = 1;
    b.end = 2;
    b.swapSign();
    EXPECT_EQ(b.format(), QStringLiteral("-PZ->KMDM{1,2}(拆分2)"));
}

TEST(ItemText, StoredRowsFollowTheNodeSize)
{
    struct Case {
        const char *text;
        int size;
        // An empty QVariant stands for a column that is not written, which is different from a
        // stored 0.
        QVariant id1, id3, id4;
        const char *tj;
        int nowrec;
    };
    const Case cases[] = {
        {"+PZ->KMDM", 20, 1, 20, 20, "0", 0},          // whole text field
        {"+PZ->JE", 0, {}, {}, {}, "0", 0},            // numeric field: no part columns
        {"-自定义->100", 0, {}, {}, {}, "0", 0},         // fixed value
        {"+PZ->KMDM{3,5}", 20, 3, 5, 20, "0", 0},
        {"+PZ->KMDM{1,2}(拆分2)", 20, 1, 2, 20, "1", 2},
        {"+PZ->KMDM(透视)", 8, 1, 8, 8, "1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ItemText item = ItemText::parse(QString::fromUtf8(c.text));
        const ItemRow row = itemRow(item, c.size);
        EXPECT_EQ(row.id1, c.id1);
        EXPECT_EQ(row.id3, c.id3);
        EXPECT_EQ(row.id4, c.id4);
        EXPECT_EQ(row.tj, c.tj);
        EXPECT_EQ(row.nowrec, c.nowrec);
        // Read back, the row shows the same text.
        EXPECT_EQ(itemFromRow(row.andor, row.kkmc, row.kzmc, row.id1, row.id3, row.id4, row.tj, row.nowrec).format(),
                  QString::fromUtf8(c.text));
    }
}

TEST(ItemText, RowsOfACopiedStructureReadAsWholeFields)
{
    // Items made from a client table carry ID3 = ID4 = size - 1 and no ID1.
    EXPECT_EQ(itemFromRow("+", "KM", "KMDM", {}, 9, 9, "0", 0).format(), "+KM->KMDM");
    // End and size are equal even at -1 and the start is below 2, so the range still reads as a
    // whole field.
    EXPECT_EQ(itemFromRow("+", "KM", "JE", {}, -1, -1, "0", 0).format(), "+KM->JE");
    // A start of 3 with a size of 10 is a real part, and equal start and end mean a single
    // character.
    EXPECT_EQ(itemFromRow("+", "KM", "KMDM", 3, 3, 10, "0", 0).format(), "+KM->KMDM{3,3}");
}
