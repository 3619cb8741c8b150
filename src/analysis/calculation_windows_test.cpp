// The audit-calculation windows driven as an auditor drives them: typing
// into the entry panels, pressing their buttons, editing grid cells and
// answering their dialogs.
#include "analysis/bad_debt_window.h"
#include "analysis/calc_grid.h"
#include "analysis/depreciation_window.h"
#include "analysis/finished_goods_window.h"
#include "analysis/inventory_window.h"
#include "analysis/loan_window.h"
#include "app/app_state.h"
#include "ledger/finished_goods_ledger.h"
#include "testkit/event_wait.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;
using Answer = ui::Dialogs::Answer;

namespace {

// Each test gets its own installed project and scripted answers for message boxes. Windows are
// opened on p.db, so a test can compare what a window shows with what the tables hold.
class CalculationWindow : public ::testing::Test {
protected:
    // The runner is shared by the whole process. Without this, one test's scripted dialog, with
    // its captured locals, would answer the dialogs of the next.
    void TearDown() override { calculationDialogRunner() = [](QDialog &d) { return d.exec(); }; }

    template <class W>
    std::unique_ptr<W> open()
    {
        auto w = std::make_unique<W>(p.db);
        // The unique_ptr owns the window; deletion on close would free it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    static void click(QWidget *w, const QString &text)
    {
        // Texts are matched exactly, including the shortcut marker as in "确认(&A)" and a leading
        // blank as in " 增加存货名称". The first match is pressed, and a missing button is a recorded
        // failure rather than a crash.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == text) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // Types into a grid cell as the editor commits it, then lets the grid
    // re-read its rows.
    static bool typeInto(ResultGrid *g, int row, const QString &column, const QVariant &value)
    {
        QAbstractItemModel *m = g->view()->model();
        const QModelIndex i = m->index(row, g->columnIndex(column));
        // The flag is tested first, as a view would do before it opens an editor. False therefore
        // means either a column that can't be edited or a value that was refused.
        const bool editable = m->flags(i) & Qt::ItemIsEditable;
        const bool ok = editable && m->setData(i, value, Qt::EditRole);
        // The reload is queued on a zero timer; running the event loop here lets it finish, so
        // callers can read the new rows at once. Model indexes taken before this call should not
        // be used after it.
        QApplication::processEvents();
        return ok;
    }
    static QVariant cell(ResultGrid *g, int row, const QString &column) { return g->value(row, g->columnIndex(column)); }

    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;
};

// ------------------------------------------------------------------ loans

TEST_F(CalculationWindow, LoansAreEnteredEstimatedEditedAndRefreshed)
{
    // Walks one window through the life of several loans, so later figures depend on the earlier
    // steps.
    auto w = open<Tdklxf>();
    w->amountEdit()->setText("100000");
    w->annualEdit()->setText("0.0365");
    w->startEdit()->setText("1998-1-1");
    w->endEdit()->setText("19990101");
    click(w.get(), "测算(&H)");
    // 100000 over 365 days at 0.0365 a year gives 100000 × 365 × 0.0365 / 365 = 3650.
    EXPECT_EQ(w->interestEdit()->text(), "3650.00");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 0);  // an estimate writes nothing
    click(w.get(), "确认(&A)");
    ResultGrid *g = w->grid();
    ASSERT_EQ(g->rowCount(), 1);
    EXPECT_EQ(cell(g, 0, "BH").toInt(), 1);
    EXPECT_EQ(cell(g, 0, "TS").toInt(), 365);
    EXPECT_DOUBLE_EQ(cell(g, 0, "JS").toDouble(), 36500000);
    EXPECT_NEAR(cell(g, 0, "LX").toDouble(), 3650, 1e-9);
    // The annual rate over twelve months, 0.0365 / 12, shown to eight decimals.
    EXPECT_EQ(g->cellText(0, g->columnIndex("MLX")), "0.00304167");
    EXPECT_EQ(g->footerText(g->columnIndex("DKE")), "100,000.00");
    EXPECT_EQ(g->footerText(g->columnIndex("LX")), "3,650.00");
    // The principal and the interest are totalled in the footer; the product of amount and days is
    // not.
    EXPECT_EQ(g->footerText(g->columnIndex("JS")), "");

    // A typed monthly rate gives way to the annual one; with none it stays.
    w->annualEdit()->setText("0.12");
    w->monthlyEdit()->setText("0.5");
    click(w.get(), "测算(&H)");
    EXPECT_EQ(w->monthlyEdit()->text(), "0.01");
    click(w.get(), "清除(&C)");
    w->amountEdit()->setText("1000");
    w->monthlyEdit()->setText("0.01");
    w->startEdit()->setText("1998-1-1");
    // Thirty days on 1000 give a product of 30000. With only a monthly rate of 0.01 the yearly
    // rate is taken as 0.12, so the interest is 30000 × 0.12 / 365, about 9.86.
    w->endEdit()->setText("1998-1-31");
    click(w.get(), "确认(&A)");
    ASSERT_EQ(g->rowCount(), 2);
    EXPECT_DOUBLE_EQ(cell(g, 1, "MLX").toDouble(), 0.01);
    EXPECT_NEAR(cell(g, 1, "LX").toDouble(), 30000 * 0.12 / 365, 1e-9);

    // A double click loads loan 1; two 确认 update it, 清除 makes the next a new one.
    emit g->rowDoubleClicked(0);
    EXPECT_EQ(w->editing().value_or(0), 1);
    EXPECT_EQ(w->amountEdit()->text(), "100000");
    EXPECT_EQ(w->startEdit()->text(), "1998-01-01");
    w->amountEdit()->setText("200000");
    click(w.get(), "确认(&A)");
    // Saving doesn't leave edit mode: the second press updates loan 1 again, and the table still
    // holds two rows.
    click(w.get(), "确认(&A)");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 2);
    // 200000 × 0.0365 for a full year of 365 days.
    EXPECT_NEAR(p.db->scalar("SELECT LX FROM LDKLX WHERE BH = 1").toDouble(), 7300, 1e-9);
    click(w.get(), "清除(&C)");
    w->amountEdit()->setText("5");
    w->startEdit()->setText("1998-1-1");
    w->endEdit()->setText("1998-1-2");
    click(w.get(), "确认(&A)");
    // Leaving edit mode makes the save an insert, which takes the next number, 3.
    EXPECT_EQ(p.db->scalar("SELECT MAX(BH) FROM LDKLX").toInt(), 3);

