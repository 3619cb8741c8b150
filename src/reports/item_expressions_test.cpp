// Statement items: the walk over "#=" texts with terms of known amounts, and
// the items evaluated on converted and ledgered sample books against the
// generator's own balances.
#include "reports/item_expressions.h"

#include "reports/ledgered_sample_fixture.h"
#include "reports/rollup.h"
#include "testkit/adtool_run.h"

#include <QFileInfo>

#include <QMap>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace ad;
using namespace ad::reports;
namespace sd = ad::sampledata;

namespace {

// Terms with fixed amounts; the remark names the term so the order shows.
ItemValue fixedTerm(const QString &term)
{
    static const QMap<QString, double> amounts{{"1001", 100}, {"2", 7}, {"1122", 50}, {"1231", 5}};
    return {amounts.value(term, 0), term + ";"};
}

TEST(ItemExpressionWalk, OperatorsTermsAndKinds)
{
    struct Case {
        const char *text;
        int kind;
        double amount;
        const char *remark;
    };
    const Case cases[] = {
        {"#=1122-1231", 1, 45, "1122;1231;"},
        {"#=1122-1231", 0, 55, "1122;1231;"},  // kind 0 adds every term
        {"#=1001*2", 1, 93, "1001;2;"},        // no products: * subtracts
        {"#=1001/2", 1, 93, "1001;2;"},
        {"#=-1001", 1, -100, "1001;"},
        {"#=1001+", 1, 100, "1001;"},
        {"#=1001+-2", 1, 93, "1001;2;"},  // the last of several operators counts
        {"#=1001-+2", 1, 107, "1001;2;"},
        {"#=", 1, 0, ""},
        {"#=+-", 1, 0, ""},
        {"#=1122-1231", 6, 0, "1122;"},  // direction: the first term only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ItemValue v = evaluateItem(c.kind, QString::fromUtf8(c.text), fixedTerm);
        EXPECT_DOUBLE_EQ(v.amount, c.amount);
        EXPECT_EQ(v.remark, QString::fromUtf8(c.remark));
    }
}

TEST(ItemExpressionWalk, SignposFindsTheFirstOperatorAnywhere)
{
    EXPECT_EQ(SIGNPOS("1001"), 5);
    EXPECT_EQ(SIGNPOS("-1001"), 1);
    EXPECT_EQ(SIGNPOS("1001/2+3"), 5);
    EXPECT_EQ(SIGNPOS(""), 1);
    // A long name term is still split at its operator.
    EXPECT_EQ(SIGNPOS(QString(120, u'x') + "+1"), 121);
}

TEST(ItemExpressionWalk, MonthsBackAreCalendarMonths)
{
    EXPECT_EQ(monthsBack("200303", 1), "200302");
    EXPECT_EQ(monthsBack("20030301", 1), "200302");
    EXPECT_EQ(monthsBack("200301", 1), "200212");
    EXPECT_EQ(monthsBack("200305", 0), "200305");
    EXPECT_EQ(monthsBack("200305", 14), "200203");
    EXPECT_EQ(monthsBack("", 1), "");
}

using Sample = LedgeredSample;

Sample &sample()
{
    return ledgeredSample();
}

// A closing-balance column of a month statement as its formula reads:
// debit less credit closing balance, the account name as remark field.
StatementColumn closingColumn(const QString &selectedMonth, int monthOffset = -1)
{
    StatementColumn c;
    c.stage = MonthStatement;
    c.query = {" select ", "QMJFYE,QMDFYE,KMMC", "from  FLZ", " where  (KMBH #=", " ) ", " and  (YF #=yf", " ) "};
    c.signs = {"+", "-"};
    c.absolutes = {"n", ""};
    c.keyLine = " where  (KMBH #=";
    c.monthLine = " and  (YF #=yf";
    c.monthOffset = monthOffset;
    c.selectedMonth = selectedMonth;
    return c;
}

TEST(ItemExpressionBooks, BookAmountsMatchTheOracle)
{
    Sample &s = sample();
    ASSERT_GE(s.months.size(), 3);
    const QString march = s.months.at(2);
    const StatementColumn column = closingColumn(march);

    const sd::BalanceRow *receivable = s.account(1, "1122");
    const sd::BalanceRow *payable = s.account(1, "2202");
    ASSERT_TRUE(receivable && payable);
    const double expected = s.closing(march, "1122") - s.closing(march, "2202");

    const ItemValue v = zgetkjgtocell(*s.db, column, 1, "#=1122-2202");
    EXPECT_NEAR(v.amount, expected, 0.005);
    EXPECT_EQ(v.remark, ">>" + receivable->kmmc + "\r\n>>" + payable->kmmc + "\r\n");

    EXPECT_NEAR(zgetkjgtocell(*s.db, column, 1, "#=-1122").amount, -s.closing(march, "1122"), 0.005);
    EXPECT_NEAR(zgetkjgtocell(*s.db, column, 1, "#=1122+").amount, s.closing(march, "1122"), 0.005);

    // An absolute flag takes the field's size before its sign.
    StatementColumn absolute = column;
    absolute.query[1] = "QMJFYE-QMDFYE";
    absolute.signs = {"+"};
    absolute.absolutes = {"y"};
    EXPECT_NEAR(zgetkjgtocell(*s.db, absolute, 1, "#=2202").amount, std::fabs(s.closing(march, "2202")), 0.005);
    absolute.signs = {"-"};
    EXPECT_NEAR(zgetkjgtocell(*s.db, absolute, 1, "#=1122").amount, -std::fabs(s.closing(march, "1122")), 0.005);

    // Nothing found: 0 and no remark.
    const ItemValue none = zgetkjgtocell(*s.db, column, 1, "#=9999");
    EXPECT_EQ(none.amount, 0);
    EXPECT_EQ(none.remark, "");
}

TEST(ItemExpressionBooks, NameTermsWithAndWithoutLevel)
{
    Sample &s = sample();
    const QString month = s.months.last();
    const StatementColumn column = closingColumn(month);
    const sd::BalanceRow *top = s.account(1, "1122");
    const sd::BalanceRow *sub = s.account(2);
    ASSERT_TRUE(top && sub);

    EXPECT_EQ(termAccountCode(*s.db, top->kmmc), "1122");
    EXPECT_EQ(termAccountCode(*s.db, sub->kmmc + ".2"), sub->kmbh);
    // A level-2 name looked for at level 1 finds nothing.
    EXPECT_EQ(termAccountCode(*s.db, sub->kmmc), "");
    EXPECT_EQ(termAccountCode(*s.db, top->kmmc + ".9"), "");

    EXPECT_NEAR(zgetkjgtocell(*s.db, column, 1, "#=" + top->kmmc).amount, s.closing(month, "1122"), 0.005);
    EXPECT_NEAR(zgetkjgtocell(*s.db, column, 1, "#=" + sub->kmmc + ".2").amount, s.closing(month, sub->kmbh),
                0.005);

    // Names are values, never SQL or patterns.
    for (const QString &name : {QStringLiteral("应收'账款"), QStringLiteral("%"), QStringLiteral("*"),
                                QStringLiteral("_")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(termAccountCode(*s.db, name), "");
        EXPECT_EQ(zgetkjgtocell(*s.db, column, 1, "#=" + name).amount, 0);
    }
}

TEST(ItemExpressionBooks, MonthOffsets)
{
    Sample &s = sample();
    ASSERT_GE(s.months.size(), 4);
    const QString year = QString::number(s.project.options.year);
    // March: one calendar month back is February, where 30 days back from
    // 1 March would land in January.
    const QString selected = s.months.at(2);
    ASSERT_TRUE(selected.endsWith("03"));
    ASSERT_NE(s.closing(s.months.at(1), "1122"), s.closing(s.months.at(0), "1122"));
    struct Case {
        int offset;
        QString month;  // empty: nothing is read
    };
    const Case cases[] = {
        {-1, selected},
        {0, selected},
        {1, s.months.at(1)},
        {2, s.months.at(0)},
        {999, s.months.first()},
        {1000, s.months.last()},
        {year.toInt(), s.months.last()},
        {(year + "02").toInt(), year + "02"},
        {500, {}},
        {1999, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        const ItemValue v = zgetkjgtocell(*s.db, closingColumn(selected, c.offset), 1, "#=1122");
        if (c.month.isEmpty()) {
            EXPECT_EQ(v.amount, 0);
            EXPECT_EQ(v.remark, "");
        } else {
            EXPECT_NEAR(v.amount, s.closing(c.month, "1122"), 0.005);
        }
    }
    EXPECT_EQ(zdnyfget(*s.db, 999), s.months.first());
    EXPECT_EQ(zdnyfget(*s.db, 1000), s.months.last());
    EXPECT_EQ(zdnyfget(*s.db, 500), "");
}

// A book's computation keeps its column queries prepared: the figures are
// those of a fresh query for every offset, and rows changed between two
// terms are read as they are now.
TEST(ItemExpressionBooks, PreparedQueriesGiveTheFiguresOfFreshOnes)
{
    Sample &s = sample();
    db::Database &db = *s.db;
    const QString selected = s.months.at(2);
    const QString items[] = {"#=1122-2202", "#=-1122", "#=9999", "#=1122+1001"};
    db::Transaction tx(db);  // rolled back: the shared books stay as generated
    fetch::PreparedQueries queries(db);
    for (int offset : {-1, 0, 1, 999, 1000, 500}) {
        SCOPED_TRACE(offset);
        StatementColumn fresh = closingColumn(selected, offset);
        StatementColumn prepared = fresh;
        prepared.queries = &queries;
        for (const QString &item : items) {
            SCOPED_TRACE(item.toStdString());
            const ItemValue a = zgetkjgtocell(db, fresh, 1, item);
            const ItemValue b = zgetkjgtocell(db, prepared, 1, item);
            EXPECT_EQ(a.amount, b.amount);
            EXPECT_EQ(a.remark, b.remark);
        }
    }
    StatementColumn column = closingColumn(selected);
    column.queries = &queries;
    EXPECT_NEAR(zgetkjgtocell(db, column, 1, "#=1122").amount, s.closing(selected, "1122"), 0.005);
    db.execute("UPDATE FLZ SET QMJFYE = QMJFYE + 1000 WHERE KMBH = '1122' AND YF = ?1", {selected});
    EXPECT_NEAR(zgetkjgtocell(db, column, 1, "#=1122").amount, s.closing(selected, "1122") + 1000, 0.005);

    // Queries kept for another database are not used on this one.
    const db::DatabasePtr other = db::Database::openMemory();
    fetch::PreparedQueries elsewhere(*other);
    column.queries = &elsewhere;
    EXPECT_NEAR(zgetkjgtocell(db, column, 1, "#=1122").amount, s.closing(selected, "1122") + 1000, 0.005);
}

TEST(ItemExpressionBooks, EnteredStatementReadsTheLastMonthOfFlzlr)
{
    Sample &s = sample();
    StatementColumn column;
    column.stage = EnteredStatement;
    column.query = {" select ", "qmjfye,qmdfye", "from  flzlr ", " where  (kmbh #=", " ) "};
    column.signs = {"+", "-"};
    column.absolutes = {"n", "n"};
    column.keyLine = " where  (kmbh #=";
    const double expected = s.closing(s.months.last(), "1122") - s.closing(s.months.last(), "2202");
    EXPECT_NEAR(zgetkjgtocell(*s.db, column, 1, "#=1122-2202").amount, expected, 0.005);

    // The direction of the first account only.
    EXPECT_EQ(zgetkjgtocell(*s.db, column, 6, "#=2202-1122").remark, "贷");
    EXPECT_EQ(zgetkjgtocell(*s.db, column, 6, "#=1122").remark, "借");
    EXPECT_EQ(zgetkjgtocell(*s.db, column, 6, "#=9999").remark, "");
    EXPECT_THROW(zgetkjgtocell(*s.db, column, 7, "#=1122"), std::invalid_argument);
}

// Entry lines written as the entry editor leaves them, rolled up; the items
// of the adjustment kinds are checked against sums made from those lines.
TEST(ItemExpressionBooks, AdjustmentKindsReadTheRolledUpTotals)
{
    Sample &s = sample();
    db::Database &db = *s.db;
    const sd::BalanceRow *asset = s.row(s.months.last(), "1601");
    const sd::BalanceRow *contra = s.row(s.months.last(), "1602");
    ASSERT_TRUE(asset && contra);
    // The direction the entered trial balance gives: the closing side.
    auto direction = [](const sd::BalanceRow &b) {
        return b.qmye > 0 ? QStringLiteral("借") : b.qmye < 0 ? QStringLiteral("贷") : b.kmfx;
    };
    ASSERT_EQ(direction(*contra), "贷");

    struct EntryLine {
        const char *table;
        const sd::BalanceRow *account;
        double jf, df;
    };
    const EntryLine lines[] = {
        {"ztzflk2", asset, 100, 0},  {"ztzflk2", asset, 0, 30},     {"ztzflk2cfl", asset, 0, 40},
        {"ztzflk2", contra, 0, 70},  {"ztzflk2cfl", contra, 5, 0},
    };
    db.exec("DELETE FROM ztzflk2");
    db.exec("DELETE FROM ztzflk2cfl");
    db.exec("DELETE FROM ztzflk3");
    db.exec("INSERT INTO ztzflk3 (ztzflhz, ztzflhzwork) VALUES ('否', '是')");
    // jf and df per table and code, and the net for a column side (1 借,
    // 2 贷, -1 the account's own direction)
    QMap<QString, QPair<double, double>> sums;
    for (const EntryLine &l : lines) {
        db.execute(QString("INSERT INTO %1 (kmbh, kmmc, jf, df, YN, dbt) VALUES (?1, ?2, ?3, ?4, '调整', '调')")
                       .arg(l.table),
                   {l.account->kmbh, l.account->kmmc, l.jf, l.df});
        auto &sum = sums[QString(l.table) + l.account->kmbh];
        sum.first += l.jf;
        sum.second += l.df;
    }
    auto net = [&](const char *table, const sd::BalanceRow &b, int side) {
        const auto sum = sums.value(QString(table) + b.kmbh);
        const bool credit = side == 2 || (side == -1 && direction(b) == "贷");
        return credit ? sum.second - sum.first : sum.first - sum.second;
    };
    auto adjustmentNet = [&](const sd::BalanceRow &b, int side) {
        return net("ztzflk2", b, side) + net("ztzflk2cfl", b, side);
    };
    ASSERT_TRUE(zssphbinsertcol(db));
    // A total numbered 9999 is never read.
    db.exec("INSERT INTO ztzfl1 (kmbh, kmmc, kmfx, jf, df, bh) VALUES ('1001', '库存现金', '借', 500, 500, 9999)");
    db.exec("INSERT INTO ztzfl1cfl (kmbh, kmmc, kmfx, jf, df, bh) VALUES ('1001', '库存现金', '借', 500, 500, 9999)");

    const QString item = "#=1601-1602";
    for (int side : {1, 2, -1}) {
        SCOPED_TRACE(side);
        StatementColumn column;
        column.stage = AuditedStatement;
        column.accountSide = side;
        // kind 0 adds every term, each signed by the side
        EXPECT_NEAR(zgetkjgtocell(db, column, 0, item).amount, adjustmentNet(*asset, side) + adjustmentNet(*contra, side),
                    0.005);
        EXPECT_NEAR(zgetkjgtocell(db, column, 0, "#=-1602").amount, adjustmentNet(*contra, side), 0.005);
        for (int kind : {0, 2, 3, 4, 5}) {
            SCOPED_TRACE(kind);
            const ItemValue none = zgetkjgtocell(db, column, kind, "#=1001+9999");
            EXPECT_EQ(none.amount, 0);
            EXPECT_EQ(none.remark, "");
        }
    }
    StatementColumn column;
    column.accountSide = -1;
    struct Single {
        int kind;
        const char *table;
        bool credit;
    };
    for (const Single &k : {Single{2, "ztzflk2", false}, Single{3, "ztzflk2", true}, Single{4, "ztzflk2cfl", false},
                            Single{5, "ztzflk2cfl", true}}) {
        SCOPED_TRACE(k.kind);
        auto part = [&](const sd::BalanceRow &b) {
            const auto sum = sums.value(QString(k.table) + b.kmbh);
            return k.credit ? sum.second : sum.first;
        };
        EXPECT_NEAR(zgetkjgtocell(db, column, k.kind, item).amount, part(*asset) - part(*contra), 0.005);
        // a name term finds the same account
        EXPECT_NEAR(zgetkjgtocell(db, column, k.kind, "#=" + asset->kmmc).amount, part(*asset), 0.005);
        EXPECT_EQ(zgetkjgtocell(db, column, k.kind, "#=1602").remark,
                  "1602>>" + contra->kmmc + ">>方向贷>>" + QString::number(part(*contra), 'f', 2) + "\r\n");
    }
    EXPECT_EQ(zgetkjgtocell(db, column, 0, "#=1602").remark,
              "1602>>" + contra->kmmc + ">>方向贷>>借0.00贷70.00余70.00\r\n重分类\r\n1602>>" + contra->kmmc +
                  ">>方向贷>>借5.00贷0.00余65.00\r\n");

    if (!QFileInfo::exists(testkit::adtoolPath()))
        return;
    // Stale totals with the entries marked changed: adtool rolls up first.
    db.exec("DELETE FROM ztzfl1");
    db.exec("UPDATE ztzflk3 SET ztzflhzwork = '是'");
    const testkit::ToolRun run =
        testkit::runAdtool({"--home", s.project.install.root(), "item", "--project", s.project.key, "--month",
                            s.months.last(), "--stage", "4", "--kind", "0", "--side", "借", item});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(
        "金额\t" + QString::number(adjustmentNet(*asset, 1) + adjustmentNet(*contra, 1), 'f', 2) + "\n"))
        << run.out.toStdString();
}

TEST(ItemExpressionBooks, CodeLengthsOfLevels)
{
    Sample &s = sample();
    EXPECT_EQ(zcallkmcd(*s.db, 1), 4);
    EXPECT_EQ(zcallkmcd(*s.db, 2), 6);
    EXPECT_EQ(zcallkmcd(*s.db, 12), -1);
}

TEST(ItemExpressionBooks, AdtoolPrintsTheItem)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Sample &s = sample();
    const QString month = s.months.at(2);
    const QStringList base = {"--home", s.project.install.root(), "item", "--project", s.project.key, "--month", month};
    const testkit::ToolRun run = testkit::runAdtool(base + QStringList{"#=1122-2202"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const double expected = s.closing(month, "1122") - s.closing(month, "2202");
    EXPECT_TRUE(run.out.startsWith("金额\t" + QString::number(expected, 'f', 2) + "\n")) << run.out.toStdString();

    const testkit::ToolRun back = testkit::runAdtool(base + QStringList{"--offset", "1", "#=1122"});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.startsWith("金额\t" + QString::number(s.closing(s.months.at(1), "1122"), 'f', 2)))
        << back.out.toStdString();

    // Field names are checked, never pasted into the query.
    const testkit::ToolRun bad = testkit::runAdtool(base + QStringList{"--fields", "+QMJFYE);DROP TABLE FLZ;--", "#=1122"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("表中没有字段")) << bad.err.toStdString();
    EXPECT_TRUE(s.db->tableExists("FLZ"));
    EXPECT_EQ(testkit::runAdtool(base + QStringList{"1122"}).code, 2);
}

} // namespace
