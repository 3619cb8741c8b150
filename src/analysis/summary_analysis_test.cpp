/*
 * Checks the summary engine end to end on a small table of eight rows that the fixture stores in a
 * fresh project. A typical test calls generateItems, narrows the values or adds conditions, adds
 * report fields, calls generateReport and then reads the work tables with plain SQL. The order
 * matters, because the fields and conditions belong to the definition that generateItems has just
 * started. The later tests cover the value filter and the definitions that must be refused without
 * touching an earlier result.
 */
#include "analysis/summary_analysis.h"

#include "app/copy_and_send.h"
#include "platform/db/query_model.h"
#include "testkit/installed_project.h"

#include <gtest/gtest.h>
#include <functional>

using namespace ad;
using namespace ad::analysis;

namespace {

// A table the auditor kept with 另存中间库: 中间库-明细 with the fields
// 编码 (text), 子项 (text), 金额 (floating point) and 序号 (integer).
class Summary : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::Database &d = *p.db;
        // The rows are picked for their edge cases: A occurs three times and with both sub values,
        // C has only a NULL amount, 551 is a prefix of 5512, and O'Brien carries an apostrophe
        // that has to survive in SQL.
        d.exec("CREATE TEMP TABLE src (code TEXT, sub TEXT, amt REAL, n INTEGER);"
               "INSERT INTO src VALUES ('A','x',10,1), ('A','y',5,1), ('B','x',7,2), ('C','y',NULL,3), "
               "('5512','x',1,4), ('551','y',2,4), ('O''Brien','x',3,5), ('A','x',0.5,0)");
        db::QueryModel model;
        model.setQuery(p.db, "SELECT code, sub, amt, n FROM src ORDER BY rowid");
        app::saveIntermediateTable(d, model, {{"编码"}, {"子项"}, {"金额"}, {"序号"}}, 1, "明细");
        entry = "中间库-明细";
    }
    QStringList column(const QString &sql)
    {
        QStringList v;
        for (const QVariantList &r : p.db->rows(sql))
            v << r[0].toString();
        return v;
    }
    void reportFields(const QStringList &names)
    {
        for (const QString &n : names)
            s.addReportField(entry, n);
    }
    // Takes the condition just added as the last one of conditions(), so it relies on new
    // conditions being listed at the end. The value is stored unchecked here; a bad one shows up
    // only in generateReport.
    void condition(const QString &field, const QString &op, const QString &value)
    {
        s.addCondition(entry, field);
        ReportCondition c = s.conditions().last();
        c.zdtj = op;
        c.zdtjval = value;
        s.updateCondition(c);
    }
    testkit::InstalledProject p;
    // Declared after p because its initialiser reads p.db, and members are built in the order of
    // declaration.
    SummaryAnalysis s{*p.db};
    QString entry;
};

} // namespace

TEST_F(Summary, ChosenMainValuesGiveOneDetailTableEachAndTheSummary)
{
    EXPECT_TRUE(s.tableList().contains(entry));
    EXPECT_EQ(s.fields(entry), (QStringList{"编码", "子项", "金额", "序号"}));
    ASSERT_TRUE(s.generateItems(entry, "编码", ""));
    // Freshly generated values all start out chosen, the three A rows count once, and the order is
    // that of text, so 5512 comes before A.
    EXPECT_EQ(s.values(1, true), (QStringList{"551", "5512", "A", "B", "C", "O'Brien"}));
    s.chooseAll(1, false);
    for (const char *v : {"A", "B", "C"})
        s.choose(1, v, true);
    reportFields({"编码", "金额", "序号"});
    EXPECT_EQ(s.reportFields().value(1).hzzd, true);   // floating point
    EXPECT_EQ(s.reportFields().value(0).hzzd, false);  // text
    s.generateReport(false);
    EXPECT_EQ(column("SELECT DISTINCT 编码 FROM zhztblmx0"), QStringList{"A"});
    EXPECT_EQ(column("SELECT DISTINCT 编码 FROM zhztblmx1"), QStringList{"B"});
    EXPECT_EQ(column("SELECT DISTINCT 编码 FROM zhztblmx2"), QStringList{"C"});
    // A has amounts 10, 5 and 0.5 and numbers 1, 1 and 0, so the summary below expects 15.5 and 2,
    // and 17.5 for both together.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM zhztblmx0").toInt(), 3);
    EXPECT_TRUE(s.detailSql(2).contains("zhztblmx2"));
    // Summed per main value; a group with only empty amounts shows 0.
    EXPECT_EQ(p.db->rows("SELECT 主汇总编码, 金额, 序号, 动态自动汇, 动态自动编号 FROM zhztblhz0 ORDER BY 1"),
              (QVector<QVariantList>{{"A", 15.5, 2, 17.5, 1}, {"B", 7.0, 2, 9.0, 2}, {"C", 0, 3, 3.0, 3}}));
}