    // The annual rate edited in the grid, then 刷新 recomputes every loan.
    ASSERT_TRUE(typeInto(g, 0, "YLX", "0.073"));
    EXPECT_FALSE(typeInto(g, 0, "LX", "1"));  // derived: not typed
    EXPECT_FALSE(typeInto(g, 0, "YLX", "abc"));
    EXPECT_TRUE(dialogs->said(QStringLiteral("年利息“abc”不是数字")));
    click(w.get(), "刷新(&R)");
    EXPECT_NEAR(cell(g, 0, "LX").toDouble(), 14600, 1e-9);
    EXPECT_DOUBLE_EQ(cell(g, 1, "MLX").toDouble(), 0.01);  // no annual rate: kept
}

// Covers an entry that is missing its amount, one whose dates run backwards and one the database
// rejects. In the last case the panel must keep what was typed, so the auditor can try again.
TEST_F(CalculationWindow, LoanSavesThatFailOrRunBackwardsSaySoAndKeepTheEntry)
{
    auto w = open<Tdklxf>();
    click(w.get(), "确认(&A)");
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入正确贷款额"));
    w->amountEdit()->setText("1000");
    w->startEdit()->setText("1999-1-1");
    w->endEdit()->setText("1998-1-1");
    // Answers are set before the press because the question is asked inside the click. No stores
    // nothing; Yes below stores the same entry with -365 days.
    dialogs->answer(Answer::No);
    click(w.get(), "确认(&A)");
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("截止日早于起算日")));
    EXPECT_EQ(w->grid()->rowCount(), 0);
    dialogs->answer(Answer::Yes);
    click(w.get(), "确认(&A)");
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(cell(w->grid(), 0, "TS").toInt(), -365);

    // The trigger makes the database reject inserts with a known text, which must reach the
    // message after the window's own prefix.
    p.db->exec("CREATE TRIGGER refuse_loans BEFORE INSERT ON LDKLX BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    click(w.get(), "清除(&C)");
    w->amountEdit()->setText("2000");
    w->startEdit()->setText("1999-1-1");
    w->endEdit()->setText("2000-1-1");
    click(w.get(), "确认(&A)");
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("保存失败：")));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("磁盘已满")));
    EXPECT_EQ(w->amountEdit()->text(), "2000");
    // Only the loan confirmed earlier is there; the rejected one left no row.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 1);

    // 删除 takes the current row without asking.
    w->grid()->view()->setCurrentIndex(w->grid()->view()->model()->index(0, 0));
    // The number of boxes shown so far: an unchanged number after the press proves that no
    // question was asked.
    const int shown = int(dialogs->shown.size());
    click(w.get(), "删除(&M)");
    EXPECT_EQ(dialogs->shown.size(), shown);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM LDKLX").toInt(), 0);
}

// ------------------------------------------------------------ depreciation

