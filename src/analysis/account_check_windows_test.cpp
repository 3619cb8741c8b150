// The windows of the account analyses as the auditor drives them: inputs,
// messages, titles and hidden columns of the result grids.
#include "analysis/bank_transfer_window.h"
#include "analysis/direction_window.h"
#include "analysis/movement_window.h"
#include "analysis/ratio_window.h"

#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

// Each test gets its own project and dialog guard, since gtest builds a new fixture per test. The
// tests fill the chart (KMK), voucher lines (PZK) and ledger (FLZ) by plain SQL, drive a window on
// p.db, and read the messages it raised through dialogs.
class AccountCheckWindows : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;

    // The direction is the account's normal side in the chart: debit (借) unless the test passes 贷.
    void account(const QString &code, const QString &name, const char *direction = "借")
    {
        p.db->execute("INSERT INTO KMK (KMBH, KMMC, KMFX) VALUES (?1, ?2, ?3)", {code, name, direction});
    }
    // Date and type are the same for all lines written here, so the number alone separates
    // vouchers: two calls with the same number make one voucher.
    void line(const char *number, const QString &code, double debit, double credit)
    {
        p.db->execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, JFJE, DFJE) VALUES ('20230301', ?1, '银', "
                      "'转存', ?2, ?3, ?4)",
                      {number, code, debit, credit});
    }
};

TEST_F(AccountCheckWindows, BankTransferShowsTheAccountOverItsSidesAndHidesEmptyColumns)
{
    account("1002", "银行存款");
    account("100201", "银行存款-工商银行");
    account("100202", "银行存款-建设银行");
    // Voucher 5 pairs a debit of 5000 with the other bank's credit of 5000.
    line("5", "100201", 5000, 0);
    line("5", "100202", 0, 5000);
    // Voucher 6 pairs within one side: a credit of 1200 against a credit of -1200. Both amounts
    // land in 贷方 columns, which is why the other bank's 借方 stays empty in both rows.
    line("6", "100201", 0, 1200);
    line("6", "100202", 0, -1200);
    auto *w = new TWyhckf(p.db, app::AuditPeriod::fromXmnd("20230101-20231231"));
    w->show();
    EXPECT_EQ(w->Edit2()->text(), "20230101");
    EXPECT_EQ(w->Edit3()->text(), "20231231");
    // The chart holds three accounts, but 1002 itself is not offered as a base, just its two
    // sub-accounts.
    ASSERT_EQ(w->ComboBox1()->count(), 2);
    EXPECT_EQ(w->ComboBox1()->currentText(), QStringLiteral("银行存款-工商银行"));
    w->Chaxun();
    ResultGrid *g = w->DBGridEh1();
    ASSERT_TRUE(g->isVisible());
    ASSERT_EQ(g->rowCount(), 2);
    // Four columns describe the voucher; from column 4 on each bank takes two, debit then credit,
    // with the base first. So 4 and 5 belong to the base, 6 and 7 to the counterpart.
    EXPECT_EQ(g->columnCaption(4), QStringLiteral("银行存款-工商银行|借方"));
    EXPECT_EQ(g->columnCaption(7), QStringLiteral("银行存款-建设银行|贷方"));
    EXPECT_TRUE(g->twoLevelTitles());
    // The other bank's 借方 is filled by no row: hidden; its 贷方 shows.
    EXPECT_TRUE(g->view()->isColumnHidden(6));
    EXPECT_FALSE(g->view()->isColumnHidden(7));
    // The four voucher columns and the base's two stay in place while the counterparts scroll.
    EXPECT_EQ(g->frozenColumns(), 6);
    // The footer sums with signs: 5000 + (-1200) = 3800.
    EXPECT_EQ(g->footerText(7), QStringLiteral("¥3,800.00"));
    EXPECT_EQ(g->columnBackground(4), QColor(155, 155, 255));

    // The other bank as base: its own columns, the first bank as counterpart.
    w->ComboBox1()->setCurrentIndex(1);
    w->Chaxun();
    EXPECT_EQ(g->columnCaption(4), QStringLiteral("银行存款-建设银行|借方"));
    EXPECT_EQ(g->columnCaption(6), QStringLiteral("银行存款-工商银行|借方"));

    // Closing drops the scratch tables and keeps the result.
    w->close();
    EXPECT_FALSE(p.db->tableExists("WYhckTemp0"));
    EXPECT_FALSE(p.db->tableExists("WYhckTemp01"));
    EXPECT_TRUE(p.db->tableExists("WYhckTemp1"));

    // Nothing in the range.
    auto *empty = new TWyhckf(p.db, app::AuditPeriod::fromXmnd("20240101-20241231"));
    empty->show();
    empty->Chaxun();
    EXPECT_TRUE(dialogs->said(QStringLiteral("未查询到相关记录!")));
    EXPECT_FALSE(empty->DBGridEh1()->isVisible());
    empty->close();
}