// Conditions as the grid holds them, with what they let through.
TEST_F(Summary, ConditionsRestrictTheRows)
{
    struct Case {
        const char *field, *op, *value;
        QStringList codes;  // main values in the summary
    } cases[] = {
        {"编码", "象", "55", {"551", "5512"}},
        {"编码", "长", "4", {"5512"}},
        {"编码", "含", "'", {"O'Brien"}},  // an apostrophe matches literally
        {"金额", ">", "6", {"A", "B"}},
        {"金额", "<=", "2", {"551", "5512", "A"}},
        {"金额", ">", "中间库-明细.序号", {"A", "B"}},  // another field, compared as numbers
        {"子项", "=", "y", {"551", "A", "C"}},
        {"金额", "空", "", {"C"}},
        {"编码", "不象", "5", {"A", "B", "C", "O'Brien"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        // Starting over in each round must drop the condition of the round before; otherwise 长 4
        // and 含 ' would apply together and leave no rows.
        ASSERT_TRUE(s.generateItems(entry, "编码", ""));
        reportFields({"编码", "金额"});
        condition(c.field, c.op, c.value);
        s.generateReport(false);
        EXPECT_EQ(column("SELECT 主汇总编码 FROM zhztblhz0 ORDER BY 1"), c.codes);
    }
}

TEST_F(Summary, SecondaryItemAndNumericMainItem)
{
    // With 副项目唯一 a main value needs a row for every chosen secondary value.
    ASSERT_TRUE(s.generateItems(entry, "编码", "子项"));
    EXPECT_EQ(s.values(2, true), (QStringList{"x", "y"}));
    reportFields({"编码", "子项", "金额"});
    // Only A has rows with both x and y, so it is the only main value left.
    s.generateReport(true);
    EXPECT_EQ(column("SELECT DISTINCT 主汇总编码 FROM zhztblhz0"), QStringList{"A"});
    s.generateReport(false);
    // One row per pair of main and secondary value: eight source rows, of which two share A and x,
    // give seven.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM zhztblhz0").toInt(), 8 - 1);

    // A numeric main item: its values compared as numbers in the detail statements.
    ASSERT_TRUE(s.generateItems(entry, "序号", ""));
    EXPECT_EQ(s.values(1, true), (QStringList{"0", "1", "2", "3", "4", "5"}));
    reportFields({"编码", "序号"});
    s.generateReport(false);
    // The values begin at 0 without a gap, so here the table number equals the value: zhztblmx4
    // holds the rows with 序号 4, which are 551 and 5512.
    EXPECT_EQ(column("SELECT 编码 FROM zhztblmx1 ORDER BY 1"), (QStringList{"A", "A"}));
    EXPECT_EQ(column("SELECT 编码 FROM zhztblmx4 ORDER BY 1"), (QStringList{"551", "5512"}));
}

TEST_F(Summary, FilterChoosesTheMatchingValuesOfBothItems)
{
    ASSERT_TRUE(s.generateItems(entry, "编码", "子项"));
    // 大于 and 小于 compare as numbers and pass over text: below 1000 only 551 remains, though as text
    // "551" sorts after "1000", and A is not taken for 0.
    struct Case {
        ValueFilter kind;
        const char *text;
        QStringList main, secondary;
    } cases[] = {
        {ValueFilter::Equal, "x", {}, {"x"}},
        {ValueFilter::Equal, "O'Brien", {"O'Brien"}, {}},
        {ValueFilter::Like, "55", {"551", "5512"}, {}},
        {ValueFilter::Contains, "5", {"551", "5512"}, {}},
        {ValueFilter::Greater, "551", {"5512"}, {}},
        {ValueFilter::Less, "1000", {"551"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        s.filter(c.text, c.kind);
        EXPECT_EQ(s.values(1, true), c.main);
        EXPECT_EQ(s.values(2, true), c.secondary);
    }
    EXPECT_THROW(s.filter("abc", ValueFilter::Greater), SummaryError);
}

// A definition that cannot run says why and writes nothing.
TEST_F(Summary, DefinitionsThatCannotRunAreRefused)
{
    ASSERT_TRUE(s.generateItems(entry, "编码", ""));
    reportFields({"编码", "金额"});
    s.generateReport(false);
    // Kept from a run that worked, to prove that each refused run leaves the earlier summary as it
    // was.
    const auto before = p.db->rows("SELECT * FROM zhztblhz0 ORDER BY 1");
    struct Case {
        std::function<void()> change;
        const char *message;
    } cases[] = {
        {[&] { condition("编码", "长", "四"); }, "整数"},
        {[&] { condition("金额", ">", "十"); }, "不是数字"},
        {[&] { s.deleteCondition(0); }, "主汇总项目"},
        {[&] {
             // reportFields() returns its own list, so deleting records inside the loop does not
             // disturb the iteration.
             for (const ReportField &f : s.reportFields())
                 s.deleteReportField(f.bh);
         },
         "报告字段"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(s.generateItems(entry, "编码", ""));
        reportFields({"编码", "金额"});
        c.change();
        try {
            s.generateReport(false);
            // Reached only when the report was generated without an exception.
            ADD_FAILURE();
        } catch (const SummaryError &e) {
            EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.message))) << e.message.toStdString();
        }
        EXPECT_EQ(p.db->rows("SELECT * FROM zhztblhz0 ORDER BY 1"), before);
    }
    EXPECT_FALSE(s.generateItems(entry, "没有的字段", ""));
}
