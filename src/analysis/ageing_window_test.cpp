/*
 * Drives the ageing window and its dialogs through their widgets and compares what they show with
 * figures worked out by hand. A test writes lines to WLK, opens a window for a period and clicks a
 * grouping, which runs the ageing at once; it then reads the grid, its footers, the messages or
 * the settings tables. Modal dialogs pass through a replaceable runner, so a test supplies a
 * callback before it triggers one. Windows of one test share the project database, and several
 * checks depend on that.
 */
#include "analysis/ageing_window.h"

#include "analysis/ageing_view.h"
#include "ledger/current_account_ledger.h"
#include "platform/db/query_model.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ad;
using namespace ad::analysis;

namespace {

class AgeingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ensureTable(*p.db, ledger::currentAccountLines());
        // The runner looks at answer when a dialog opens, not now, so a test may set or replace it
        // after creating its window. With no answer set the dialog is never executed, which keeps
        // a test from blocking in a modal loop.
        Tzwlzf1::dialogRunner() = [this](QDialog &d) {
            if (answer)
                answer(d);
        };
    }
    // The runner outlives the fixture while its lambda holds this, so it must be replaced before
    // the fixture is destroyed.
    void TearDown() override { Tzwlzf1::dialogRunner() = [](QDialog &d) { d.exec(); }; }
    // The codes serve as names too: ?1 and ?2 are each bound to two columns. ZY stays empty, so
    // such a line is an ordinary movement and not a 项目余额数 row.
    void line(const char *dwbh, const char *kmbh, const char *rq, double jf, double df)
    {
        p.db->execute("INSERT INTO WLK (DWBH, DWMC, KMBH, KMMC, RQ, JF, DF, ZY) VALUES (?1, ?1, ?2, ?2, ?3, ?4, ?5, '')",
                      {dwbh, kmbh, rq, jf, df});
    }
    std::unique_ptr<Tzwlzf1> window(const QString &start, const QString &end)
    {
        auto w = std::make_unique<Tzwlzf1>(p.db);
        // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed
        // twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Shown before the months are set, so that the test's period replaces whatever the window
        // fills in on opening.
        w->show();
        w->startEdit()->setText(start);
        w->endEdit()->setText(end);
        return w;
    }
    int column(Tzwlzf1 &w, const char *field) { return w.DBGridEh1()->columnIndex(field); }
    QStringList units(Tzwlzf1 &w)
    {
        QStringList u;
        for (int r = 0; r < w.DBGridEh1()->rowCount(); ++r)
            u << w.DBGridEh1()->value(r, column(w, "dwbh")).toString();
        return u;
    }
    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;
    std::function<void(QDialog &)> answer;
};

} // namespace

TEST_F(AgeingWindow, FootersCarryTheAgeSharesAndNonZeroHidesCents)
{
    // With the end at 202312, A's 300 falls in the newest age window, y3, and B's 700 in the one
    // for 2021, y7. Of the total of 1000 they are 30% and 70%. Only B's line lies before the start
    // month, hence 700 in y1.
    line("A", "1122", "20231205", 300, 0);
    line("B", "1122", "20210105", 700, 0);
    auto w = window("202301", "202312");
    w->groupings()->button(1)->click();  // 单位代码 runs at once
    ResultGrid *g = w->DBGridEh1();
    ASSERT_EQ(units(*w), (QStringList{"A", "B"}));
    EXPECT_DOUBLE_EQ(w->ageTotal(), 1000);
    EXPECT_EQ(g->footerText(column(*w, "y3")), "300.00=30.00%");
    EXPECT_EQ(g->footerText(column(*w, "y7")), "700.00=70.00%");
    EXPECT_EQ(g->footerText(column(*w, "y1")), "700.00");
    EXPECT_EQ(g->footerText(column(*w, "y4")), "0.00");
    EXPECT_EQ(g->cellText(0, column(*w, "y4")), "");  // zeros show empty
    // The unit grouping hides the account's code and name.
    EXPECT_TRUE(g->view()->isColumnHidden(column(*w, "kmbh")));
    EXPECT_TRUE(g->view()->isColumnHidden(column(*w, "kmmc")));
    EXPECT_FALSE(g->view()->isColumnHidden(column(*w, "dwmc")));
    EXPECT_EQ(g->model()->headerData(column(*w, "dwbh"), Qt::Horizontal).toString(), "单位代码");

    // C ends at -0.02 and D at 0.01. The filter goes by magnitude and not by sign: it drops D's
    // single cent and keeps C's credit of two.
    line("C", "1122", "20231205", 0, 0.02);
    line("D", "1122", "20231205", 0.01, 0);
    w->run();
    EXPECT_EQ(units(*w), (QStringList{"A", "B", "C", "D"}));
    w->nonZero()->click();
    EXPECT_EQ(units(*w), (QStringList{"A", "B", "C"}));
    EXPECT_DOUBLE_EQ(g->value(2, column(*w, "y2")).toDouble(), -0.02);

    // A run that cannot be made says why.
    w->endEdit()->setText("2023xx");
    w->run();
    EXPECT_TRUE(dialogs->said(QStringLiteral("终止年月“2023xx”不是年月（yyyymm）")));
    w->endEdit()->setText("202312");
    w->startEdit()->clear();
    w->run();
    EXPECT_TRUE(dialogs->said(QStringLiteral("请设置起止时间")));
    EXPECT_EQ(g->value(0, column(*w, "y1")).toDouble(), 0);
}