TEST_F(AccountCheckWindows, DirectionSaysWhenAPageIsEmpty)
{
    account("2202", "应付账款", "贷");
    // The chart says credit, the ledger closes March with a debit of 30, so the closing lies
    // against the chart. Both opening sides are 0, which leaves the opening page without rows.
    p.db->execute("INSERT INTO FLZ (YF, KMBH, KMMC, KMFX, NCJFYE, NCDFYE, QMJFYE, QMDFYE) "
                  "VALUES ('202303', '2202', '应付账款', '借', 0, 0, 30, 0)");
    auto *w = new TWkmyef(p.db);
    w->show();  // runs at once; 年初余额 has nothing
    EXPECT_EQ(dialogs->last(), QStringLiteral("未查询到相关记录!"));
    EXPECT_FALSE(w->DBGridEh2()->isVisible());
    // The empty opening page must not keep the closing page from being filled by the same run.
    w->PageControl1()->setCurrentIndex(1);
    ASSERT_TRUE(w->DBGridEh3()->isVisible());
    EXPECT_EQ(w->DBGridEh3()->rowCount(), 1);
    EXPECT_EQ(w->DBGridEh3()->columnCaption(3), QStringLiteral("年末借方余额"));
    w->close();
}

TEST_F(AccountCheckWindows, MovementRunsTheFirstLevelOfTheChosenAccount)
{
    // The code lengths of the two levels used here: 1002 has four digits, 100201 six.
    p.db->exec("DELETE FROM kmcd; INSERT INTO kmcd (bh, kmcd) VALUES (0, 4), (1, 6)");
    account("1002", "银行存款");
    account("100201", "银行存款-工商银行");
    p.db->execute("INSERT INTO FLZ (YF, KMBH, KMMC, NCJFYE, QMJFYE) VALUES ('202312', '1002', '银行存款', 200, 260), "
                  "('202312', '100201', '银行存款-工商银行', 200, 260)");
    auto *w = new TWkmbdf(p.db, {});
    w->show();
    // No base is chosen yet, so the button must ask for one instead of running.
    w->Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择基准科目!"));
    // Choosing runs the analysis by itself: the grid shows without another click. The sub-account
    // 100201 is replaced by its first-level account 1002, hence two rows, the base and its
    // sub-account.
    w->chooseBase("100201");
    EXPECT_EQ(w->baseCode(), "1002");
    EXPECT_EQ(w->Edit1()->text(), QStringLiteral("银行存款"));
    ASSERT_TRUE(w->DBGridEh1()->isVisible());
    EXPECT_EQ(w->DBGridEh1()->rowCount(), 2);
    EXPECT_EQ(w->DBGridEh1()->columnCaption(10), QStringLiteral("期末较期初差额"));
    // A typed name is looked up; an unknown one says so.
    w->Edit1()->setText(QStringLiteral("应付账款"));
    w->Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("科目库中没有名为“应付账款”的科目"));
    w->close();
}

TEST_F(AccountCheckWindows, RatioAsksForBothAccountsAndDefaultsToThePeriodsYear)
{
    account("1122", "应收账款");
    account("6001", "主营业务收入", "贷");
    p.db->exec("INSERT INTO flzyf (yf) VALUES ('202301')");  // the books hold 2023
    // The period touches 2022 and 2023; the year offered is 2023, where the period ends and the
    // one the books hold.
    auto *w = new TWFzfmf(p.db, app::AuditPeriod::fromXmnd("20220701-20230630"), {});
    w->show();
    EXPECT_EQ(w->Edit3()->text(), "2023");
    // Picking a side also starts a run, which must stop here because neither account is chosen.
    w->RadioButton(2)->click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择相关科目!"));
    w->chooseNumerator("1122");
    w->chooseDenominator("6001");
    EXPECT_EQ(w->Edit1()->text(), QStringLiteral("应收账款"));
    w->RadioButton(4)->click();  // runs with 贷方 on both sides
    ASSERT_TRUE(w->DBGridEh1()->isVisible());
    EXPECT_EQ(w->DBGridEh1()->value(0, 0).toString(), QStringLiteral("贷方"));
    // Side and name stay in place; the months scroll.
    EXPECT_EQ(w->DBGridEh1()->frozenColumns(), 2);
    // One row for the numerator, three computed rows (ratio, mean, difference) and one for the
    // denominator; neither account has sub-accounts that would add rows.
    EXPECT_EQ(w->DBGridEh1()->rowCount(), 5);
    // The row header numbers the rows the grid has, no more.
    EXPECT_EQ(w->DBGridEh1()->view()->verticalHeader()->count(), 5);
    // The typed name is part of 主营业务收入, but a name has to match in full.
    w->Edit2()->setText(QStringLiteral("营业收入"));
    w->Chaxun();
    EXPECT_EQ(dialogs->last(), QStringLiteral("科目库中没有名为“营业收入”的科目"));
    w->close();
}

} // namespace
