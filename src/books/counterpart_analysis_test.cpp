// The counterpart analysis on hand-made vouchers and on the sample books.
#include "books/counterpart_analysis.h"
#include "books/voucher_books_fixture.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// The sheet as "date|number|summary|column=amount …" rows.
QStringList sheet(db::Database &db, const CounterpartAnalysis::Statement &s)
{
    QStringList out;
    auto st = db.prepare(s.sql());
    st.bindAll(s.params);
    while (st.next()) {
        QStringList cells{st.text(0), st.text(1), st.text(3)};
        for (int i = 4; i < st.columnCount(); ++i)
            if (!st.isNull(i))
                cells << st.columnName(i) + "=" + QString::number(st.real(i), 'f', 2);
        out << cells.join('|');
    }
    return out;
}

struct HandBooks {
    ledger::LedgerFixture fx;
    HandBooks()
    {
        fx.setLengths("4,6");
        fx.addAccount("1002", "银行存款");
        fx.addAccount("100201", "工行");
        fx.addAccount("1122", "应收账款");
        fx.addAccount("112201", "甲公司");
        fx.addAccount("2202", "应付账款");
        fx.addAccount("2221", "应交税费");
        fx.addAccount("6001", "主营业务收入");
        fx.addAccount("6602", "其他");
        fx.addAccount("6711", "其他");
        ledger::AccountLevels::copyToProject(fx.db(), fx.templateName());
        // 1000 against 600 and 400: no amount equals the base's
        fx.addLine("20240105", "1", "100201", 1000, 0, "记", "销售");
        fx.addLine("20240105", "1", "6001", 0, 600, "记", "销售");
        fx.addLine("20240105", "1", "2221", 0, 400, "记", "销售");
        // 500 against 500: one row
        fx.addLine("20240110", "2", "2202", 500, 0, "记", "付款");
        fx.addLine("20240110", "2", "1002", 0, 500, "记", "付款");
        // a sub-account's line counts for its first-level account
        fx.addLine("20240112", "3", "100201", 300, 0, "记", "收款");
        fx.addLine("20240112", "3", "112201", 0, 300, "记", "收款");
        // 1122 on the debit side too; two accounts of one name stay apart
        fx.addLine("20240120", "10", "1122", 50, 0, "记", "退款");
        fx.addLine("20240120", "10", "6602", 20, 0, "记", "退款");
        fx.addLine("20240120", "10", "6711", 30, 0, "记", "退款");
        fx.addLine("20240120", "10", "1002", 0, 100, "记", "退款");
        // outside the range
        fx.addLine("20250101", "1", "1002", 7, 0, "记", "下年");
        fx.addLine("20250101", "1", "6001", 0, 7, "记", "下年");
    }
};

} // namespace