TEST_F(CalculationWindow, AssetsTypedIntoTheGridAreDepreciatedByTheirMappedMethod)
{
    // Goes through the whole window in order: month, assets, method mapping, charge, filters and
    // deletion. The charges below rest on the assets and mappings entered before them.
    auto w = open<Tlgdzcf>();
    EXPECT_EQ(w->termFilter()->currentText(), QStringLiteral("全部"));
    // The month is checked when the field is left, and kept in CS.
    w->monthEdit()->setText("19991315");
    // Month 13 doesn't exist, so the check fails although the text has eight digits.
    EXPECT_FALSE(w->monthLeft());
    EXPECT_EQ(dialogs->last(), QStringLiteral("折旧日期中的日期格式?(19990101)"));
    w->monthEdit()->setText("19990115");
    EXPECT_TRUE(w->monthLeft());
    EXPECT_EQ(p.db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'").toString(), "19990115");

    struct Asset {
        const char *name, *bought, *method;
        double cost;
        int life;
        double residual;
    } assets[] = {
        {"车床", "19980115", "直线法", 10000, 120, 0.05},
        {"旧车床", "19880115", "直线法", 10000, 120, 0.05},  // past its life
        {"厂房", "19980115", "分类", 5000, 240, 0},
    };
    // The first two assets differ only in their purchase date, so only the life already used can
    // make their charges differ. The third uses a class method, whose rate comes from the mapping
    // and not from life and residual.
    for (const Asset &a : assets) {
        click(w.get(), "增加记录");
        ResultGrid *g = w->grid();
        // A new record is expected as the last row, and each typed cell is followed by a reload,
        // so the row must hold its place throughout.
        const int row = g->rowCount() - 1;
        ASSERT_TRUE(typeInto(g, row, "资产名称", QString::fromUtf8(a.name)));
        ASSERT_TRUE(typeInto(g, row, "GRRQ", a.bought));
        ASSERT_TRUE(typeInto(g, row, "ZCYZ", a.cost));
        ASSERT_TRUE(typeInto(g, row, "ZJNX", a.life));
        ASSERT_TRUE(typeInto(g, row, "CZL", a.residual));
        ASSERT_TRUE(typeInto(g, row, "ZJFF", QString::fromUtf8(a.method)));
    }
    // Three refusals: text that isn't a number, a life that isn't whole, and the computed charge.
    // The stored cost of the first asset is checked to be untouched.
    EXPECT_FALSE(typeInto(w->grid(), 0, "ZCYZ", "一万"));
    EXPECT_EQ(dialogs->last(), QStringLiteral("“一万”不是数字"));
    EXPECT_FALSE(typeInto(w->grid(), 0, "ZJNX", "10.5"));
    EXPECT_DOUBLE_EQ(p.db->scalar("SELECT ZCYZ FROM GDZC WHERE rowid = 1").toDouble(), 10000);
    EXPECT_FALSE(typeInto(w->grid(), 0, "JTZJ", "5"));

    // The mapping dialog: 刷新 twice adds each method once; 确定 renames.
    int runs = 0;
    // The button's dialog runs through this replacement instead of exec, so the test works its
    // methods directly and returns the result that okClick set. The cast relies on this button
    // opening a TZJFFF.
    calculationDialogRunner() = [&](QDialog &d) {
        auto &m = static_cast<TZJFFF &>(d);
        ++runs;
        m.refreshClick();
        m.refreshClick();
        ResultGrid *g = m.grid();
        // Three assets use two method names, 直线法 and 分类, so two rows are expected even after the
        // second refresh.
        EXPECT_EQ(g->rowCount(), 2);
        for (int r = 0; r < g->rowCount(); ++r) {
            const bool straight = cell(g, r, "YZJFF").toString() == QStringLiteral("直线法");
            EXPECT_TRUE(typeInto(g, r, "ZJFF", straight ? QStringLiteral("平均年限法") : QStringLiteral("分类折旧法")));
            // Only the class method needs a typed rate; the straight-line one is worked out from
            // residual and life.
            if (!straight)
                EXPECT_TRUE(typeInto(g, r, "ZJL", "0.008"));
        }
        m.okClick();
        return d.result();
    };
    click(w.get(), "折旧方法对应");
    EXPECT_EQ(runs, 1);
    // Both lathes were entered under 直线法, so both must carry the standard name after 确定.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM GDZC WHERE ZJFF = '平均年限法'").toInt(), 2);
    EXPECT_GE(w->methodFilter()->findText(QStringLiteral("平均年限法")), 0);
    // The class rate is found under the asset's method as it now reads: the
    // next 刷新 lists 分类折旧法 for its rate.
    calculationDialogRunner() = [&](QDialog &d) {
        auto &m = static_cast<TZJFFF &>(d);
        m.refreshClick();
        ResultGrid *g = m.grid();
        // The two source names stay, and the two standard names the assets now carry are listed
        // beside them, which makes four.
        EXPECT_EQ(g->rowCount(), 4);
        for (int r = 0; r < g->rowCount(); ++r)
            if (cell(g, r, "YZJFF").toString() == QStringLiteral("分类折旧法"))
                EXPECT_TRUE(typeInto(g, r, "ZJL", "0.008"));
        m.okClick();
        return d.result();
    };
    click(w.get(), "折旧方法对应");

    click(w.get(), "计算折旧");
    auto charge = [&](const char *name) {
        return p.db->scalar("SELECT JTZJ FROM GDZC WHERE \"资产名称\" = ?1", {QString::fromUtf8(name)}).toDouble();
    };
    // (1 - 0.05) / 120 rounds to 0.0079, times 10000 is 79. The old lathe has outlived its 120
    // months, and the building takes its class rate: 5000 × 0.008 = 40.
    EXPECT_NEAR(charge("车床"), 79, 1e-9);
    EXPECT_DOUBLE_EQ(charge("旧车床"), 0);
    EXPECT_NEAR(charge("厂房"), 40, 1e-9);
    w->termFilter()->setCurrentText(QStringLiteral("超期"));
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(cell(w->grid(), 0, "资产名称").toString(), QStringLiteral("旧车床"));
    w->termFilter()->setCurrentText(QStringLiteral("正常期内"));
    EXPECT_EQ(w->grid()->rowCount(), 2);

    // An empty month stops before anything is zeroed.
    w->monthEdit()->clear();
    click(w.get(), "计算折旧");
    EXPECT_EQ(dialogs->last(), QStringLiteral("请输入折旧月份"));
    EXPECT_NEAR(charge("车床"), 79, 1e-9);

    // 删除记录 removes the current asset.
    w->termFilter()->setCurrentText(QStringLiteral("超期"));
    // The filter leaves only the old lathe in the grid, so row 0 is that asset, and two of the
    // three remain after the deletion.
    w->grid()->view()->setCurrentIndex(w->grid()->view()->model()->index(0, 1));
    click(w.get(), "删除记录");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM GDZC").toInt(), 2);
}

// Works through real focus changes, where the test above calls monthLeft itself.
TEST_F(CalculationWindow, LeavingTheMonthFieldChecksTheMonthAndKeepsIt)
{
    auto w = open<Tlgdzcf>();
    w->activateWindow();
    // Widgets get keyboard focus only in an active window, so the test can't go on before it is
    // active.
    ASSERT_TRUE(testkit::waitFor([&] { return w->isActiveWindow(); }));
    // The text is set while the field has focus, and moving the focus to the term list then counts
    // as leaving it. An ASSERT in here ends only this lambda, not the test.
    auto leave = [&](const QString &text) {
        w->monthEdit()->setFocus();
        ASSERT_TRUE(testkit::waitFor([&] { return w->monthEdit()->hasFocus(); }));
        w->monthEdit()->setText(text);
        w->termFilter()->setFocus();
    };
    // Year and month without a day: refused, and the focus comes back to the field.
    leave("199902");
    ASSERT_TRUE(testkit::waitFor([&] { return dialogs->said(QStringLiteral("折旧日期中的日期格式?(19990101)")); }));
    EXPECT_TRUE(testkit::waitFor([&] { return w->monthEdit()->hasFocus(); }));
    // Refused once, checked again on the next leave.
    dialogs->shown.clear();
    leave("199902");
    ASSERT_TRUE(testkit::waitFor([&] { return dialogs->said(QStringLiteral("折旧日期中的日期格式?(19990101)")); }));
    leave("19990228");
    EXPECT_TRUE(testkit::waitFor(
        [&] { return p.db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'").toString() == "19990228"; }));
    // A second window on the same project starts with the stored month, so the value came from the
    // database and not from the first window.
    auto again = open<Tlgdzcf>();
    EXPECT_EQ(again->monthEdit()->text(), "19990228");
}

// Both projects hold an identical asset, so a write that reached the wrong database would show as
// a renamed asset or an added mapping row in the other one.
TEST_F(CalculationWindow, TheMappingDialogWritesOnlyTheProjectItWasOpenedOn)
{
    testkit::InstalledProject other(QStringLiteral("别的公司202301202312"));
    for (db::Database *d : {p.db.get(), other.db.get()})
        d->exec("INSERT INTO GDZC (\"资产名称\", ZJFF) VALUES ('车床', '直线法')");
    TZJFFF dialog(p.db);
    // The dialog is driven without being shown: refresh lists the one method, the typed name is
    // written to its row, and okClick renames the assets.
    dialog.refreshClick();
    ASSERT_TRUE(typeInto(dialog.grid(), 0, "ZJFF", QStringLiteral("平均年限法")));
    dialog.okClick();
    EXPECT_EQ(p.db->scalar("SELECT ZJFF FROM GDZC").toString(), QStringLiteral("平均年限法"));
    EXPECT_EQ(other.db->scalar("SELECT ZJFF FROM GDZC").toString(), QStringLiteral("直线法"));
    EXPECT_EQ(other.db->scalar("SELECT COUNT(*) FROM ZJFF").toInt(), 0);
}

// ------------------------------------------------------- typing into the grids

// A cell written makes the grid read its rows again once control is back in
// the event loop. A Tab writes the cell and opens the next one's editor at
// once: that editor and the keys typed into it stay, and are written when it
// closes; the grid reads its rows again then.
TEST_F(CalculationWindow, TheCellATabMovesToKeepsItsEditorAndItsKeys)
{
    // The same key sequence is run on two windows that share the editable grid, so the behaviour
    // isn't tied to one of them.
    enum Window { Assets, Loans };
    const struct {
        const char *name;
        Window window;
        const char *column;          // the cell typed into first
        const char *computed;        // a cell of the row not typed into
        const char *first;           // typed before the Tab
        const char *before, *after;  // typed next, before and after a turn of the event loop
        QVector<QPair<const char *, const char *>> stored;
    } cases[] = {
        {"assets, a Tab to the next cell", Assets, "资产名称", "JTZJ", "Lathe", "1998", "0115",
         {{"资产名称", "Lathe"}, {"GRRQ", "19980115"}}},
        {"loans, a Tab to the next cell", Loans, "RQ1", "TS", "1998-2-1", "1998-", "3-1",
         {{"RQ1", "1998-02-01"}, {"RQ2", "1998-03-01"}}},
    };
    // A failed step ends its case only.
    const auto typeThrough = [&](const auto &c) {
        // Both tables are emptied so that each case has exactly one row, which the row 0 indexes
        // and the SELECT without a condition rely on.
        p.db->exec("DELETE FROM GDZC");
        p.db->exec("DELETE FROM LDKLX");
        // Owns the window for the whole case: g points to a grid inside it and must not outlive
        // it.
        std::unique_ptr<QWidget> w;
        ResultGrid *g = nullptr;
        QString table;
        if (c.window == Assets) {
            auto assets = open<Tlgdzcf>();
            click(assets.get(), "增加记录");
            g = assets->grid();
            w = std::move(assets);
            table = "GDZC";
        } else {
            auto loans = open<Tdklxf>();
            loans->amountEdit()->setText("1000");
            loans->startEdit()->setText("1998-1-1");
            loans->endEdit()->setText("1999-1-1");
            click(loans.get(), "确认(&A)");
            g = loans->grid();
            w = std::move(loans);
            table = "LDKLX";
        }
        ASSERT_EQ(g->rowCount(), 1);
        // Keys are sent to whichever widget has the focus, so the window has to be active before
        // the first one.
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QTableView *view = g->view();
        const QModelIndex start = view->model()->index(0, g->columnIndex(c.column));
        // A click on a computed cell of the row, then the arrow keys: a
        // click on a cell of the selected row would open its editor late.
        const QModelIndex computed = view->model()->index(0, g->columnIndex(c.computed));
        view->scrollTo(computed);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(computed).center());
        ASSERT_EQ(view->currentIndex(), computed);
        QTest::keyClick(view, Qt::Key_Home);
        // The limit ends the loop if the column is never reached; the assertion after it then
        // reports the failure.
        for (int moves = 0; moves < 40 && view->currentIndex().column() < start.column(); ++moves)
            QTest::keyClick(view, Qt::Key_Right);
        ASSERT_EQ(view->currentIndex(), start);
        // Each key goes where the keyboard is: the grid, then the editor its
        // first key opened.
        auto type = [](const QString &keys) {
            for (const QChar k : keys)
                QTest::keyClicks(QApplication::focusWidget(), QString(k));
        };
        type(QString::fromUtf8(c.first));
        ASSERT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget())) << "no cell editor opened";
        // Tab commits the first cell, which queues the reload, and opens the editor of the next
        // cell.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        type(QString::fromUtf8(c.before));
        // Remembered so that the check after the event loop can tell the same editor from a new
        // one opened in its place.
        QWidget *typedInto = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit *>(typedInto)) << "no cell editor open";
        // The queued reload gets its turn here. If it didn't wait for the open editor, the model
        // reset would close it and lose the keys typed so far.
        QApplication::processEvents();
        ASSERT_EQ(view->indexWidget(view->currentIndex()), typedInto) << "the edit was closed";
        ASSERT_EQ(QApplication::focusWidget(), typedInto);
        // The rest of the value joins what was typed before the event loop ran, as "1998" and
        // "0115" make 19980115. A lost first part would leave a wrong stored value.
        type(QString::fromUtf8(c.after));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        for (const auto &[column, value] : c.stored) {
            const QString sql = QStringLiteral("SELECT \"%1\" FROM %2").arg(QString::fromUtf8(column), table);
            // The database is asked first and the grid after it: the write happens when the editor
            // commits, the reload only once the editor is gone.
            EXPECT_TRUE(testkit::waitFor([&] { return p.db->scalar(sql).toString() == QString::fromUtf8(value); }))
                << column << " holds " << p.db->scalar(sql).toString().toStdString();
            // The grid reads its rows again once the editor has closed.
            EXPECT_TRUE(testkit::waitFor([&] { return cell(g, 0, column).toString() == QString::fromUtf8(value); }))
                << column << " shows " << cell(g, 0, column).toString().toStdString();
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        typeThrough(c);
    }
}

// --------------------------------------------------------------- bad debt

TEST_F(CalculationWindow, BadDebtCheckShowsTheYearOfTheProjectAndItsMonths)
{
    // Set before the window is opened, since the year it shows, 2023, comes from this state.
    app::state().xmmcnd = QStringLiteral("样本公司-20230101-20231231");
    app::state().xmnd = QStringLiteral("20230101-20231231");
    auto w = open<TWhzzbjc>();
    EXPECT_EQ(w->yearEdit()->text(), "2023");
    EXPECT_EQ(w->rateEdit()->text(), "0.05");
    EXPECT_FALSE(w->grid()->isVisible());
    // Receivables of 120000 at 0.05 call for an allowance of 6000. The books hold 5000, so March
    // has 1000 to raise.
    for (auto [name, closing, credit] : {std::tuple{"应收帐款", 100000.0, 0.0}, std::tuple{"其他应收款", 20000.0, 0.0},
                                         std::tuple{"坏帐准备", 0.0, 5000.0}})
        p.db->execute("INSERT INTO FLZ (YF, KMBH, KMMC, NCJFYE, QCDFYE, QMJFYE, JFFSE, DFFSE) "
                      "VALUES ('202303', '', ?1, 0, 0, ?2, 0, ?3)",
                      {QString::fromUtf8(name), closing, credit});
    p.db->exec("INSERT INTO flzyf (yf) VALUES ('202303')");  // the ledger's month
    // A percent sign isn't accepted as part of the number. The missing work table shows that the
    // query stopped before it built anything.
    w->rateEdit()->setText("5%");
    click(w.get(), "查询");
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("不是数字")));
    EXPECT_FALSE(p.db->tableExists("HzzbTemp1"));
    w->rateEdit()->setText("0.05");
    click(w.get(), "查询");
    ResultGrid *g = w->grid();
    ASSERT_TRUE(g->isVisible());
    // Row 3 is March and row 4 the month after it, which the ledger doesn't have; thirteen rows
    // leave room for one ahead of the twelve months.
    ASSERT_EQ(g->rowCount(), 13);
    EXPECT_EQ(g->columnIndex(QStringLiteral("坏账准备复核余额")), -1);
    EXPECT_EQ(cell(g, 3, "月份").toString(), "202303");
    EXPECT_DOUBLE_EQ(cell(g, 3, "提取坏账准备").toDouble(), 1000);
    // A month the ledger lacks: its book balance, nothing to raise or reduce.
    EXPECT_DOUBLE_EQ(cell(g, 4, "坏账准备账面余额").toDouble(), 5000);
    EXPECT_TRUE(cell(g, 4, "冲减坏账准备").isNull());
    EXPECT_TRUE(w->statusBar()->text().isEmpty());
}

