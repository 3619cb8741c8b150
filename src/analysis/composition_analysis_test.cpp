// The bank-deposit composition on small vouchers written into a project's PZK.
#include "analysis/composition_analysis.h"
#include "analysis/composition_window.h"

#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

// The text fields are UTF-8 literals that write() turns into QString. The amounts are QVariant, so
// a row can hold any value the column takes, a null amount included.
struct PzLine {
    const char *number, *summary, *code, *name;
    QVariant debit, credit;
};

// gtest builds a new fixture object for each test, so the tests don't share the project held in p.
// The cases inside one test do share it.
class CompositionBooks : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    // Must stay below p: members are initialised in the order they are declared, and this
    // reference is taken from p.
    db::Database &db = *p.db;

    // Replaces the whole of PZK, so only the given lines can be found. Every line gets the date
    // 20230310, which lies inside the 2023 range the tests query and outside the 2024 one.
    void write(const std::vector<PzLine> &lines, const char *type = "记")
    {
        db.exec("DELETE FROM PZK");
        for (const PzLine &l : lines)
            db.execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                       {"20230310", l.number, QString::fromUtf8(type), QString::fromUtf8(l.summary), l.code,
                        QString::fromUtf8(l.name), l.debit, l.credit});
    }

    // QXTemp2 row by row: 序号 then every cell, amounts with two decimals.
    QStringList report()
    {
        QStringList out;
        for (const QVariantList &r : db.rows(CompositionAnalysis::reportSelect())) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QString()
                          : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                            : v.toString());
            // Drops empty cells at the end only, so a row that fills fewer columns than the widest
            // one compares as a short string. In a report of two accounts the 合计 row is "3|
            // 合计|100.00|100.00", while the entry row has seven cells.
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            out << cells.join('|');
        }
        return out;
    }

    QStringList composition()
    {
        QStringList out;
        // Sorted by account code, then name, so 应交税金 (2221) comes before 主营业务收入 (6001) in the
        // expected lists.
        for (const QVariantList &r : db.rows("SELECT KMMC, SUM FROM QXTemp1 ORDER BY KMBH, KMMC"))
            out << r[0].toString() + " " + QString::number(r[1].toDouble(), 'f', 2);
        return out;
    }
};

