// The statement formula grammar as a table of cell texts, and the column
// comment's lines.
#include "reports/statement_formula.h"
#include "reports/item_expressions.h"

#include <gtest/gtest.h>

using namespace ad::reports;

namespace {

// Positions count from 1 after the "#=" prefix, with operators counted too. rebuilt differs from
// text where an operator other than plus was read, since a term keeps plus or minus and not the
// operator itself.
struct GrammarCase {
    const char *text;
    QVector<FormulaTerm> terms;
    const char *rebuilt;  // the text written back from those terms
};

TEST(StatementFormulaGrammar, TermsPositionsSignsAndTheTextWrittenBack)
{
    // In "#=1001+1002-1003" the terms stand at 1, 3 and 5, the operators at 2 and 4. A leading
    // sign leaves an empty first term at 1, so 1001 moves to 3. An operator at the very end has no
    // term after it and stays in the last term's text.
    const GrammarCase cases[] = {
        {"#=1001+1002-1003", {{"1001", u'+', 1}, {"1002", u'+', 3}, {"1003", u'-', 5}}, "#=1001+1002-1003"},
        {"#=1001/2", {{"1001", u'+', 1}, {"2", u'-', 3}}, "#=1001-2"},
        {"#=1001*2", {{"1001", u'+', 1}, {"2", u'-', 3}}, "#=1001-2"},
        {"#=1001+", {{"1001+", u'+', 1}}, "#=1001+"},
        {"#=+1001", {{"", u'+', 1}, {"1001", u'+', 3}}, "#=+1001"},
        {"#=-1001+1002", {{"", u'+', 1}, {"1001", u'-', 3}, {"1002", u'+', 5}}, "#=-1001+1002"},
        {"#=1001--1002", {{"1001", u'+', 1}, {"", u'-', 3}, {"1002", u'-', 5}}, "#=1001--1002"},
        {"#=1001-", {{"1001-", u'+', 1}}, "#=1001-"},
        {"#=-", {{"-", u'+', 1}}, "#=-"},
        {"#=", {}, "#="},
        {"#=库存现金.1+1002", {{"库存现金.1", u'+', 1}, {"1002", u'+', 3}}, "#=库存现金.1+1002"},
    };
    for (const GrammarCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QVector<FormulaTerm> terms = parseStatementFormula(QString::fromUtf8(c.text));
        EXPECT_EQ(terms, c.terms);
        EXPECT_EQ(statementFormulaText(terms), QString::fromUtf8(c.rebuilt));
    }
    // Without the leading "#=" a text is no statement formula, even if it starts with "=", and
    // gives no terms.
    EXPECT_TRUE(parseStatementFormula("=1001+1002").isEmpty());
    EXPECT_TRUE(parseStatementFormula("1001").isEmpty());
}

TEST(StatementFormulaGrammar, AFirstTermWithMinusKeepsItsSignWhenWrittenBack)
{
    // The minus of a first term is written in front of it, though a plus there would be dropped.
    EXPECT_EQ(statementFormulaText({{"1001", u'-', 1}, {"1002", u'+', 3}}), "#=-1001+1002");
    // Its text read again values the same way: the "-" lands on 1001.
    const auto again = parseStatementFormula("#=-1001+1002");
    // Three terms, not two: the leading "-" yields an empty term at 1 before 1001 and 1002. The
    // check is fatal because again[1] is read next.
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[1].sign, u'-');
    // A cleared first term has nothing to carry a sign.
    EXPECT_EQ(statementFormulaText({{"", u'-', 1}, {"1002", u'-', 3}}), "#=-1002");
    EXPECT_EQ(statementFormulaText({{"", u'+', 1}}), "#=");
}

