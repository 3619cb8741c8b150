// The condition language: rows to WHERE lines, bracket repair, the level and
// month rules and the rows that must give a message instead of SQL.
#include "query/where_builder.h"

#include <gtest/gtest.h>

using namespace ad::query;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A 4-2-2 chart, twelve months.
class TableLookup : public WhereLookup {
public:
    QList<int> levels = {4, 6, 8};
    QStringList months;
    QList<QPair<QString, QString>> accounts = {
        {"1001", QStringLiteral("库存现金")},   {"1002", QStringLiteral("银行存款")},
        {"100201", QStringLiteral("工行")},     {"10020101", QStringLiteral("工行基本户")},
        {"1122", QStringLiteral("应收账款")},   {"112201", QStringLiteral("应收甲厂")},
        {"6001", QStringLiteral("主营业务收入")},
    };
    TableLookup()
    {
        for (int m = 1; m <= 12; ++m)
            months << QString::number(202400 + m);
    }
    int levelLength(int level) override
    {
        if (level == -1)
            return levels.isEmpty() ? -1 : levels.last();
        return level >= 1 && level <= levels.size() ? levels[level - 1] : -1;
    }
    std::optional<QString> month(int n) override { return monthOf(months, n); }
    qint64 countAccounts(bool byName, const QString &prefix, int length) override
    {
        qint64 n = 0;
        for (const auto &[code, name] : accounts)
            n += (byName ? name : code).startsWith(prefix) && code.size() == length;
        return n;
    }
    QString firstCodeByName(const QString &namePrefix) override
    {
        QStringList codes;
        for (const auto &[code, name] : accounts)
            if (name.startsWith(namePrefix))
                codes << code;
        codes.sort();
        return codes.value(0);
    }
    int longestCodeUnder(const QString &codePrefix) override
    {
        int l = 0;
        for (const auto &[code, name] : accounts)
            if (code.startsWith(codePrefix))
                l = qMax(l, int(code.size()));
        return l;
    }
};

// "andor 字段名 物理名 类型 运算 值 kh1 kh2" shorthand.
ConditionRow row(const QString &andor, const QString &field, int type, const QString &op, const QString &value,
                 const QString &kh1 = "0", const QString &kh2 = "0")
{
    static const QMap<QString, QString> physical = {
        {QStringLiteral("科目编号"), "kmbh"}, {QStringLiteral("科目名称"), "kmmc"},
        {QStringLiteral("借方金额"), "jfje"}, {QStringLiteral("标志"), "bz"},
        {QStringLiteral("月份"), "yf"},       {QStringLiteral("摘要"), "zy"}};
    ConditionRow r;
    r.andor = andor;
    r.zdnamec = field;
    r.zdnamee = physical.value(field, field);
    r.zdlx = type;
    r.zdtj = op;
    r.zdtjvalue = value;
    r.kh1 = kh1;
    r.kh2 = kh2;
    return r;
}

QStringList lines(QVector<ConditionRow> rows, int mode = 0)
{
    TableLookup lookup;
    repairBrackets(rows);
    return buildWhereLines(rows, mode, lookup).entries;
}

const QString kCode = QStringLiteral("科目编号");
const QString kName = QStringLiteral("科目名称");
const QString kDebit = QStringLiteral("借方金额");

