// The formula text: kinds by priority, the line rule, malformed texts with
// the line and reason a run would refuse, what a run tolerates, writing and
// the display-line estimate and label colouring of the comment.
#include "fetch/formula_text.h"

#include <gtest/gtest.h>

using namespace ad::fetch;

namespace {

// Ends each line in CR LF through joinLines, the form the render functions give, so the samples
// pass through the same line splitting as written formulas.
QString text(const QStringList &lines)
{
    return joinLines(lines);
}

// The valid base text that the tests below break one line at a time. They address it by 0-based
// index: 2 is the source, 4 and 5 the takes, 6 the condition label, 7 and 8 the conditions. Adding
// or moving a line here shifts those edits and the line numbers in the expected messages.
const QStringList kGood = {"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------",
                           "+,n,y,借方发生额",  "-,n,y,贷方发生额", "条件：------",  "and,0,科目编号,=,1001,0",
                           "and,0,月份,月份字段,,0"};

TEST(FormulaText, KindByHighestPriorityLine)
{
    // In the mixed texts the higher kind number wins: 取月份 (16) beats 取日期 (10), which beats the
    // single-cell header (0) standing above both.
    struct Case {
        QStringList lines;
        int kind;
    } cases[] = {
        {kGood, SingleCell},
        {{"---单格取数---", "取日期---"}, RunDate},
        {{"---单格取数---", "取日期---", "取月份---"}, CurrentMonth},
        {{"---单格取数---", "---列取数---"}, ColumnFetch},
        {{"---列取数---", "---工作底稿取数---"}, PaperArea},
        {{"---调整分录---", "---报表附注---"}, ReportNote},
        {{"---审计标识---", "时间：---2023年01月01日-10:00:00"}, NoFormula},
        {{" ---单格取数---"}, NoFormula},  // whole lines only, no trimming
        {{"备注"}, NoFormula},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formulaKind(text(c.lines)), c.kind) << c.lines.join('|').toStdString();
}

TEST(FormulaText, LinesEndAtCrLfCrOrLf)
{
    // CR LF has to count as one break; taken as two it would put an empty line between a and b.
    EXPECT_EQ(formulaLines("a\r\nb\rc\nd\r\n"), (QStringList{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, since dropping it would shift the line numbers in
    // messages.
    EXPECT_EQ(formulaLines("a\r\n\r\nb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(cutFields("and,0,摘要,含,a,b,0", 6), (QStringList{"and", "0", "摘要", "含", "a", "b,0"}));
    // Missing fields come back as empty strings, so callers may index up to count - 1 without
    // checking the size.
    EXPECT_EQ(cutFields("+,n", 4), (QStringList{"+", "n", "", ""}));
}

TEST(FormulaText, MalformedTextsNameLineAndReason)
{
    // Issues count lines from 1, so a change at index 4 is reported as 第5行 and one at index 7 as
    // 第8行.
    QStringList noField = kGood;
    noField[4] = "+,n,y,";
    // Keeps indexes 0 to 5, which drops the condition label with its lines. No line can be blamed
    // then, and the message carries no line number.
    QStringList noCondLabel = kGood.mid(0, 6);
    QStringList shortCond = kGood;
    shortCond[7] = "and,0,科目编号,=";
    QStringList badAndOr = kGood;
    badAndOr[7] = "并且,0,科目编号,=,1001,0";
    QStringList noSource = kGood;
    noSource[2] = "";
    QStringList sourceWithoutDot = kGood;
    sourceWithoutDot[2] = "分类帐";
    QStringList noTakes = kGood;
    noTakes.remove(4, 2);
    QStringList condWithoutOp = kGood;
    condWithoutOp[7] = "and,0,科目编号,,1001,0";
    struct Case {
        QString text;
        QString error;
    } cases[] = {
        {text(noField), "第5行：取数行没有字段名"},
        {text(noCondLabel), "缺少“条件：------”行"},
        {text(shortCond), "第8行：条件行应有6项：and/or,括弧,字段名,条件,值,括弧"},
        {text(badAndOr), "第8行：条件行的第1项应为and或or，现为“并且”"},
        {text(noSource), "第2行：“选取数据库：---”下面没有数据来源"},
        {text(sourceWithoutDot), "第3行：数据来源“分类帐”应写成“类名.库名”"},
        {text(noTakes), "第4行：没有取数行"},
        {text(condWithoutOp), "第8行：条件行没有条件"},
        {text({"---工作底稿取数---", "审计阶段：----", "实施阶段", "审计项：-----", "附表", "区域：------"}),
         "第6行：“区域：------”下面没有内容"},
        {text({"---报表附注---", "行,2,列"}), "第2行：位置行应写成“行,行数,列,列数”"},
        {text({"---列取数---", "---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第一列", "+,科目编号",
               "条件：------", "排序：------", "取数行数：------"}),
         "第6行：“第一列”应写成“第n列”，n为正整数"},
        {QString(kMaxFormulaChars + 1, 'x'), "公式文本过长（200001个字符，最多200000个）"},
        {text(QStringList{"---单格取数---"} + QStringList(kMaxFormulaLines, "+")), "公式文本过长（5001行，最多5000行）"},
    };
    // Only the first error is compared, so a text may raise more. The ASSERT comes before first(),
    // which must not be called on an empty list.
    for (const Case &c : cases) {
        const FormulaCheck check = parseFormula(c.text);
        ASSERT_FALSE(check.ok()) << c.error.toStdString();
        EXPECT_EQ(check.errors.first().text(), c.error);
    }
    EXPECT_TRUE(parseFormula(text(kGood)).ok());
}

// Without "排序：------" a column formula's conditions end at the next
// label, or at the row memory that a run appended.
TEST(FormulaText, ColumnConditionsEndWithoutTheSortLabel)
{
    // The two condition lines are the last of the head, so whatever the tail adds comes straight
    // after them.
    const QStringList head = {"---列取数---", "---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------",
                              "第1列", "+,科目编号", "第3列(分组)", "-,期末贷方余额", "条件：------",
                              "and,0,科目编号,级次,1,0", "and,0,月份,月份字段,,0"};
    for (const QStringList &tail : {QStringList{"取数行数：------"}, QStringList{"取数行数：------", "已取行数：7"},
                                    QStringList{"已取行数：7"}}) {
        const FormulaCheck check = parseFormula(text(head + tail));
        ASSERT_TRUE(check.ok()) << check.errors.first().text().toStdString();
        const FetchFormula &f = check.formula;
        // Exactly two conditions: a tail line read as a condition would make it three or raise an
        // error.
        ASSERT_EQ(f.conditions.size(), 2);
        EXPECT_EQ(f.conditions.last().op, "月份字段");
        EXPECT_TRUE(f.sortFields.isEmpty());
        // Headers and fields share one list in text order: 第1列, its field, 第3列(分组), its field. A
        // field takes the number of the header above it, so entries 1 and 3 carry 1 and 3.
        ASSERT_EQ(f.columns.size(), 4);
        EXPECT_EQ(f.columns[1].number, 1);
        EXPECT_EQ(f.columns[3].number, 3);
        EXPECT_TRUE(f.columns[2].grouped);
    }
}

TEST(FormulaText, WarningsForWhatARunTolerates)
{
    QStringList textSign = kGood;
    textSign[4] = "*,n,y,摘要";
    QStringList commaInValue = kGood;
    // With six fields cut, the value is only "a" and the closing bracket field receives the rest,
    // "b,0", which is what the warning quotes.
    commaInValue[7] = "and,0,摘要,含,a,b,0";
    struct Case {
        QString text;
        QString warning;
    } cases[] = {
        {text(textSign), "第5行：符号“*”不是+或-，取该字段的文字"},
        {text(commaInValue), "第8行：括弧“b,0”不是0或1，按无括弧处理（值或字段名中有逗号？）"},
        {text({"---工作底稿取数---", "审计阶段：----", "会计报表", "审计项：-----", "资产负债表", "区域：------", "A1",
               "月份报表：------", "0"}),
         "第9行：月份位置0不对应任何月份"},
        {text(kGood + QStringList{"---列取数---"}), "公式含有多个取数标题，每一种都会执行"},
    };
    // Only the warnings are looked at here; whether the text also has errors is not tested.
    for (const Case &c : cases) {
        const FormulaCheck check = parseFormula(c.text);
        ASSERT_FALSE(check.warnings.isEmpty()) << c.warning.toStdString();
        EXPECT_EQ(check.warnings.first().text(), c.warning);
    }
}

TEST(FormulaText, WrittenTextsReadBackAndSizeTheComment)
{
    // The fields are sign, absolute, sum and name. The two lines differ in absolute and sum, so a
    // swap of those fields in writing or reading shows up below.
    const QVector<TakeLine> takes = {{"+", "n", "y", "借方发生额"}, {"-", "y", "n", "贷方发生额"}};
    const QVector<ConditionLine> conds = {{"and", "0", "科目编号", "象", "1001", "0"},
                                          {"or", "1", "月份", "月份字段", "", "1"}};
    const QString t = renderSingleCell("计算库.分类帐", takes, conds);
    EXPECT_TRUE(t.endsWith("and,0,科目编号,象,1001,0\r\nor,1,月份,月份字段,,1\r\n"));
    const FormulaCheck back = parseFormula(t);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.formula.source, "计算库.分类帐");
    ASSERT_EQ(back.formula.takes.size(), 2);
    EXPECT_EQ(back.formula.takes[1].absolute, "y");
    EXPECT_EQ(back.formula.conditions[1].op, "月份字段");

    // Each kind is written, parsed and estimated in turn. The two paper areas differ by the
    // optional month statement, which raises the estimate from 8 to 10.
    struct Case {
        QString text;
        int kind;
        int estimate;
    } cases[] = {
        {t, SingleCell, 2 + 2 * 2},
        {renderSpecial(RunDate), RunDate, 3},
        {renderSpecial(CurrentMonth), CurrentMonth, 3},
        {renderPaperArea("实施阶段", label::ownBook, "合计", std::nullopt), PaperArea, 8},
        {renderPaperArea("会计报表", "资产负债表", "期末", -1), PaperArea, 10},
        {renderLocation(AuditIssue, 3, 2), AuditIssue, 2},
        {renderColumn(true, "计算库.明细帐", {{"第1列", false, {}, {}}, {{}, false, "+", "摘要"}}, conds, {"凭证日期"}),
         ColumnFetch, 2 + 4 + 1},
    };
    for (const Case &c : cases) {
        const FormulaCheck f = parseFormula(c.text);
        EXPECT_TRUE(f.ok()) << c.text.toStdString();
        EXPECT_EQ(f.formula.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(lineEstimate(f.formula), c.estimate) << c.text.toStdString();
    }
    // A negative month position has to survive writing and reading with its sign.
    const FormulaCheck area = parseFormula(renderPaperArea("会计报表", "资产负债表", "期末", -1));
    EXPECT_EQ(area.formula.monthPosition, -1);
    EXPECT_EQ(area.formula.areaName, "期末");
}

TEST(FormulaText, LabelsColouredAtFirstOccurrence)
{
    // Positions refer to the stored comment, where lines are separated by a single "\n"; with CR
    // LF each line would push the later spans one character further.
    const QString stored = formulaLines(text(kGood)).join('\n');
    const QVector<LabelSpan> spans = labelSpans(stored);
    ASSERT_EQ(spans.size(), 3);  // 取数, 条件, 选取数据库 in the order of the label list
    EXPECT_EQ(stored.mid(spans[0].start, spans[0].length), "取数：------");
    EXPECT_EQ(stored.mid(spans[1].start, spans[1].length), "条件：------");
    EXPECT_EQ(stored.mid(spans[2].start, spans[2].length), "选取数据库：---");

    // A label holding another is coloured by both rules; 取数行数 runs 11.
    const QString entry = "---调整分录---\n调整分录取数：------\n取数行数：------\n";
    // 取数：------ is first found inside the longer label, four characters in. The longer label has
    // 13 characters but is coloured for 9, so its span ends after two dashes.
    const QVector<LabelSpan> e = labelSpans(entry);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(entry.mid(e[0].start, e[0].length), "取数：------");
    EXPECT_EQ(e[0].start, entry.indexOf("调整分录取数") + 4);
    EXPECT_EQ(entry.mid(e[1].start, e[1].length), "取数行数：------");
    EXPECT_EQ(entry.mid(e[2].start, e[2].length), "调整分录取数：--");
}

} // namespace