QString n(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The cases run one after another in the same project, so each also checks that AcountCheck and
// WriteTable replace what the case before it left in the tables.
TEST_F(CompositionBooks, PairsVouchersAndReports)
{
    struct Case {
        const char *what;
        BankSide side;
        // In the credit case 0.1 + 0.2 is not the same double as 0.3, yet both are 30 cents and
        // have to pair. The quotes in "1'" and "O'Neil" have to pass through the queries unharmed.
        std::vector<PzLine> lines;
        QStringList composition;
        int toJudge;
        // After the row number come groups of name, amount and share. The expected shares agree
        // with amount / bank total * 100: 20.00 of 100.00 gives 20.00, and the reversal of -100.00
        // gives -100.00.
        QStringList report;
    } cases[] = {
        {"pass 2: equal amounts",
         BankSide::Debit,
         {{"1", "收款", "100201", "银行存款-工行", 100.0, 0.0}, {"1", "销售", "6001", "主营业务收入", 0.0, 100.0}},
         {n("主营业务收入 100.00")},
         0,
         {n("1|主营业务收入|100.00|100.00"), n("2|    小计|100.00|100.00"), n("3|    合计|100.00|100.00"),
          n("4|银行存款借方合计|100.00")}},
        {"pass 5: one summary, two counter lines",
         BankSide::Debit,
         {{"1", "销售", "1002", "银行存款", 100.0, 0.0},
          {"1", "销售", "6001", "主营业务收入", 0.0, 80.0},
          {"1", "销售", "2221", "应交税金", 0.0, 20.0}},
         {n("应交税金 20.00"), n("主营业务收入 80.00")},
         0,
         {n("1|应交税金|20.00|20.00|主营业务收入|80.00|80.00"), n("2|    小计|20.00|20.00|    小计|80.00|80.00"),
          n("3|    合计|100.00|100.00"), n("4|银行存款借方合计|100.00")}},
        {"three summaries: judged by hand, counted in the bank total",
         BankSide::Debit,
         {{"1", "收款", "1002", "银行存款", 100.0, 0.0},
          {"1", "销售", "6001", "主营业务收入", 0.0, 80.0},
          {"1", "税金", "2221", "应交税金", 0.0, 20.0}},
         {},
         1,
         {n("2|    合计|0.00|0.00"), n("3|银行存款借方合计|100.00")}},
        {"pass 3: a reversal on the bank's side goes to the prefixed group",
         BankSide::Debit,
         {{"1", "退款", "1002", "银行存款", 100.0, 0.0}, {"1", "冲费用", "6602", "管理费用", -100.0, 0.0}},
         {n("借方_管理费用 -100.00")},
         0,
         {n("1|借方_管理费用|-100.00|-100.00"), n("2|    小计|-100.00|-100.00"), n("3|    合计|0.00|0.00"),
          n("4|银行存款借方合计|100.00")}},
        {"transfer between own banks: 100 counted once",
         BankSide::Debit,
         {{"1", "转存", "100202", "银行存款-建行", 100.0, 0.0}, {"1", "转存", "100201", "银行存款-工行", 0.0, 100.0}},
         {n("银行存款-工行 100.00")},
         0,
         {n("1|银行存款|100.00|100.00"), n("2|银行存款-工行|100.00|100.00"), n("3|    小计|100.00|100.00"),
          n("4|    合计|100.00|100.00"), n("5|银行存款借方合计|100.00")}},
        {"amounts equal to the cent pair; the credit side",
         BankSide::Credit,
         {{"1'", "O'Neil", "100201", "银行存款-工行", 0.0, 0.1 + 0.2}, {"1'", "费用", "6602", "管理费用", 0.3, 0.0}},
         {n("管理费用 0.30")},
         0,
         {n("1|管理费用|0.30|100.00"), n("2|    小计|0.30|100.00"), n("3|    合计|0.30|100.00"),
          n("4|银行存款贷方合计|0.30")}},
    };
    for (const Case &c : cases) {
        // Puts the case's name into the failure message, as the expectations below are the same
        // lines for all cases.
        SCOPED_TRACE(c.what);
        write(c.lines);
        CompositionAnalysis a(db);
        ASSERT_TRUE(a.AcountCheck("20230101", "20231231", c.side));
        a.WriteTable();
        EXPECT_EQ(composition(), c.composition);
        EXPECT_EQ(a.vouchersToJudge(), c.toJudge);
        // The table must be gone again when nothing is to be judged: the case with three summaries
        // creates it, and the reversal case after it expects none.
        EXPECT_EQ(db.tableExists("QXTemp3"), c.toJudge > 0);
        EXPECT_EQ(report(), c.report);
    }
}

// Calls pairVoucher directly on lines in memory. Marks are not pass numbers: passes 1 and 2 both
// write 1, so pass 3 writes 2, pass 4 writes 3 and pass 5 writes 4.
TEST_F(CompositionBooks, PairingPassesMarkTheirLines)
{
    // Amounts are in cents. Name and code stay empty, so the marks expected here rest on summaries
    // and amounts alone.
    auto line = [](const char *summary, qint64 f1, qint64 f2) {
        return CompositionLine{n(summary), {}, {}, f1, f2};
    };
    // Pass 1 prefers the counter line with the bank line's summary.
    PairingResult r = pairVoucher({line("甲", 100, 0)}, {line("乙", 0, 100), line("甲", 0, 100)});
    // Both counter lines equal the bank line's 100, but only the second shares its summary, so the
    // first stays free.
    EXPECT_EQ(r.counterMarks, QVector<int>({0, 1}));
    // Pass 4 claims every negative counter line of the summary; pass 5 the rest.
    r = pairVoucher({line("甲", 100, 0), line("乙", 50, 0)},
                    {line("甲", -60, 0), line("甲", -40, 0), line("乙", 0, 20), line("乙", 0, 30)});
    // No single counter line equals 100 or 50, so the sums decide: -60 and -40 stand against the
    // 100 of 甲, and 20 and 30 make up the 50 of 乙.
    EXPECT_EQ(r.bankMarks, QVector<int>({3, 4}));
    EXPECT_EQ(r.counterMarks, QVector<int>({3, 3, 4, 4}));
    // complete() looks at the bank marks only; a counter line left free doesn't make a voucher
    // incomplete.
    EXPECT_TRUE(r.complete());
    // Nothing fits: the bank line stays free.
    r = pairVoucher({line("甲", 100, 0)}, {line("乙", 0, 9999)});
    EXPECT_FALSE(r.complete());
}

TEST_F(CompositionBooks, UpdateAddsTickedLinesOnce)
{
    // Voucher 1 has three different summaries and no equal amounts, so it is left to be judged.
    // Voucher 2 pairs by its equal amounts of 50.
    write({{"1", "收款", "100201", "银行存款-工行", 100.0, 0.0},
           {"1", "销售", "6001", "主营业务收入", 0.0, 80.0},
           {"1", "税金", "2221", "应交税金", 0.0, 20.0},
           {"2", "收款", "100201", "银行存款-工行", 50.0, 0.0},
           {"2", "收款", "1122", "应收账款", 0.0, 50.0}});
    CompositionAnalysis a(db);
    ASSERT_TRUE(a.AcountCheck("20230101", "20231231", BankSide::Debit));
    a.WriteTable();
    ASSERT_EQ(a.vouchersToJudge(), 1);
    // Before any tick only voucher 2 counts, though the bank total already includes voucher 1.
    EXPECT_EQ(composition(), QStringList({n("应收账款 50.00")}));
    // Tick every line of the judged voucher, the bank line included (skipped).
    for (const QVariantList &r : db.rows(CompositionAnalysis::judgedRowidsSelect()))
        a.tick(r[0].toLongLong(), true);
    a.update();
    const QStringList once = report();
    EXPECT_EQ(composition(), QStringList({n("应收账款 50.00"), n("应交税金 20.00"), n("主营业务收入 80.00")}));
    // A second update starts again from the automatic composition in QXTemp10. If it built on its
    // own last result, 主营业务收入 would grow from 80 to 160.
    a.update();
    EXPECT_EQ(report(), once);
    EXPECT_EQ(once.last(), n("4|银行存款借方合计|150.00"));
    // 50 + 20 + 80 = 150, the same as the bank total of 100 + 50. Had the ticked bank line been
    // added too, the total would be 250.
    EXPECT_TRUE(once.contains(n("3|    合计|150.00|100.00"))) << once.join('\n').toStdString();
}

TEST_F(CompositionBooks, WindowShowsBothGridsAndTicks)
{
    // Stands in for the message boxes during the test and keeps their texts, which the last check
    // reads.
    testkit::ScriptedDialogsGuard dialogs;
    write({{"1", "收款", "1002", "银行存款", 100.0, 0.0},
           {"1", "销售", "6001", "主营业务收入", 0.0, 80.0},
           {"1", "税金", "2221", "应交税金", 0.0, 20.0}});
    Tquxiangf w(p.db);
    // The window lives on the stack, so Qt must not delete it when it closes.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setDates("20230101", "20231231");
    ASSERT_TRUE(w.query());
    EXPECT_TRUE(w.updateButton()->isEnabled());
    // One row for each line of the judged voucher, its bank line included.
    ASSERT_EQ(w.judgedGrid()->rowCount(), 3);
    // Ticks by grid row, so this also covers the window's step from row to rowid.
    for (int row = 0; row < 3; ++row)
        w.tickLine(row, true);
    w.update();
    EXPECT_EQ(composition(), QStringList({n("应交税金 20.00"), n("主营业务收入 80.00")}));
    // One row with both accounts side by side, then the subtotals, the total and the bank total.
    EXPECT_EQ(w.reportGrid()->rowCount(), 4);

    // Nothing in the range: the message, no table rewritten.
    w.setDates("20240101", "20241231");
    // No line is dated 2024, so the query stops at the message and never reaches WriteTable.
    EXPECT_FALSE(w.query());
    EXPECT_TRUE(dialogs->said(n("未查询到相关记录!")));
}