TEST(WhereBuilder, OperatorsGiveTheirEntries)
{
    struct Case {
        const char *what;
        QVector<ConditionRow> rows;
        QStringList entries;
    } cases[] = {
        {"= on text", {row("and", kCode, 1, "=", "101")}, {" where ", "  kmbh", "  =", "'101'"}},
        {"= on integer", {row("and", "标志", 4, "=", "101")}, {" where ", "  bz", "  =", "101"}},
        {"= on the templates' code type is text", {row("and", kCode, 7, "=", "101")},
         {" where ", "  kmbh", "  =", "'101'"}},
        {"currency is a number", {row("and", kDebit, 5, ">", "1000.5")}, {" where ", "  jfje", "  >", "1000.5"}},
        {"apostrophe doubled", {row("and", "摘要", 1, "<>", "O'Brien")}, {" where ", "  zy", "  <>", "'O''Brien'"}},
        {"长度", {row("and", kCode, 1, "长度", "4")}, {" where ", "  kmbh", "   like  ", "'????'"}},
        {"区间 on an amount", {row("and", kDebit, 2, "区间", "100-200")},
         {" where ", "  jfje", "     between 100 and 200"}},
        {"区间 on text", {row("and", kCode, 1, "区间", "1001-1122")},
         {" where ", "  kmbh", "     between '1001' and '1122'"}},
        {"月份 -1 is the last", {row("and", "月份", 1, "月份", "-1")}, {" where ", "  yf", "   like  ", "'*202412*'"}},
        {"月份 99 clamps to the twelfth", {row("and", "月份", 1, "月份", "99")},
         {" where ", "  yf", "   like  ", "'*202412*'"}},
        {"月份 0 is the first", {row("and", "月份", 1, "月份", "0")}, {" where ", "  yf", "   like  ", "'*202401*'"}},
        {"象 with wildcards kept literal", {row("and", "摘要", 1, "象", "5*?")},
         {" where ", "  zy", " like  ", "'5[*][?]*'"}},
        {"不象 on an amount", {row("and", kDebit, 2, "不象", "1")}, {" where ", "  jfje", " not like  ", "'1*'"}},
        {"含", {row("and", "摘要", 1, "含", "付")}, {" where ", "  zy", " like  ", "'*付*'"}},
        {"不含", {row("and", "摘要", 1, "不含", "付")}, {" where ", "  zy", " not like  ", "'*付*'"}},
        {"空 and 不空", {row("and", "摘要", 1, "空", ""), row("or", kCode, 1, "不空", "")},
         {" where ", "  zy", " is null ", "   or", "  kmbh", " is not null "}},
        {"mode 3 continues the caller's WHERE",
         {row("or", kCode, 1, "象", "1002", "1"), row("and", kDebit, 2, ">", "0", "0", "1")},
         {"   (pzk.kmbh", " like  ", "'1002*'", "   and", "  pzk.jfje", "  >", "0", "   )"}},
        {"mode prefix on later rows", {row("and", kCode, 1, "象", "1"), row("or", kDebit, 2, ">", "0")},
         {" where ", "  kmbh", " like  ", "'1*'", "   or", "  jfje", "  >", "0"}},
        {"markers only tag the field",
         {row("and", "月份", 1, "月份字段", "3"), row("and", kCode, 1, "#=字段", ""),
          row("and", kName, 1, "分组字段", "")},
         {" where ", "  yf月份字段3", "   and", "  kmbh#=字段", "   and", "  kmmc分组字段"}},
    };
    for (const Case &c : cases) {
        const int mode = QString(c.what).startsWith("mode 3") ? 3 : 0;
        EXPECT_EQ(lines(c.rows, mode), c.entries) << c.what;
    }
    // Mode prefixes.
    EXPECT_EQ(lines({row("and", kCode, 1, "=", "1")}, 2), (QStringList{" where ", "  tbl2.kmbh", "  =", "'1'"}));
}

TEST(WhereBuilder, BracketsKeepWhatTheRowsMean)
{
    // Joined with blanks collapsed, so each case reads as the SQL it means.
    auto sql = [](QVector<ConditionRow> rows, QStringList *dropped) {
        TableLookup lookup;
        *dropped = repairBrackets(rows);
        return buildWhereLines(rows, 0, lookup).entries.join(' ').simplified();
    };
    const ConditionRow a = row("and", kCode, 1, "=", "1001"), b = row("and", kDebit, 2, ">", "0"),
                       c = row("or", "dfje", 2, ">", "0"), d = row("and", "bz", 4, "=", "1");
    auto with = [](ConditionRow r, const char *andor, const char *kh1, const char *kh2) {
        r.andor = andor;
        r.kh1 = kh1;
        r.kh2 = kh2;
        return r;
    };
    struct Case {
        const char *what;
        QVector<ConditionRow> rows;
        QString sql;
        QStringList dropped;
    } cases[] = {
        {"the worked example",
         {row("and", kCode, 1, "象", "1002", "1"), row("or", kCode, 1, "象", "1001", "0", "1"),
          row("and", kDebit, 2, ">", "1000")},
         "where (kmbh like '1002*' or kmbh like '1001*' ) and jfje > 1000",
         {}},
        {"a row with both brackets is a group of its own, before a group",
         {with(a, "and", "1", "1"), with(b, "and", "1", "0"), with(c, "or", "0", "1")},
         "where (kmbh = '1001' ) and ( jfje > 0 or dfje > 0 )",
         {}},
        {"a row with both brackets after the rows",
         {b, with(a, "and", "1", "1"), c},
         "where jfje > 0 and ( kmbh = '1001' ) or dfje > 0",
         {}},
        {"a row with both brackets inside a group",
         {with(b, "and", "1", "0"), with(a, "or", "1", "1"), with(c, "and", "0", "1")},
         "where (jfje > 0 or ( kmbh = '1001' ) and dfje > 0 )",
         {}},
        {"nested groups",
         {with(a, "and", "1", "0"), with(b, "or", "1", "0"), with(c, "and", "0", "1"), with(d, "and", "0", "1")},
         "where (kmbh = '1001' or ( jfje > 0 and dfje > 0 ) and bz = 1 )",
         {}},
        {"a closing bracket without an opening one",
         {with(a, "and", "0", "1"), with(b, "and", "0", "1")},
         "where kmbh = '1001' and jfje > 0",
         {QStringLiteral("条件“科目编号 = 1001”的“)”没有对应的“(”，已略去"),
          QStringLiteral("条件“借方金额 > 0”的“)”没有对应的“(”，已略去")}},
        {"a group never closed",
         {b, with(a, "and", "1", "0"), c},
         "where jfje > 0 and kmbh = '1001' or dfje > 0",
         {QStringLiteral("条件“科目编号 = 1001”的“(”没有对应的“)”，已略去")}},
    };
    for (const Case &k : cases) {
        QStringList dropped;
        EXPECT_EQ(sql(k.rows, &dropped), k.sql) << k.what;
        EXPECT_EQ(dropped, k.dropped) << k.what;
    }
}

