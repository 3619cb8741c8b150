// The guards of 取数 and the formula commands and what they hand the
// engine: book, sheet, paper type, month and 取数只取当前页.
#include "fetch/fetch_commands.h"

#include <gtest/gtest.h>

using namespace ad::fetch;

namespace {

// A node of level 0. The braces fill WizardNode by position, so the values must follow the order
// of its fields.
WizardNode book(int image, const QString &text, const QString &firstChild = {})
{
    return {true, 0, image, text, {}, firstChild};
}
WizardNode sheet(int image, const QString &parent, const QString &text)
{
    return {true, 1, image, text, parent, {}};
}

// Inputs with an open project and three months. activeOk is the answer of the active-paper test,
// which leaves the node alone here. wordPaperShown stays unset, so a formula for a Word paper
// stops by default.
CommandInputs inputs(const WizardNode &node, bool activeOk = true)
{
    CommandInputs in;
    in.projectOpen = true;
    in.node = node;
    in.activePaper = [activeOk](WizardNode &) { return activeOk; };
    in.phase = "实施阶段";
    in.months = {"200301", "200302", "200303"};
    in.currentMonth = 0;
    return in;
}

// A Word paper shown in its window, by the book name the engine is handed.
CommandInputs wordShown(const WizardNode &node, const QString &shownBook)
{
    // The active-paper test is set to fail, so a Word case that passes shows that it does not
    // depend on an active workbook.
    CommandInputs in = inputs(node, false);
    in.wordPaperShown = [shownBook](const QString &book) { return book == shownBook; };
    return in;
}

struct Expect {
    QString message;  // when it stops; "" = silently
    bool go;
    QString book, sheet;
    int dglx = 0;
    bool word = false;
};

void check(const Handover &h, const Expect &e, const std::string &name)
{
    EXPECT_EQ(h.go, e.go) << name;
    EXPECT_EQ(h.message, e.message) << name;
    // A stopped command leaves its context at the defaults, so there is nothing more to compare.
    if (!h.go)
        return;
    EXPECT_EQ(h.context.zwork1_bookname, e.book) << name;
    EXPECT_EQ(h.context.zwork1_sheetname, e.sheet) << name;
    EXPECT_EQ(h.context.zwork1_dglx, e.dglx) << name;
    EXPECT_EQ(h.word, e.word) << name;
}

// The cases go through the guards, then the values: zwork1_dglx is image + 1, so image 3 gives 4.
// The book 货币资金 has a first sheet, yet the run hands over an empty sheet name, where a formula
// would take that sheet.
TEST(FetchCommands, RunGuardsAndHandOver)
{
    CommandInputs closed = inputs(book(0, "货币资金"));
    closed.projectOpen = false;
    CommandInputs none = inputs({});
    struct Case {
        const char *name;
        CommandInputs in;
        Expect e;
    } cases[] = {
        {"no project", closed, {"请建立并选择相应的项目！", false}},
        {"no node", none, {"请在审计向导中选底稿", false}},
        {"paper not active", inputs(book(0, "货币资金"), false), {"请在审计向导中双击应作项目", false}},
        {"excel book", inputs(book(0, "货币资金", "现金")), {"", true, "货币资金", "", 1}},
        {"excel sheet", inputs(sheet(3, "货币资金", "现金")), {"", true, "货币资金", "现金", 4}},
        {"word book", inputs(book(1, "说明"), false), {"", true, "说明@", "", 2, true}},
        {"word detail", inputs(sheet(2, "说明", "附件"), false), {"", true, "说明-附件", "附件", 3, true}},
        {"picture", inputs(book(4, "照片")), {"", false}},
    };
    for (const Case &c : cases) {
        const Handover h = fetchRunHandover(c.in);
        check(h, c.e, c.name);
        if (h.go) {
            EXPECT_EQ(h.context.zwork1_qdbz, -1);
            EXPECT_EQ(h.context.monthIndex, 0);
            EXPECT_EQ(h.context.months.size(), 3);
            // Only the phase 会计报表 ticks a month; in 实施阶段 tickMonth stays -1 and monthIndex is
            // currentMonth.
            EXPECT_EQ(h.tickMonth, -1);
        }
    }

    // The run keeps the node selected before the active-paper test.
    CommandInputs moved = inputs(sheet(3, "货币资金", "现金"));
    moved.activePaper = [](WizardNode &n) {
        n = sheet(3, "应收账款", "明细");
        return true;
    };
    // Differs from the default true, so the check below proves that pageOnly reaches zwork1_dqy.
    moved.pageOnly = false;
    const Handover h = fetchRunHandover(moved);
    EXPECT_EQ(h.context.zwork1_bookname, "货币资金");
    EXPECT_FALSE(h.context.zwork1_dqy);
}

TEST(FetchCommands, StatementRunTakesTheMonthOfTheBook)
{
    // 200302 is found at index 1 of the three months. 200309 is not in the list and 试算报表 names no
    // month, so both take the last, index 2, although currentMonth is 0.
    struct Case {
        QString book;
        int month;
    } cases[] = {{"200302月份计算报表", 1}, {"200309月份计算报表", 2}, {"试算报表", 2}};
    for (const Case &c : cases) {
        CommandInputs in = inputs(book(0, c.book));
        in.phase = "会计报表";
        const Handover h = fetchRunHandover(in);
        ASSERT_TRUE(h.go);
        EXPECT_EQ(h.context.monthIndex, c.month) << c.book.toStdString();
        EXPECT_EQ(h.tickMonth, c.month);
    }
    // Without months the last index is 0 - 1 = -1, which means that no item is ticked.
    CommandInputs empty = inputs(book(0, "试算报表"));
    empty.phase = "会计报表";
    empty.months.clear();
    empty.currentMonth = -1;
    EXPECT_EQ(fetchRunHandover(empty).tickMonth, -1);
}

TEST(FetchCommands, FormulaRulesAndPresets)
{
    // Nothing is selected before the test and the test supplies the node, so its case passes only
    // if rule C reads the node afterwards.
    CommandInputs ruleCNode = inputs({}, true);
    ruleCNode.activePaper = [](WizardNode &n) {
        n = sheet(3, "货币资金", "现金");
        return true;
    };
    // Image 4 ends rule B but goes on under rule A, even with the active-paper test set to fail;
    // image 5 ends rule A too.
    struct Case {
        const char *name;
        CommandInputs in;
        char rule;
        int kind;
        Expect e;
        // Expected as -1 for SingleCell and 1 for the note and preset kinds that go through here;
        // not read for a case that stops.
        int qdbz = 0;
    } cases[] = {
        {"A book takes first sheet", inputs(book(0, "货币资金", "现金")), 'A', RunDate, {"", true, "货币资金", "现金", 1}, 1},
        {"A book without sheets", inputs(book(0, "货币资金")), 'A', SingleCell, {"", true, "货币资金", "", 1}, -1},
        {"A no node", inputs({}), 'A', RunDate, {"请在审计向导中双击应作项目", false}},
        {"A paper not active", inputs(sheet(3, "货币资金", "现金"), false), 'A', RunDate,
         {"请在审计向导中双击应作项目", false}},
        {"A word detail", wordShown(sheet(2, "说明", "附件"), "说明-附件"), 'A', CurrentMonth,
         {"", true, "说明-附件", "附件", 3, true}, 1},
        {"A word book shown", wordShown(book(1, "说明"), "说明@"), 'A', RunDate, {"", true, "说明@", "", 2, true}, 1},
        // The paper the user closed, or another one shown: nothing goes into a closed file.
        {"A word book closed", inputs(book(1, "说明")), 'A', RunDate, {"请在审计向导中双击应作项目", false}},
        {"A word detail closed", wordShown(sheet(2, "说明", "附件"), "说明@"), 'A', SingleCell,
         {"请在审计向导中双击应作项目", false}},
        {"B word closed", inputs(book(1, "说明")), 'B', ColumnFetch, {"请在审计向导中双击应作项目", false}},
        {"A picture goes on", inputs(book(4, "照片"), false), 'A', RunDate, {"", true, "照片", "", 5}, 1},
        {"A other kinds end", inputs(book(5, "文件")), 'A', RunDate, {"", false}},
        {"B picture ends", inputs(book(4, "照片")), 'B', ColumnFetch, {"", false}},
        {"C test first", inputs({}, false), 'C', GroupFetch, {"请在审计向导中双击应作项目", false}},
        {"C node after test", ruleCNode, 'C', ReportNote, {"", true, "货币资金", "现金", 4}, 1},
        {"C word ends", inputs(book(1, "说明")), 'C', AdjustingEntry, {"", false}},
    };
    for (const Case &c : cases) {
        const Handover h = formulaHandover(c.in, c.rule, c.kind);
        check(h, c.e, c.name);
        if (h.go)
            EXPECT_EQ(h.context.zwork1_qdbz, c.qdbz) << c.name;
    }
}

} // namespace