TEST_F(AgeingWindow, DetailNeedsTheGroupingsKeyColumns)
{
    line("A", "1122", "20231205", 300, 0);
    line("A", "2202", "20231205", 0, 5);
    // This row belongs to unit A and account 1122 but is marked 项目余额数. The detail must leave it
    // out: unit A has three rows in WLK, yet the first case expects 2.
    p.db->exec("INSERT INTO WLK (KMBH, DWMC, ZY, RQ, JF, DF, DWBH) VALUES ('1122', 'A', '项目余额数', '20990101', 0, 0, 'A')");
    auto w = window("202301", "202312");
    // A case with a message expects the detail to be refused, so its lines value is not used.
    // Grouping 4 has two key columns, and its message names both although only one is hidden.
    struct Case {
        int grouping;
        const char *hidden;  // ZWLK5 column not shown
        const char *message;
        int lines;
    } cases[] = {
        {1, nullptr, nullptr, 2},
        {2, nullptr, nullptr, 1},
        {3, nullptr, nullptr, 1},
        {1, "dwbh", "要调整显示字段，使单位代码在显示集中", 0},
        {2, "kmbh", "要调整显示字段，使科目代码在显示集中", 0},
        {4, "dwbh", "要调整显示字段，使科目代码,单位代码在显示集中", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grouping);
        // Shows every column again, or a column hidden by an earlier case would stay hidden in
        // this one.
        p.db->exec("UPDATE ZWLK5 SET YN = '是'");
        if (c.hidden)
            p.db->execute("UPDATE ZWLK5 SET YN = '否' WHERE ZDNAMEE = ?1", {c.hidden});
        w->groupings()->button(c.grouping)->click();
        // Forgets earlier messages, so that last() can only report what this double click says.
        dialogs->shown.clear();
        std::unique_ptr<Tzwlzf5> detail(w->DBGridEh1DblClick(0, false));
        if (c.message) {
            EXPECT_EQ(detail, nullptr);
            EXPECT_EQ(dialogs->last(), QString::fromUtf8(c.message));
            continue;
        }
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->grid()->rowCount(), c.lines);
    }
}