// -------------------------------------------------------------- inventory

TEST_F(CalculationWindow, InventoryMovementsAreEnteredAndCostedThroughThePanel)
{
    // One window and one item from entry to costing, edit mode and grid edits; each part counts on
    // the rows left by the one before.
    auto w = open<TLCHF>();
    click(w.get(), "确认");
    EXPECT_EQ(dialogs->last(), QStringLiteral("请增加商品名称！"));
    // The answer is queued first because the input box opens and closes within the click. The
    // second identical name must be refused and leave one entry in the list.
    dialogs->answerInput(QStringLiteral("钢材"));
    click(w.get(), " 增加存货名称");
    dialogs->answerInput(QStringLiteral("钢材"));
    click(w.get(), " 增加存货名称");
    EXPECT_EQ(dialogs->last(), QStringLiteral("商品名称重复！"));
    EXPECT_EQ(w->itemList()->count(), 1);

    // Presses 清除 first, so each entry starts from an empty panel as a new movement. Field names
    // carry the "√" that is part of their label.
    auto enter = [&](const char *date, const char *serial, const char *type, const char *qty, const char *price,
                     const char *amount) {
        click(w.get(), "清除");
        w->field(QStringLiteral("日期：√"))->setText(date);
        w->field(QStringLiteral("序号：√"))->setText(serial);
        w->field(QStringLiteral("数量：√"))->setText(qty);
        w->field(QStringLiteral("单价：√"))->setText(price);
        w->field(QStringLiteral("金额：√"))->setText(amount);
        w->typeList()->setCurrentText(QString::fromUtf8(type));
        click(w.get(), "确认");
    };
    enter("20230101", "1", "转入", "10", "5", "50");
    enter("20230102", "2", "转入", "10", "6", "60");
    enter("20230103", "3", "发出", "4", "", "");
    enter("20230104", "4", "发出", "10", "", "");
    enter("20230105", "5", "非正常发出", "3", "5", "15");
    ResultGrid *g = w->grid();
    ASSERT_EQ(g->rowCount(), 5);
    // Three refused entries: a date and serial already used, a date of seven digits, and a
    // quantity that isn't a number. The count of 5 below shows that none was stored.
    enter("20230101", "1", "转入", "1", "1", "1");
    EXPECT_EQ(dialogs->last(), QStringLiteral("已有相同日期及序号的记录"));
    enter("2023013", "9", "转入", "1", "1", "1");
    EXPECT_EQ(dialogs->last(), QStringLiteral("日期格式如20010101"));
    enter("20230109", "9", "转入", "一", "1", "1");
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("不是数字")));
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 5);

    w->methodList()->setCurrentText(QStringLiteral("先进先出法"));
    click(w.get(), "计算");
    // First in, first out: 4 × 5 = 20, then 6 × 5 + 4 × 6 = 54. Six pieces at 6 remain, worth 36,
    // and the 非正常发出 of 3 in the last row leaves that balance unchanged.
    EXPECT_DOUBLE_EQ(cell(g, 2, "chje").toDouble(), 20);
    EXPECT_DOUBLE_EQ(cell(g, 3, "chje").toDouble(), 54);
    EXPECT_DOUBLE_EQ(cell(g, 3, "jcsl").toDouble(), 6);
    EXPECT_DOUBLE_EQ(cell(g, 4, "jcje").toDouble(), 36);
    w->methodList()->setCurrentText(QStringLiteral("后进先出法"));
    click(w.get(), "计算");
    // Last in, first out: the first issue takes 4 × 6 = 24; the second takes the 6 left at 6 and
    // then 4 at 5, which is 56. Costing again replaces the earlier amounts.
    EXPECT_DOUBLE_EQ(cell(g, 2, "chje").toDouble(), 24);
    EXPECT_DOUBLE_EQ(cell(g, 3, "chje").toDouble(), 56);

    // Edit mode: the panel's date and serial name the row saved. A changed
    // serial inserts a new row and leaves the loaded one; a second 确认
    // updates that new row; the loaded row's own key updates it in place.
    emit g->rowDoubleClicked(3);
    EXPECT_EQ(w->field(QStringLiteral("数量：√"))->text(), "10");
    EXPECT_EQ(w->typeList()->currentText(), QStringLiteral("发出"));
    w->field(QStringLiteral("序号：√"))->setText("7");
    click(w.get(), "确认");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 6);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK WHERE CHRQ = '20230104'").toInt(), 2);
    // The saved row stays current after the reload: serial 7 follows serial 4 on the same date, so
    // it is the fifth row.
    EXPECT_EQ(g->view()->currentIndex().row(), 4);
    w->field(QStringLiteral("数量：√"))->setText("1");
    click(w.get(), "确认");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 6);
    EXPECT_EQ(p.db->scalar("SELECT CHSL FROM CHK WHERE CHRQ = '20230104' AND CHXH = 7").toDouble(), 1);
    w->field(QStringLiteral("序号：√"))->setText("4");
    w->field(QStringLiteral("数量：√"))->setText("2");
    click(w.get(), "确认");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 6);
    EXPECT_EQ(p.db->scalar("SELECT CHSL FROM CHK WHERE CHRQ = '20230104' AND CHXH = 4").toDouble(), 2);
    // A new date moves nothing either: a further row.
    w->field(QStringLiteral("日期：√"))->setText("20230106");
    w->field(QStringLiteral("序号：√"))->setText("6");
    w->field(QStringLiteral("数量：√"))->setText("11");
    click(w.get(), "确认");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 7);
    EXPECT_EQ(p.db->scalar("SELECT CHSL FROM CHK WHERE CHRQ = '20230106'").toDouble(), 11);

    // Over-issue: a message, and CHK as it was.
    const double before = p.db->scalar("SELECT SUM(CHJE) FROM CHK").toDouble();
    // The row of 20230106 was saved from a loaded 发出, so it is an issue, and 100 is more than the
    // 20 pieces received. The total compared below shows that a failed costing stores no partial
    // result.
    p.db->exec("UPDATE CHK SET CHSL = 100 WHERE CHRQ = '20230106'");
    w->methodList()->setCurrentText(QStringLiteral("先进先出法"));
    click(w.get(), "计算");
    EXPECT_TRUE(dialogs->last().contains("20230106")) << dialogs->last().toStdString();
    EXPECT_DOUBLE_EQ(p.db->scalar("SELECT SUM(CHJE) FROM CHK").toDouble(), before);

    // A cell typed in the grid is written to its own item only.
    p.db->exec("INSERT INTO CHK (CHRQ, CHXH, CHMC, CHSL, CHLX) VALUES ('20230101', 1, '铝材', 7, '转入')");
    ASSERT_TRUE(typeInto(g, 0, "chsl", "12"));
    // An unknown movement type and a new date are both refused in the grid.
    EXPECT_FALSE(typeInto(g, 0, "chlx", QStringLiteral("调入")));
    EXPECT_FALSE(typeInto(g, 0, "chrq", "20230109"));
    EXPECT_DOUBLE_EQ(p.db->scalar("SELECT CHSL FROM CHK WHERE CHMC = '钢材' AND CHXH = 1").toDouble(), 12);
    EXPECT_DOUBLE_EQ(p.db->scalar("SELECT CHSL FROM CHK WHERE CHMC = '铝材'").toDouble(), 7);
}