TEST(StatementFormulaGrammar, TheComputationReadsTheSameTerms)
{
    // Amount of each account term: its code as a number.
    const auto value = [](const QString &t) { return ItemValue{t.toDouble(), t + ";"}; };
    struct Case {
        const char *text;
        int kind;
        double amount;
        const char *remark;
    };
    // Kind 1 applies the signs, so the first text gives 1000; kind 0 adds all terms and gives
    // 3006. Kind 6 gives 0 but still collects the remarks. For "#=1001+" the callback must get
    // "1001" without the operator, or amount and remark would differ. Empty terms leave no ";" in
    // the remark.
    const Case cases[] = {
        {"#=1001+1002-1003", 1, 1001 + 1002 - 1003, "1001;1002;1003;"},
        {"#=1001+1002-1003", 0, 1001 + 1002 + 1003, "1001;1002;1003;"},
        {"#=1001/2", 1, 999, "1001;2;"},
        {"#=1001+", 1, 1001, "1001;"},
        {"#=-1001+1002", 1, 1, "1001;1002;"},
        {"#=+1001", 6, 0, "1001;"},
        {"#=", 1, 0, ""},
        {"#=-", 6, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ItemValue v = evaluateItem(c.kind, QString::fromUtf8(c.text), value);
        EXPECT_DOUBLE_EQ(v.amount, c.amount);
        EXPECT_EQ(v.remark, QString::fromUtf8(c.remark));
    }
}

TEST(StatementFormulaGrammar, ItemTitlesAndSumLines)
{
    EXPECT_EQ(formulaItemTitle("其中:应收:关联方"), "其中-应收:关联方");
    EXPECT_EQ(formulaItemTitle("货币资金"), "货币资金");
    EXPECT_EQ(sumLineOf("流动资产合计"), SumLine::Subtotal);
    EXPECT_EQ(sumLineOf("资产总计"), SumLine::Total);
    // A title with both words counts as a total, not as a subtotal.
    EXPECT_EQ(sumLineOf("合计与总计"), SumLine::Total);
    EXPECT_EQ(sumLineOf("货币资金"), SumLine::None);
}

TEST(StatementFormulaGrammar, ColumnCommentLines)
{
    // side is 1 for assets, 2 for liabilities and 0 where neither line was found.
    struct Case {
        const char *text;
        bool formula, assets, liabilities;
        int opening, closing, title, side;
    };
    // Both line endings occur here. A column that is missing or not written in digits, such as "x"
    // or "二", reads as 0 without spoiling the others on its line.
    const Case cases[] = {
        {"---报表取数---\r\n科目属性：借------\r\n资产类向导：------\r\n期初列:3,期末列:4,标题列:1\r\n取数：------",
         true, true, false, 3, 4, 1, 1},
        {"---报表取数---\r\n负债类向导：------\r\n期初列:7,期末列:8,标题列:5", true, false, true, 7, 8, 5, 2},
        // Both side lines: the liabilities line decides a write-back's side.
        {"---报表取数---\n资产类向导：------\n负债类向导：------", true, true, true, 0, 0, 0, 2},
        // A side line must not be the first line.
        {"资产类向导：------\n---报表取数---", true, false, false, 0, 0, 0, 0},
        {"---报表取数---\n期初列:x,期末列:4,标题列:二", true, false, false, 0, 4, 0, 0},
        {"---调整分录---\n资产类向导：------", false, true, false, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const FormulaComment f = readFormulaComment(QString::fromUtf8(c.text));
        EXPECT_EQ(f.formula, c.formula);
        EXPECT_EQ(f.assets, c.assets);
        EXPECT_EQ(f.liabilities, c.liabilities);
        EXPECT_EQ(f.openingColumn, c.opening);
        EXPECT_EQ(f.closingColumn, c.closing);
        EXPECT_EQ(f.titleColumn, c.title);
        EXPECT_EQ(f.side(), c.side);
    }
    // With no title column given, titleColumn is 0 and the fallback gives 1.
    EXPECT_EQ(readFormulaComment("---报表取数---").titleColumnOr1(), 1);
}

} // namespace
