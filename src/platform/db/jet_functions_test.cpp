/*
 * Exercises the Jet scalar functions through SQL on an in-memory database and the Jet pattern
 * matcher by direct calls. A table of statements feeds one parameterised test, which compares each
 * result as plain text. The remaining tests cover arguments that must raise DbError, the pattern
 * rules, and SQLite's own LIKE, which has to keep working beside the Jet form.
 */
#include "platform/db/database.h"
#include "platform/db/jet_functions.h"
#include "platform/db/value_text.h"

#include <gtest/gtest.h>

using namespace ad::db;

namespace {

struct Call {
    const char *sql;       // SQLite form: the functions are there on every connection
    const char *expected;  // plain text of the result
};

class JetFunctions : public ::testing::TestWithParam<Call> {};

TEST_P(JetFunctions, AnswerAsTheOriginalRuntime)
{
    auto db = Database::openMemory();
    const Call &c = GetParam();
    // The comparison is made on text, so the SQL type of a result is not checked.
    EXPECT_EQ(plainText(db->scalar(QString::fromUtf8(c.sql))).toStdString(), std::string(c.expected)) << c.sql;
}

// 0.125, 1.375 and 1234567.125 are exact in binary, so these cases are true ties. They show two
// rounding rules: jet_round(0.125, 2) goes to the even digit, 0.12, while jet_format turns
// 1234567.125 into 1,234,567.13.
const Call kCalls[] = {
    // banker's rounding
    {"SELECT cint(0.5)", "0"},
    {"SELECT cint(1.5)", "2"},
    {"SELECT cint(2.5)", "2"},
    {"SELECT cint(-2.5)", "-2"},
    {"SELECT cint('3.5')", "4"},
    {"SELECT clng(2147483646.5)", "2147483646"},
    {"SELECT jet_round(2.5)", "2"},
    {"SELECT jet_round(0.125, 2)", "0.12"},
    {"SELECT jet_round(-1.375, 2)", "-1.38"},
    // text conversions
    {"SELECT cstr(0.1 + 0.2)", "0.3"},
    {"SELECT cstr(2.0)", "2"},
    {"SELECT cstr(1e20)", "1E+20"},
    {"SELECT cstr(-12)", "-12"},
    {"SELECT cdbl(' 1,234.5 ')", "1234.5"},
    {"SELECT val('  1615 198th Street N.E.')", "1615198"},
    {"SELECT val('&HFF')", "255"},
    {"SELECT val('-1.5e2abc')", "-150"},
    {"SELECT val('abc')", "0"},
    // characters, not bytes
    {"SELECT \"left\"('应收账款', 2)", "应收"},
    {"SELECT jet_right('应收账款', 3)", "收账款"},
    {"SELECT jet_right('ab', 5)", "ab"},
    {"SELECT mid('应收账款', 5)", ""},
    {"SELECT len('应收账款')", "4"},
    {"SELECT len(NULL)", ""},
    {"SELECT jet_instr('应收账款', '账')", "3"},
    {"SELECT jet_instr(2, 'aXbX', 'x')", "2"},
    {"SELECT ucase('abc') || lcase('DEF')", "ABCdef"},
    // nulls
    {"SELECT nz(NULL, 0)", "0"},
    {"SELECT nz(NULL)", ""},
    {"SELECT nz(5, 0)", "5"},
    {"SELECT jet_isnull(NULL)", "-1"},
    {"SELECT jet_isnull('')", "0"},
    {"SELECT jet_cat(NULL, 'a')", "a"},
    {"SELECT jet_cat(NULL, NULL)", ""},
    {"SELECT jet_add('a', NULL)", ""},
    {"SELECT int(-2.5)", "-3"},
    {"SELECT fix(-2.5)", "-2"},
    // formats
    {"SELECT jet_format(1234567.125, '#,##0.00')", "1,234,567.13"},
    {"SELECT jet_format(-0.5, '0.00')", "-0.50"},
    {"SELECT jet_format(0.256, '0.0%')", "25.6%"},
    {"SELECT jet_format(1234.5, 'Standard')", "1,234.50"},
    {"SELECT jet_format(3, '000')", "003"},
    {"SELECT jet_format('20030105', 'yyyy-mm-dd')", "2003-01-05"},
    {"SELECT jet_format('2003-01-05', 'yyyy年m月d日')", "2003年1月5日"},
    {"SELECT jet_format('2003-01-05', 'yyyymmdd')", "20030105"},
};

INSTANTIATE_TEST_SUITE_P(Calls, JetFunctions, ::testing::ValuesIn(kCalls));

TEST(JetFunctionErrors, BadArgumentsFailTheStatement)
{
    auto db = Database::openMemory();
    // 40000 is above the 16-bit limit of 32767, and mid counts characters from 1, so position 0 is
    // refused.
    for (const char *sql : {"SELECT cdbl('abc')", "SELECT cint(40000)", "SELECT mid('abc', 0)", "SELECT cdbl('')",
                            "SELECT jet_add('a', 1)"}) {
        EXPECT_THROW(db->scalar(sql), DbError) << sql;
    }
}

TEST(JetLike, PatternRules)
{
    // The characters % and _ have no special meaning in Jet patterns: A% matches the text A% but
    // not AB. An unclosed [ stands for itself.
    struct P {
        const char *pattern, *text;
        bool match;
    } cases[] = {
        {"1001*", "100101", true}, {"????", "1001", true},   {"????", "100", false},  {"#*", "9a", true},
        {"#*", "a9", false},       {"[a-c]?", "Bz", true},   {"[!a-c]?", "bz", false}, {"*应收*", "其他应收款", true},
        {"应?款", "应收款", true},  {"A%", "A%", true},       {"A%", "AB", false},     {"a_b", "aXb", false},
        {"*", "", true},           {"[", "[", true},         {"*款", "应收账款", true}, {"*a*b", "xxaxxb", true},
    };
    for (const P &p : cases)
        EXPECT_EQ(jet::likeMatch(QString::fromUtf8(p.pattern), QString::fromUtf8(p.text)), p.match)
            << p.pattern << " / " << p.text;
}

TEST(JetLike, OrdinaryLikeWithEscapeStillWorks)
{
    auto db = Database::openMemory();
    // Here !% is a literal percent sign and the last % is a wildcard, so a%b matches and axb does
    // not.
    EXPECT_EQ(db->scalar("SELECT 'a%b' LIKE 'a!%%' ESCAPE '!'").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT 'axb' LIKE 'a!%%' ESCAPE '!'").toInt(), 0);
    EXPECT_EQ(db->scalar("SELECT 'ABC' LIKE 'a%'").toInt(), 1);
}

} // namespace
