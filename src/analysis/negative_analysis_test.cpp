// The negative-amount analysis on small books written into a project's PZK.
#include "analysis/negative_analysis.h"
#include "analysis/negative_window.h"

#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

struct PzLine {
    const char *date, *number, *type, *summary, *code, *name;
    QVariant debit, credit;
};

class NegativeBooks : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    db::Database &db = *p.db;

    void write(const std::vector<PzLine> &lines)
    {
        db.exec("DELETE FROM PZK");
        for (const PzLine &l : lines)
            db.execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                       {l.date, l.number, l.type, QString::fromUtf8(l.summary), l.code, QString::fromUtf8(l.name),
                        l.debit, l.credit});
    }

    // 科目名称 and the amounts of each listed line, "名称 借 贷".
    QStringList list(const SqlSelect &s)
    {
        QStringList out;
        db::Statement st = db.prepare(s.sql);
        st.bindAll(s.params);
        while (st.next()) {
            QStringList cells{st.text(5)};
            for (int c = 6; c < st.columnCount(); ++c)
                cells << QString::number(st.real(c));
            out << cells.join(' ');
        }
        return out;
    }

    // The standard fixture: two receivables, a payable, a positive line.
    void writeReceivablesAndPayables()
    {
        write({
            {"20230105", "1", "记", "冲销甲", "113101", "应收账款-甲", -100.0, 0.0},
            {"20230106", "2", "记", "冲销乙", "113102", "应收账款-乙", -50.0, 0.0},
            {"20230107", "3", "记", "红字", "212101", "应付账款-丙", 0.0, -30.0},
            {"20230107", "3", "记", "红字", "1001", "库存现金", 30.0, 0.0},
            {"20230109", "4", "记", "正常", "1001", "库存现金", 10.0, 0.0},
        });
    }
};

QString n(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(NegativeBooks, NamesCategoriesAndStatistics)
{
    writeReceivablesAndPayables();
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 3);
    EXPECT_EQ(a.names(), QStringList({n("所有科目"), n("应收账款"), n("应付账款")}));
    EXPECT_EQ(a.categoryCounts(), QVector<int>({1, 1}));
    EXPECT_DOUBLE_EQ(a.debitTotal(), -150);
    EXPECT_DOUBLE_EQ(a.creditTotal(), -30);

    const auto rows = a.Analyse("20230101", "20231231");
    // The same rows as NewFuZhi holds them, in order.
    struct Expect {
        QString name;
        QVariant d, dp, c, cp;
    } expected[] = {
        {n("应收账款"), -150.0, 100.0, {}, {}},
        {subtotalLabel(), -150.0, 100.0, 0.0, 0.0},
        {n("应付账款"), {}, {}, -30.0, 100.0},
        {subtotalLabel(), 0.0, 0.0, -30.0, 100.0},
        {totalLabel(), -150.0, 100.0, -30.0, 100.0},
    };
    const auto table = db.rows(NegativeAnalysis::statisticsSelect().sql);
    ASSERT_EQ(table.size(), std::size(expected));
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Expect &e = expected[i];
        EXPECT_EQ(table[i][0].toString(), e.name);
        const QVariant got[] = {table[i][1], table[i][2], table[i][3], table[i][4]};
        const QVariant want[] = {e.d, e.dp, e.c, e.cp};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(got[c].isNull(), want[c].isNull()) << c;
            if (!want[c].isNull())
                EXPECT_NEAR(got[c].toDouble(), want[c].toDouble(), 1e-9) << c;
        }
    }
}

TEST_F(NegativeBooks, ZeroTotalsLeavePercentagesEmptyAndAZeroNameKeepsItsRow)
{
    write({
        {"20230105", "1", "记", "a", "1122", "应收账款", -80.0, 0.0},
        {"20230106", "2", "记", "b", "2202", "应付账款", 0.0, -20.0},
    });
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 2);
    // The statistics run over the dates in the edits, where 应付账款 has nothing.
    a.Analyse("20230101", "20230105");
    const auto t = db.rows(NegativeAnalysis::statisticsSelect().sql);
    ASSERT_EQ(t.size(), 5);
    // D = 0 and C = 0: the credit columns with 0 and a percentage of 0.
    EXPECT_EQ(t[2][0].toString(), n("应付账款"));
    EXPECT_TRUE(t[2][1].isNull());
    EXPECT_DOUBLE_EQ(t[2][3].toDouble(), 0);
    EXPECT_FALSE(t[2][4].isNull());
    EXPECT_DOUBLE_EQ(t[2][4].toDouble(), 0);

    // No negative credit at all: every credit percentage is empty.
    write({{"20230105", "1", "记", "a", "1122", "应收账款", -80.0, 0.0}});
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 1);
    a.Analyse("20230101", "20231231");
    for (const QVariantList &r : db.rows(NegativeAnalysis::statisticsSelect().sql)) {
        SCOPED_TRACE(r[0].toString().toStdString());
        EXPECT_TRUE(r[4].isNull());
        EXPECT_DOUBLE_EQ(r[2].toDouble(), 100);
    }
}