TEST(WhereBuilder, LevelLengthFollowsTheNamedAccount)
{
    struct Case {
        const char *what;
        QVector<ConditionRow> rows;
        QString pattern;
    } cases[] = {
        {"level 2 plain", {row("and", kCode, 1, "级次", "2")}, "'??????'"},
        {"level 2 where the named account has none: level 1",
         {row("and", kName, 1, "象", QStringLiteral("库存现金")), row("and", kCode, 1, "级次", "2")}, "'????'"},
        {"level 3 where the named account has one",
         {row("and", kName, 1, "象", QStringLiteral("工行")), row("and", kCode, 1, "级次", "3")}, "'????????'"},
        {"level 3 under a code without one: level 2",
         {row("and", kCode, 1, "象", "1122"), row("and", kCode, 1, "级次", "3")}, "'??????'"},
        {"deepest level", {row("and", kCode, 1, "级次", "-1")}, "'????????'"},
        {"-1 under a named account: its longest code",
         {row("and", kName, 1, "象", QStringLiteral("应收")), row("and", kCode, 1, "级次", "-1")}, "'??????'"},
        {"-1 with a name no account has: the longest code of the chart",
         {row("and", kName, 1, "象", QStringLiteral("无此科目")), row("and", kCode, 1, "级次", "-1")}, "'????????'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines(c.rows).value(lines(c.rows).indexOf("   like  ") + 1), c.pattern) << c.what;
}

TEST(WhereBuilder, RowsThatCannotBeWrittenGiveAMessage)
{
    struct Case {
        const char *what;
        ConditionRow row;
        QString says;
    } cases[] = {
        {"injection on an amount", row("and", kDebit, 2, "=", "1 or 1=1"), "数字"},
        {"amount that is not a number", row("and", kDebit, 2, ">", "abc"), "数字"},
        {"区间 bound not a number", row("and", kDebit, 2, "区间", "1-x"), "数字"},
        {"区间 without a dash", row("and", kDebit, 2, "区间", "100"), "下限-上限"},
        {"区间 with an empty bound", row("and", kCode, 1, "区间", "1001-"), "下限-上限"},
        {"区间 negative lower bound", row("and", kDebit, 2, "区间", "-5-5"), "下限-上限"},
        {"长度 not whole", row("and", kCode, 1, "长度", "4.5"), "整数"},
        {"月份 not whole", row("and", "月份", 1, "月份", "三"), "整数"},
        {"级次 not whole", row("and", kCode, 1, "级次", "x"), "整数"},
        {"级次 beyond the chart", row("and", kCode, 1, "级次", "5"), "第5级"},
        {"级次 0", row("and", kCode, 1, "级次", "0"), "级次"},
        {"级次 -2", row("and", kCode, 1, "级次", "-2"), "级次"},
        {"and/or that is SQL", row("and 1=1 or", kCode, 1, "=", "1"), "and"},
        {"unknown operator", row("and", kCode, 1, "= 1 or kmbh =", "1"), "运算符"},
        {"field name that is SQL", [] {
             ConditionRow r = row("and", kCode, 1, "=", "1");
             r.zdnamee = "kmbh or 1";
             return r;
         }(), "字段"},
    };
    for (const Case &c : cases) {
        try {
            lines({c.row});
            ADD_FAILURE() << c.what << ": no message";
        } catch (const ConditionError &e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.what << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.row.zdnamec)) << c.what;
            EXPECT_TRUE(e.message().contains(c.row.zdtj)) << c.what;
        }
    }
    // No months at all.
    TableLookup empty;
    empty.months.clear();
    EXPECT_THROW(buildWhereLines({row("and", "月份", 1, "月份", "1")}, 0, empty), ConditionError);
}

TEST(WhereBuilder, IncompleteRowsAndSamplingRows)
{
    EXPECT_TRUE(isIncomplete(row("and", kCode, 1, "=", "")));
    EXPECT_TRUE(isIncomplete(row("", kCode, 1, "=", "1")));
    EXPECT_TRUE(isIncomplete(row("and", "", 1, "=", "1")));
    EXPECT_FALSE(isIncomplete(row("and", kCode, 1, "空", "")));
    EXPECT_FALSE(isIncomplete(row("and", kCode, 1, "#=字段", "")));

    TableLookup lookup;
    const WhereLines w = buildWhereLines({row("and", kDebit, 2, "PPS", "1000,5"), row("and", kCode, 1, "象", "1")}, 0,
                                         lookup);
    ASSERT_EQ(w.samplingRows.size(), 1);
    EXPECT_EQ(w.samplingRows[0].zdtj, "PPS");
    EXPECT_EQ(w.entries.mid(0, 4), (QStringList{" where ", "  jfje", "  PPS", "'1000,5'"}));
}

} // namespace