TEST_F(AgeingWindow, ColumnDialogMovesWithinTheEnds)
{
    auto w = window("202301", "202312");
    // Reads the order back from the database and not from the dialog's grid, so each comparison
    // also shows that a move was stored, or that none was.
    const auto order = [&] {
        QStringList o;
        for (const auto &c : AgeingView::listedColumns(*p.db))
            o << c.caption;
        return o;
    };
    const QStringList before = order();
    Tzwlzf4 d(p.db);
    d.grid()->setCurrentCell(0, 0);
    // True moves the row up and false moves it down; at the first and last row the move has no
    // effect.
    d.moveClick(true);
    EXPECT_EQ(order(), before);
    d.grid()->setCurrentCell(d.grid()->rowCount() - 1, 0);
    d.moveClick(false);
    EXPECT_EQ(order(), before);
    d.grid()->setCurrentCell(0, 0);
    d.moveClick(false);
    QStringList swapped = before;
    swapped.swapItemsAt(0, 1);
    EXPECT_EQ(order(), swapped);
    EXPECT_EQ(d.grid()->currentRow(), 1);  // the moved row stays selected
    // After the swap the moved column is in row 1 and is found under bh 2, so bh follows the
    // position, counted from 1. Clearing the check mark is stored at once, without a save step.
    d.grid()->item(1, 1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(p.db->scalar("SELECT YN FROM ZWLK5 WHERE bh = 2").toString(), "否");
}

TEST_F(AgeingWindow, TimeDialogOffersRecentYearsAndPeriodIsKept)
{
    auto w = window("202301", "202312");
    QStringList years;
    // Runs inside timeClick, so its checks are done and years is filled by the time that call
    // returns. The cast relies on timeClick opening a Tzwlf2.
    answer = [&](QDialog &d) {
        auto &t = static_cast<Tzwlf2 &>(d);
        for (int i = 0; i < t.years()->count(); ++i)
            years << t.years()->itemText(i);
        EXPECT_EQ(t.years()->currentText(), "2023");
        EXPECT_EQ(t.months()->currentText(), "12");
        // Index 4 is the fifth month, which turns the end into 202305.
        t.months()->setCurrentIndex(4);
        t.accept();
    };
    w->timeClick();
    EXPECT_EQ(years.first(), "1990");
    EXPECT_GE(years.last().toInt(), QDate::currentDate().year());
    EXPECT_EQ(w->endEdit()->text(), "202305");

    // A stored 2001ab: the year is chosen, no month; closing leaves the end.
    w->endEdit()->setText("2001ab");
    answer = [&](QDialog &d) {
        auto &t = static_cast<Tzwlf2 &>(d);
        EXPECT_EQ(t.years()->currentText(), "2001");
        EXPECT_EQ(t.months()->currentIndex(), -1);
        t.accept();
    };
    w->timeClick();
    EXPECT_EQ(w->endEdit()->text(), "2001ab");

    // Closing with the start emptied keeps only the end.
    w->endEdit()->setText("202311");
    w->startEdit()->clear();
    w->close();
    // Row 2 of zwlk2 holds the end month; the emptied start leaves no row 1, so the next window
    // falls back to 199712 for it.
    EXPECT_EQ(p.db->rows("SELECT bh, rq FROM zwlk2"), (QVector<QVariantList>{{2, "202311"}}));
    auto again = std::make_unique<Tzwlzf1>(p.db);
    again->show();
    EXPECT_EQ(again->endEdit()->text(), "202311");
    EXPECT_EQ(again->startEdit()->text(), "199712");
}

// zwlk is one table of the project: each window shows the result of its own
// run with its own settings, a new window nothing until it runs.
TEST_F(AgeingWindow, EachWindowShowsItsOwnRunsResult)
{
    // These lines make three pairs but only two accounts, so the row count tells which grouping a
    // grid is showing.
    line("A", "1122", "20231205", 300, 0);
    line("B", "1122", "20231105", 200, 0);
    line("A", "2202", "20231005", 0, 50);
    auto byPair = window("202301", "202312");
    byPair->groupings()->button(3)->click();  // 单位+科目代码
    ASSERT_EQ(byPair->DBGridEh1()->rowCount(), 3);

    auto byAccount = window("202301", "202312");
    EXPECT_EQ(byAccount->DBGridEh1()->rowCount(), 0);  // not the other window's rows
    byAccount->groupings()->button(2)->click();  // 科目代码
    ASSERT_EQ(byAccount->DBGridEh1()->rowCount(), 2);
    EXPECT_TRUE(byAccount->DBGridEh1()->view()->isColumnHidden(column(*byAccount, "dwbh")));

    // The first window shown anew (非零) still shows its pairs with their units.
    byPair->nonZero()->click();
    // The account run was made last, so a window that merely reread the latest result would now
    // have 2 rows and no units.
    EXPECT_EQ(byPair->shownGrouping(), AgeingGrouping::UnitAccount);
    EXPECT_EQ(byPair->DBGridEh1()->rowCount(), 3);
    EXPECT_FALSE(byPair->DBGridEh1()->view()->isColumnHidden(column(*byPair, "dwbh")));
    QStringList pairUnits = units(*byPair);
    pairUnits.sort();
    EXPECT_EQ(pairUnits, (QStringList{"A", "A", "B"}));
    // ... and the second one, shown anew after that, its accounts.
    byAccount->nonZero()->click();
    EXPECT_EQ(byAccount->DBGridEh1()->rowCount(), 2);

    // The stored result does not outlive the windows: one opened later shows nothing.
    byPair.reset();
    byAccount.reset();
    auto later = window("202301", "202312");
    EXPECT_EQ(later->DBGridEh1()->rowCount(), 0);
    // A run that finds nothing would also give zero rows; isLoaded shows that no result was loaded
    // at all.
    EXPECT_FALSE(later->DBGridEh1()->isLoaded());
}

TEST_F(AgeingWindow, FrozenColumnsFollowTheSpinAtOnce)
{
    line("A", "1122", "20231205", 300, 0);
    auto w = window("202301", "202312");
    w->groupings()->button(1)->click();
    ASSERT_EQ(w->DBGridEh1()->frozenColumns(), 1);
    w->frozen()->setFocus();
    // Each key press must take effect by itself, without Return or a change of focus: 1 goes to 3
    // after two steps up and to 2 after one down.
    QTest::keyClick(w->frozen(), Qt::Key_Up);
    QTest::keyClick(w->frozen(), Qt::Key_Up);
    EXPECT_EQ(w->DBGridEh1()->frozenColumns(), 3);
    QTest::keyClick(w->frozen(), Qt::Key_Down);
    EXPECT_EQ(w->DBGridEh1()->frozenColumns(), 2);
}