TEST_F(NegativeBooks, FilterPanelInterplay)
{
    write({
        {"20230105", "1", "记", "a", "1122", "应收账款-甲", -800.0, 0.0},
        {"20230106", "2", "记", "b", "1122", "应收账款-乙", -20.0, 0.0},
        {"20230107", "3", "记", "c", "2202", "应付账款", 5.0, -30.0},
        {"20230108", "4", "记", "d", "1122", "应收账款2", -7.0, 0.0},
        {"20230109", "5", "记", "e", "6001", "主营业务收入", 0.0, 50.0},
    });
    const QString from = "20230101", to = "20231231";

    // A lower bound of 500 is replaced: the choice is cleared and every
    // negative line of both sides is listed; choosing again applies -1e9..0.
    NegativeFilter f;
    f.setBounds("500", "0");
    f.chooseRange(NegativeFilter::Range::Debit);
    SqlSelect s = NegativeAnalysis::AllConditions(f, from, to);
    EXPECT_EQ(f.range, NegativeFilter::Range::None);
    EXPECT_EQ(f.lower, "-1000000000");
    EXPECT_EQ(list(s).size(), 4);
    f.chooseRange(NegativeFilter::Range::Debit);
    s = NegativeAnalysis::AllConditions(f, from, to);
    EXPECT_EQ(f.range, NegativeFilter::Range::Debit);
    EXPECT_EQ(list(s).size(), 4);

    // A debit range with credits shown: the negative credit is listed
    // whatever its debit; without credits it is not. A zero debit is not in
    // the range -100..0.
    f.setBounds("-100", "0");
    f.chooseRange(NegativeFilter::Range::Debit);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)),
              QStringList({n("应收账款-乙 -20 0"), n("应收账款2 -7 0"), n("应付账款 5 -30")}));
    f.setShowCredit(false);
    EXPECT_EQ(f.range, NegativeFilter::Range::Debit);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)), QStringList({n("应收账款-乙 -20"), n("应收账款2 -7")}));

    // Unticking the last ticked side ticks both again; showing only credits
    // clears the debit range.
    f.setShowDebit(false);
    EXPECT_TRUE(f.showDebit && f.showCredit);
    f.setShowDebit(false);
    EXPECT_EQ(f.range, NegativeFilter::Range::None);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)), QStringList({n("应付账款 -30")}));
    // Choosing the debit range shows debits again.
    f.chooseRange(NegativeFilter::Range::Debit);
    EXPECT_TRUE(f.showDebit);

    // The account filter takes the first-level name exactly: 应收账款2 is
    // another account; the order follows the date when asked.
    NegativeFilter g;
    g.account = n("应收账款");
    g.byCode = false;
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(g, from, to)),
              QStringList({n("应收账款-甲 -800 0"), n("应收账款-乙 -20 0")}));
}

TEST_F(NegativeBooks, QuotesInNamesAndVouchersAreTakenLiterally)
{
    write({
        {"20230105", "1'", "记", "a", "1122", "O'Neil-甲", -8.0, 0.0},
        {"20230105", "1'", "记", "a", "6001", "收入", 0.0, -8.0},
        {"20230106", "1'", "转", "b", "1001", "库存现金", 3.0, 0.0},
        {"20230107", "2", "记", "c", "1122", "O'Neil", -1.0, 0.0},
    });
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 3);
    EXPECT_TRUE(a.names().contains("O'Neil"));
    NegativeFilter f;
    f.account = "O'Neil";
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, "20230101", "20231231")).size(), 2);

    // The same voucher, every line whatever its amount, by number, date and type.
    struct Case {
        VoucherKey key;
        int lines;
    } cases[] = {
        {{"20230105", "1'", n("记")}, 2},
        {{"20230105", "1'", ""}, 2},
        {{"", "1'", n("转")}, 1},
        {{"", "1'", ""}, 3},
        {{"20230105", "9", ""}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list(NegativeAnalysis::sameVoucher(c.key)).size(), c.lines) << c.key.date.toStdString();
}

TEST_F(NegativeBooks, WindowListsFiltersAndOpensTheStatistics)
{
    writeReceivablesAndPayables();
    testkit::ScriptedDialogsGuard dialogs;
    auto *w = new Twfuzhif(p.db);
    w->setDates("20230101", "20231231");
    w->MainQuery();
    ASSERT_TRUE(w->grid()->isVisible() || !w->grid()->isHidden());
    EXPECT_FALSE(w->filterPanel()->isHidden());
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_EQ(w->accountBox()->count(), 3);
    // Footer sums in the currency format.
    EXPECT_EQ(w->grid()->footerText(6), QStringLiteral("¥-150.00"));

    w->chooseAccount(n("应付账款"));
    EXPECT_EQ(w->grid()->rowCount(), 1);
    w->setShowDebit(false);
    EXPECT_EQ(w->grid()->columnNames().last(), n("贷方金额"));
    w->setShowCredit(false);  // the last side: both come back
    EXPECT_TRUE(w->filter().showDebit && w->filter().showCredit);

    w->setVoucher({"20230107", "3", n("记")});
    w->showSameVoucher();
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_FALSE(w->filter().byCode);

    QWidget *stats = w->Analyse();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->windowTitle(), n("统计结果"));
    EXPECT_EQ(static_cast<TWanalyseF *>(stats)->grid()->rowCount(), 5);
    delete stats;

    // A range with no line: the message, the list empty.
    w->setDates("20240101", "20241231");
    w->MainQuery();
    EXPECT_TRUE(dialogs->said(n("未查询到相关记录!")));
    EXPECT_TRUE(w->filterPanel()->isHidden());
    delete w;
}