// The item entered first has the later code, so the list on the window and the picker sorted by
// code start with different items, and picking row 0 really changes the choice.
TEST_F(CalculationWindow, ItemsArePickedAndDeletedOnlyWhenConfirmed)
{
    for (auto [name, code] : {std::pair{"钢材", "B"}, std::pair{"铝材", "A"}})
        p.db->execute("INSERT INTO CHK (CHRQ, CHXH, CHMC, CHBH, CHSL, CHLX) VALUES ('20230101', 1, ?1, ?2, 1, '转入')",
                      {QString::fromUtf8(name), QString::fromUtf8(code)});
    auto w = open<TLCHF>();
    EXPECT_EQ(w->itemList()->currentText(), QStringLiteral("钢材"));
    calculationDialogRunner() = [](QDialog &d) {
        auto &picker = static_cast<Tchmcf &>(d);
        EXPECT_EQ(picker.grid()->value(0, 0).toString(), QStringLiteral("铝材"));  // by code
        picker.grid()->view()->setCurrentIndex(picker.grid()->view()->model()->index(0, 0));
        picker.okClick();
        return d.result();
    };
    click(w.get(), "选择存货");
    EXPECT_EQ(w->itemList()->currentText(), QStringLiteral("铝材"));
    // No leaves both rows in CHK; only the second press, answered with Yes, deletes.
    dialogs->answer(Answer::No);
    click(w.get(), "删除存货名称");
    EXPECT_EQ(dialogs->shown.last().caption, QStringLiteral("警告框"));
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK").toInt(), 2);
    dialogs->answer(Answer::Yes);
    click(w.get(), "删除存货名称");
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM CHK WHERE CHMC = '铝材'").toInt(), 0);
    EXPECT_EQ(w->itemList()->findText(QStringLiteral("铝材")), -1);
    EXPECT_EQ(w->grid()->rowCount(), 0);
    click(w.get(), "确认");
    // The list still holds 钢材 but nothing is chosen after the deletion, so the message asks to
    // choose an item, where an empty list asked to add one.
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择商品名称！"));
}