TEST(CounterpartAnalysis, LaysVouchersOutAroundTheBasePair)
{
    HandBooks b;
    CounterpartAnalysis a(b.fx.db());
    EXPECT_EQ(a.firstLevel("100201"), std::make_pair(QString("1002"), QStringLiteral("银行存款")));
    const CounterpartAnalysis::Result r = a.run("100201", "20240101", "20241231");
    // 应收账款 on both sides stands next to the base pair on both sides.
    EXPECT_EQ(r.columns, QStringList({"借方_其他6711", "借方_其他", "借方_应付账款", "借方_应收账款", "借方_银行存款",
                                      "贷方_银行存款", "贷方_应收账款", "贷方_应交税费", "贷方_主营业务收入"}));
    EXPECT_EQ(sheet(b.fx.db(), CounterpartAnalysis::whole()),
              QStringList({"20240105|1|销售|贷方_应交税费=400.00",
                           "20240105|1|销售|贷方_主营业务收入=600.00",
                           "20240105|1|销售|借方_银行存款=1000.00",
                           "20240110|2|付款|借方_应付账款=500.00|贷方_银行存款=500.00",
                           "20240112|3|收款|借方_银行存款=300.00|贷方_应收账款=300.00",
                           "20240120|10|退款|借方_应收账款=50.00",
                           "20240120|10|退款|借方_其他=20.00",
                           "20240120|10|退款|借方_其他6711=30.00",
                           "20240120|10|退款|贷方_银行存款=100.00"}))
        << sheet(b.fx.db(), CounterpartAnalysis::whole()).join('\n').toStdString();
    EXPECT_EQ(r.rows, 9);

    using Filter = CounterpartAnalysis::Filter;
    struct Case {
        const char *name;
        Filter filter;
        int rows;
        int columns;  // number columns shown
    } cases[] = {
        {"nothing ticked: the base pair", Filter{}, 9, 2},
        {"a ticked credit counterpart", Filter{{}, {"6001"}}, 1, 3},
        {"ticked on both sides", Filter{{"2202"}, {"6001"}}, 2, 4},
        {"only the debit box", Filter{{}, {}, true, false}, 2, 1},
        {"both boxes off come back on", Filter{{}, {}, false, false}, 9, 2},
        {"debit between 900 and 1100",
         Filter{{}, {}, true, true, CounterpartAnalysis::Range::Debit, 900, 1100}, 1, 2},
        {"credit range and a ticked name",
         Filter{{"2202"}, {}, true, true, CounterpartAnalysis::Range::Credit, 400, 600}, 1, 3},
    };
    for (const Case &c : cases) {
        const auto s = CounterpartAnalysis::filtered(r, c.filter);
        const QStringList rows = sheet(b.fx.db(), s);
        EXPECT_EQ(rows.size(), c.rows) << c.name << "\n" << rows.join('\n').toStdString();
        auto st = b.fx.db().prepare(s.sql());
        st.bindAll(s.params);
        EXPECT_EQ(st.columnCount() - 4, c.columns) << c.name;
    }
    EXPECT_EQ(sheet(b.fx.db(), CounterpartAnalysis::singleVoucher("", " 10 ", "")).size(), 4);
    EXPECT_EQ(sheet(b.fx.db(), CounterpartAnalysis::singleVoucher("20240110", "10", "")).size(), 0);

    try {
        a.run("1002", "20260101", "20261231");
        ADD_FAILURE() << "an empty range gave a sheet";
    } catch (const CounterpartRefused &e) {
        EXPECT_EQ(e.message, QStringLiteral("未查询到相关记录!"));
    }
}

// On the sample books every counterpart column adds up to that account's
// movement in the base's vouchers, computed here from PZK.
TEST(CounterpartAnalysis, SampleColumnsAddUpToTheMovement)
{
    SampleProject p(sd::NoVariant);
    db::Database &db = p.fx.db();
    const QString from = QString::number(p.options.year) + "0101", to = QString::number(p.options.year) + "1231";
    const CounterpartAnalysis::Result r = CounterpartAnalysis(db).run("1002", from, to);
    ASSERT_GT(r.debitList.size() + r.creditList.size(), 2);
    const QString vouchers = "(SELECT DISTINCT PZRQ, PZBH, PZLX FROM PZK WHERE KMBH LIKE '1002%' "
                             "AND PZRQ BETWEEN ?1 AND ?2 AND (JFJE <> 0 OR DFJE <> 0)) v";
    auto movement = [&](const QString &code, const char *side) {
        return db.scalar(QStringLiteral("SELECT coalesce(sum(%1), 0) FROM PZK p JOIN %2 ON p.PZRQ = v.PZRQ AND "
                                        "p.PZBH = v.PZBH AND p.PZLX = v.PZLX WHERE substr(p.KMBH, 1, 4) = ?3")
                             .arg(side, vouchers),
                         {from, to, code})
            .toDouble();
    };
    auto total = [&](const QString &column) {
        return db.scalar("SELECT coalesce(sum(\"" + column + "\"), 0) FROM NewPZK3").toDouble();
    };
    for (const auto &x : r.debitList)
        EXPECT_NEAR(total(x.debitField), movement(x.code, "JFJE"), 0.005) << x.code.toStdString();
    for (const auto &x : r.creditList)
        EXPECT_NEAR(total(x.creditField), movement(x.code, "DFJE"), 0.005) << x.code.toStdString();
    EXPECT_NEAR(total(r.baseDebit), movement("1002", "JFJE"), 0.005);
    EXPECT_NEAR(total(r.baseCredit), movement("1002", "DFJE"), 0.005);
    // every first-level account with movement in those vouchers has its column
    const auto codes = db.rows("SELECT DISTINCT substr(p.KMBH, 1, 4) FROM PZK p JOIN " + vouchers +
                                   " ON p.PZRQ = v.PZRQ AND p.PZBH = v.PZBH AND p.PZLX = v.PZLX "
                                   "WHERE substr(p.KMBH, 1, 4) <> '1002'",
                               {from, to});
    QSet<QString> listed;
    for (const auto &x : r.debitList + r.creditList)
        listed.insert(x.code);
    EXPECT_EQ(listed.size(), codes.size());
}