// ---------------------------------------------------------- finished goods

class FinishedGoodsWindow : public CalculationWindow {
protected:
    void SetUp() override
    {
        // The tables must exist before the rows below are put in. Code lengths of 4, 6 and 8
        // digits form the three levels.
        db::ensureTables(*p.db, ledger::finishedGoodsTables());
        p.db->exec("DELETE FROM KMCD");
        p.db->exec("INSERT INTO KMCD (BH, KMCD) VALUES (1, 4), (2, 6), (3, 8)");
        p.db->exec("DELETE FROM flzyf");
        p.db->exec("INSERT INTO flzyf (yf) VALUES ('202301'), ('202302')");
        // Four codes over two months make eight rows. 1405 has a branch below it at each level and
        // 1406 has none, which lets the tests tell a level filter from a branch filter. Each row
        // has a debit amount of 30.
        for (const char *code : {"1405", "140501", "14050101", "1406"})
            for (const char *month : {"202301", "202302"})
                p.db->execute("INSERT INTO CCPK3 (YF, KMBH, KMMC, JFSL, JFFSE, DFSL) VALUES (?1, ?2, ?2, 2, 30, 1)",
                              {month, code});
    }
    std::unique_ptr<Tzccpf1> window()
    {
        auto w = std::make_unique<Tzccpf1>(p.db, p.install.root());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    QStringList titles(Tzccpf1 &w)
    {
        // Captions are gathered in the order of the visible columns, so the result shows both
        // hidden and moved fields.
        QStringList t;
        for (int c : w.grid()->visibleColumns())
            t << w.grid()->columnCaption(c);
        return t;
    }
    // Joins code and month, so one list comparison checks which rows show and in what order.
    QStringList codes(Tzccpf1 &w)
    {
        QStringList c;
        for (int r = 0; r < w.grid()->rowCount(); ++r)
            c << cell(w.grid(), r, "KMBH").toString() + "/" + cell(w.grid(), r, "YF").toString();
        return c;
    }
};

// The boxes act at once, while the typed account and the number of frozen columns are followed by
// 刷新. The steps share one window, so each starts from the boxes as the last one left them.
TEST_F(FinishedGoodsWindow, GroupsMonthsLevelsAndBranchChooseWhatShows)
{
    auto w = window();
    EXPECT_EQ(w->levelList()->currentText(), "4");  // the first level
    EXPECT_TRUE(w->multiLevelBox()->isChecked());
    // With the first level chosen, only four-digit codes of the first month show.
    EXPECT_EQ(codes(*w), (QStringList{"1405/202301", "1406/202301"}));
    EXPECT_TRUE(titles(*w).contains(QStringLiteral("借方数量")));
    EXPECT_EQ(w->grid()->frozenColumns(), 1);

    // A debit quantity needs 借方 and 数量.
    w->quantityBox()->click();
    EXPECT_FALSE(titles(*w).contains(QStringLiteral("借方数量")));
    EXPECT_TRUE(titles(*w).contains(QStringLiteral("借方发生额")));
    w->quantityBox()->click();
    w->debitBox()->click();
    EXPECT_FALSE(titles(*w).contains(QStringLiteral("借方数量")));
    EXPECT_TRUE(titles(*w).contains(QStringLiteral("贷方数量")));
    // With both sides and both measures off, only the three identifying columns are left. The next
    // loop switches the four boxes on again for the steps below.
    for (QCheckBox *b : {w->creditBox(), w->quantityBox(), w->amountBox()})
        b->click();
    EXPECT_EQ(titles(*w), (QStringList{QStringLiteral("月份"), QStringLiteral("科目编号"), QStringLiteral("科目名称")}));
    for (QCheckBox *b : {w->debitBox(), w->creditBox(), w->quantityBox(), w->amountBox()})
        b->click();

    w->levelList()->setCurrentIndex(2);
    // With several levels allowed, the six-digit code shows together with the four-digit ones
    // above it; without them, only the six-digit code is left.
    EXPECT_EQ(codes(*w), (QStringList{"1405/202301", "140501/202301", "1406/202301"}));
    w->multiLevelBox()->click();
    EXPECT_EQ(codes(*w), (QStringList{"140501/202301"}));
    w->levelList()->setCurrentIndex(0);
    w->wholeYearBox()->click();
    w->accountEdit()->setText("1405");
    click(w.get(), "刷新");
    // A typed account shows its whole branch whatever level is chosen, here down to eight digits,
    // for both months, and leaves 1406 out. Six rows of 30 give the footer's 180.
    EXPECT_EQ(codes(*w), (QStringList{"1405/202301", "1405/202302", "140501/202301", "140501/202302",
                                      "14050101/202301", "14050101/202302"}));
    EXPECT_EQ(w->grid()->footerText(w->grid()->columnIndex("JFFSE")), "180.00");
    w->frozenBox()->setValue(3);
    click(w.get(), "刷新");
    EXPECT_EQ(w->grid()->frozenColumns(), 3);
}

TEST_F(FinishedGoodsWindow, TheFieldDialogOrdersAndHidesFields)
{
    auto w = window();
    const QStringList before = titles(*w);
    // The dialog isn't shown: the runner works it directly and returns Accepted itself, which the
    // window takes as the confirmation.
    calculationDialogRunner() = [](QDialog &d) {
        auto &f = static_cast<Tzccpf2 &>(d);
        QTableWidget *g = f.grid();
        // The first up and the last down change nothing.
        g->setCurrentCell(0, 0);
        f.moveClick(true);
        g->setCurrentCell(g->rowCount() - 1, 0);
        f.moveClick(false);
        EXPECT_EQ(g->item(0, 0)->text(), QStringLiteral("月份"));
        // 科目编号 moves before 月份 and stays current.
        g->setCurrentCell(1, 0);
        f.moveClick(true);
        EXPECT_EQ(g->item(0, 0)->text(), QStringLiteral("科目编号"));
        EXPECT_EQ(g->currentRow(), 0);
        // The move swapped rows 0 and 1 only, so row 2 is still 科目名称; clearing its box hides the
        // column.
        g->item(2, 1)->setCheckState(Qt::Unchecked);  // 科目名称
        return QDialog::Accepted;
    };
    click(w.get(), "字段设置");
    // Built from the titles before the dialog, with the same swap and removal, so the columns that
    // weren't touched must keep their order too.
    QStringList expected = before;
    expected.swapItemsAt(0, 1);
    expected.removeAll(QStringLiteral("科目名称"));
    EXPECT_EQ(titles(*w), expected);
}

} // namespace
