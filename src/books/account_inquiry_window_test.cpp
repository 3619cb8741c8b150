// The inquiry window and the voucher view: drilling from the monthly ledger
// to a voucher, stepping over the caller's list, the jump back, lcz.
#include "app/account_picker.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "books/account_inquiry.h"
#include "books/account_inquiry_window.h"
#include "books/inquiry_columns_dialog.h"
#include "books/inquiry_fixture.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "query/field_display_settings_dialog.h"
#include "query/intermediate_tables.h"
#include "platform/ui/data_grid.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

namespace {

// Returns the first row in which each named column shows exactly the given text, or -1 when no row
// does. Values are compared as text, so {"RQ1", "202402"} matches whether the column holds a
// number or a string. An empty map matches row 0 of a non-empty result.
int findRow(db::QueryModel *m, const QMap<QString, QString> &values)
{
    // Rows are loaded in full before counting, so a match far down a long ledger is not missed.
    m->fetchAll();
    for (int r = 0; r < m->rowCount(); ++r) {
        bool all = true;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            all = all && m->value(r, m->columnIndex(it.key())).toString() == it.value();
        if (all)
            return r;
    }
    return -1;
}

// Gives -1 when nothing is selected. selectedRows lists a row when all its columns are selected,
// so a single selected cell does not count.
int selectedRow(ui::DataGrid *grid)
{
    const auto rows = grid->view()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Sum of a column of the voucher view's lines.
double columnSum(TLPZF *view, const QString &field)
{
    double s = 0;
    const int c = view->lines()->columnIndex(field);
    for (int r = 0; r < view->lines()->rowCount(); ++r)
        s += view->lines()->value(r, c).toDouble();
    return s;
}

} // namespace

// Sets up fresh books, an open project and a window registry for each test, and undoes the shared
// state afterwards. app::state(), app::shell() and the inquiry connection are global, so anything
// SetUp puts there must be taken back in TearDown, or the next test inherits it.
class InquiryWindow : public ::testing::Test {
protected:
    // The books are built first, because the connection callback hands out the project that
    // belongs to them.
    void SetUp() override
    {
        books.build();
        app::state().projectOpen = true;
        app::state().xmmcnd = "测试公司-2024";
        // The callback captures this fixture and is called later, on demand. It must be withdrawn
        // before the fixture is destroyed.
        setInquiryConnection([this] { return books.fx.project(); });
        app::shell().registry = &registry;
    }
    void TearDown() override
    {
        // Windows opened through the registry are closed while the registry, the connection and
        // the project are still in place, since they may use them while closing.
        registry.closeAllToolWindows();
        app::shell().registry = nullptr;
        setInquiryConnection(nullptr);
        app::state().projectOpen = false;
        app::state().xmmcnd.clear();
    }
    // Makes an inquiry window outside the registry, owned by the test. The account has to be in
    // Edit1 before show(), because the first show event runs FormShow, which picks the opening tab
    // from it and does not run again.
    std::unique_ptr<TLSJCZ> window(const QString &code)
    {
        auto w = std::make_unique<TLSJCZ>(books.fx.project());
        w->Edit1->setText(code);
        w->show();
        return w;
    }

    // Members are destroyed in reverse order: the registry goes before the menu it points to, and
    // the books go before the dialog script, so messages raised while closing still have a
    // receiver.
    testkit::ScriptedDialogsGuard dialogs;
    InquiryBooks books;
    QMenu menu;
    app::WindowRegistry registry{&menu};
};

// An account in Edit1 opens its monthly ledger; an empty Edit1 opens the table of the node
// selected at the start.
TEST_F(InquiryWindow, OpensAtTheAccountsMonthlyLedgerOrTheFirstTable)
{
    auto w = window("1002");
    EXPECT_EQ(w->TNB->count(), 1);
    EXPECT_EQ(w->activeCaption(), "分类帐\\1002-银行存款");
    EXPECT_EQ(w->ComboBox1->count(), 2);
    auto *open = w->TreeView1->findItems("查帐库", Qt::MatchExactly).value(0);
    ASSERT_NE(open, nullptr);
    // The ledger took over the unused first page, and that page has no node under 查帐库; later tabs
    // do get one.
    EXPECT_EQ(open->childCount(), 0);
    // the account tree under 分类明细帐, nested by levels
    auto *accounts = w->TreeView1->findItems("分类明细帐", Qt::MatchExactly).value(0);
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->child(0)->text(0), "1002-银行存款");
    EXPECT_EQ(accounts->child(0)->childCount(), 2);

    auto plain = window("");
    EXPECT_EQ(plain->activeCaption(), "分类帐");  // node 1: the table of group 计算库
    EXPECT_GE(plain->modelOf(plain->GeTActiveDBGridEh())->columnIndex("YF"), 0);
}

TEST_F(InquiryWindow, DrillsFromMonthToDetailToVoucherAndSteps)
{
    auto w = window("1002");
    db::QueryModel *monthly = w->modelOf(w->GeTActiveDBGridEh());
    const int feb = findRow(monthly, {{"KMBH1", "1002"}, {"RQ1", "202402"}});
    ASSERT_GE(feb, 0);
    // A drill from the monthly ledger opens a detail tab in the same window, so no voucher view
    // comes back.
    EXPECT_EQ(w->dbgtableDblClick(feb), nullptr);
    EXPECT_EQ(w->activeCaption(), "明细帐\\1002-银行存款");
    ui::DataGrid *detailGrid = w->GeTActiveDBGridEh();
    db::QueryModel *detail = w->modelOf(detailGrid);
    const int at = selectedRow(detailGrid);
    ASSERT_GE(at, 0);
    // the first line of that month
    EXPECT_EQ(detail->value(at, detail->columnIndex("RQ1")).toString(), "20240203");
    // findRow stops at the first match, so equality also shows that the selection is on the
    // voucher's first line in this ledger and not on a later one.
    EXPECT_EQ(at, findRow(detail, {{"RQ1", "20240203"}, {"PZBH", "1"}}));

    // QPointer turns null if the view is deleted, which lets the checks after the caller has
    // closed notice a view that went with it.
    QPointer<TLPZF> view = w->dbgtableDblClick(at);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->key(), (VoucherKey{"20240203", "1", "记"}));
    EXPECT_EQ(view->lines()->rowCount(), 2);  // the whole voucher, not only the account's line
    // Both sides of a complete voucher add up to the same amount; with lines left out the sums
    // would differ.
    EXPECT_DOUBLE_EQ(columnSum(view, "JFJE"), columnSum(view, "DFJE"));
    EXPECT_EQ(view->grid()->footerText(view->lines()->columnIndex("JFJE")), "¥20.00");

    // The voucher before it in the books, by date and number.
    const auto earlier = books.fx.db().rows("SELECT PZRQ, PZBH, PZLX FROM PZK WHERE (PZRQ, length(PZBH), PZBH) < "
                                            "('20240203', 1, '1') ORDER BY PZRQ DESC, length(PZBH) DESC, PZBH DESC "
                                            "LIMIT 1");
    // PZBH is compared by length and then by text, so '9' comes before '10'; plain text order
    // would put '10' first.
    ASSERT_EQ(earlier.size(), 1);
    const VoucherKey before{earlier[0][0].toString(), earlier[0][1].toString(), earlier[0][2].toString()};
    // Closing the caller leaves the view able to step.
    w.reset();
    // Steps from voucher 1 to 2, back to 1, and back once more to the voucher the statement above
    // found, which may lie on an earlier date.
    view->nextButton()->click();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->key(), (VoucherKey{"20240203", "2", "记"}));
    EXPECT_DOUBLE_EQ(columnSum(view, "JFJE"), 5);
    view->previousButton()->click();
    EXPECT_EQ(view->key(), (VoucherKey{"20240203", "1", "记"}));
    view->previousButton()->click();
    EXPECT_EQ(view->key(), before);
    EXPECT_GT(view->lines()->rowCount(), 0);
    // The view outlives the window that opened it, so the test deletes it itself.
    delete view;
}

// A voucher deleted from the books after its ledger line was read opens as
// the notice that it is gone, with no lines and no sums of another voucher.
TEST_F(InquiryWindow, AVoucherDeletedAfterTheListWasReadOpensAsGone)
{
    // lxsflzmxz opens the ledger of the given kind for the account in Edit1, which skips the drill
    // through the monthly ledger.
    auto w = window("100201");
    w->lxsflzmxz("明细帐");
    db::QueryModel *detail = w->modelOf(w->GeTActiveDBGridEh());
    const int line = findRow(detail, {{"RQ1", "20240203"}, {"PZBH", "2"}});
    ASSERT_GE(line, 0);
    {
        // A second connection deletes the voucher, as another user of the same file would. The
        // detail model keeps the rows it has read, so the line can still be double-clicked. The
        // block ends the connection before the drill.
        auto beside = db::Database::open(books.fx.project()->path());
        beside->exec("DELETE FROM PZK WHERE PZRQ = '20240203' AND PZBH = '2'");
    }
    QPointer<TLPZF> view = w->dbgtableDblClick(line);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lines()->rowCount(), 0);
    EXPECT_TRUE(view->goneText().startsWith(QStringLiteral("凭证库中已没有这张凭证"))) << view->goneText().toStdString();
    delete view;
}

// The jump from a voucher line must find its way back although the inquiry has meanwhile moved to
// account 2202.
TEST_F(InquiryWindow, VoucherJumpsBackToTheSameDetailLine)
{
    // lcz hands out a window kept by the registry, so the test does not delete it; TearDown closes
    // it.
    TLSJCZ *w = lcz("100201");
    ASSERT_NE(w, nullptr);
    QPointer<TLSJCZ> guard(w);
    w->Edit1->setText("100201");
    w->lxsflzmxz("明细帐");
    db::QueryModel *detail = w->modelOf(w->GeTActiveDBGridEh());
    const int line = findRow(detail, {{"RQ1", "20240203"}, {"PZBH", "2"}});
    ASSERT_GE(line, 0);
    TLPZF *view = w->dbgtableDblClick(line);
    ASSERT_NE(view, nullptr);
    // move the inquiry elsewhere, then jump back from the voucher's 100201 line
    w->retarget("2202");
    // The jump takes its account from the voucher line it starts on, so the row with 100201 is
    // picked and not a line of the other side.
    const int mine = findRow(view->lines(), {{"KMBH", "100201"}});
    ASSERT_GE(mine, 0);
    view->jumpToDetail(mine);
    // The jump should reuse the open inquiry; the guard makes sure w still exists before it is
    // read again.
    ASSERT_TRUE(guard);
    EXPECT_EQ(w->activeCaption(), "明细帐\\1002-银行存款\\100201-工行");
    ui::DataGrid *grid = w->GeTActiveDBGridEh();
    // The expected row is looked up in the grid that is active after the jump, because row numbers
    // from the earlier model need not apply to it.
    EXPECT_EQ(selectedRow(grid), findRow(w->modelOf(grid), {{"RQ1", "20240203"}, {"PZBH", "2"}}));
}

// A second call of lcz returns the same window, moved to the new account; an empty code leaves
// account and tab as they were.
TEST_F(InquiryWindow, LczRetargetsTheOpenInquiry)
{
    TLSJCZ *first = lcz("1002");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->activeCaption(), "分类帐\\1002-银行存款");
    TLSJCZ *again = lcz("2202");
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->Edit1->text(), "2202");
    EXPECT_EQ(first->activeCaption(), "分类帐\\2202-应付账款");
    EXPECT_EQ(lcz(""), first);  // the 查账 button: only brought to the front
    EXPECT_EQ(first->activeCaption(), "分类帐\\2202-应付账款");

    app::state().projectOpen = false;
    // With the open inquiry gone, lcz would have to create a window, and that is refused without a
    // project.
    registry.closeAllToolWindows();
    EXPECT_EQ(lcz("1002"), nullptr);
    EXPECT_TRUE(dialogs->said("请建立并选择相应的项目！"));
}

TEST_F(InquiryWindow, LevelChangeRequeriesAndRenamesLedgerTabs)
{
    auto w = window("1002");
    // Collects the lengths of the account codes in column 0 of the active tab, leaving out rows
    // with a blank code. Rows for 1002 and 100201 give {4, 6}. It asks for the active grid on each
    // call, so it follows tab changes.
    auto codes = [&] {
        QSet<int> lengths;
        db::QueryModel *m = w->modelOf(w->GeTActiveDBGridEh());
        m->fetchAll();
        for (int r = 0; r < m->rowCount(); ++r)
            if (!m->value(r, 0).toString().isEmpty())
                lengths.insert(m->value(r, 0).toString().size());
        return lengths;
    };
    EXPECT_EQ(codes(), (QSet<int>{4}));
    w->ComboBox1->setCurrentIndex(1);
    // Level index 0 lists 4-digit codes; index 1 adds the 6-digit ones, hence {4, 6} for account
    // 1002.
    w->levelChanged();
    EXPECT_EQ(codes(), (QSet<int>{4, 6}));

    // a shorter level than the account is raised before the statement runs
    w->Edit1->setText("100201");
    w->ComboBox1->setCurrentIndex(0);
    w->levelChanged();
    EXPECT_EQ(w->activeCaption(), "分类帐\\1002-银行存款\\100201-工行");
    EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
    // Account 100201 has 6 digits, so at the 4-digit level it would have no rows. The level goes
    // up to index 1, and the parent's 4-digit row is not part of the result.
    EXPECT_EQ(codes(), (QSet<int>{6}));

    // a detail tab is renamed for the current account and re-queried
    w->lxsflzmxz("明细帐");
    w->Edit1->setText("100202");
    w->levelChanged();
    EXPECT_EQ(w->activeCaption(), "明细帐\\1002-银行存款\\100202-建行");
    auto *open = w->TreeView1->findItems("查帐库", Qt::MatchExactly).value(0);
    EXPECT_EQ(open->child(0)->text(0), "明细帐\\1002-银行存款\\100202-建行");
    EXPECT_EQ(codes(), (QSet<int>{6}));
}

TEST_F(InquiryWindow, RowWithoutAccountAndRefreshOfATableSayWhy)
{
    // Registered before the window is created, because the tree is filled on the first show. klx 1
    // places the table in the group 计算库.
    books.fx.db().exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (4, '月份表', 'flzyf', 1, "
                       "'计算库')");
    auto w = window("");
    auto *node = w->TreeView1->findItems("月份表", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(node, nullptr);
    w->clickshow(node);
    EXPECT_EQ(w->activeCaption(), "月份表");
    EXPECT_EQ(w->dbgtableDblClick(0), nullptr);
    EXPECT_EQ(dialogs->last(), "所选行没有科目编号，不能查帐");
    // The two tabs are 分类帐 from the first show and 月份表 from the click; the failed drill added
    // none.
    EXPECT_EQ(w->TNB->count(), 2);  // nothing opened

    w->ToolButton2Click();
    EXPECT_EQ(dialogs->last(), "请选分类帐或明细帐,然后执行格式刷新");
    w->levelChanged();
    EXPECT_EQ(w->activeCaption(), "月份表");  // table tabs keep their name
}

// A node with accounts below it opens the monthly ledger, a node without children the detail
// ledger.
TEST_F(InquiryWindow, AccountNodesOpenMonthlyForParentsAndDetailForLeaves)
{
    auto w = window("");
    auto *accounts = w->TreeView1->findItems("分类明细帐", Qt::MatchExactly).value(0);
    ASSERT_NE(accounts, nullptr);
    QTreeWidgetItem *bank = accounts->child(0);
    w->clickshow(bank);
    EXPECT_EQ(w->activeCaption(), "分类帐\\1002-银行存款");
    w->clickshow(bank->child(0));
    EXPECT_EQ(w->activeCaption(), "明细帐\\1002-银行存款\\100201-工行");
    const int tabs = w->TNB->count();
    w->clickshow(bank);  // open already: only activated
    EXPECT_EQ(w->TNB->count(), tabs);
    EXPECT_EQ(w->activeCaption(), "分类帐\\1002-银行存款");
}

TEST_F(InquiryWindow, TabsCloseAndWrap)
{
    auto w = window("1002");
    w->lxsflzmxz("明细帐");
    w->Edit1->setText("2202");
    w->lxsflzmxz("分类帐");
    // The pages are now 0: monthly ledger of 1002, 1: its detail ledger, 2: monthly ledger of
    // 2202.
    ASSERT_EQ(w->TNB->count(), 3);
    w->TNB->setCurrentIndex(2);
    // Forward from the last page, 2, wraps to 0; back from 0 wraps to 2.
    w->stepTab(true);
    EXPECT_EQ(w->TNB->currentIndex(), 0);
    w->stepTab(false);
    EXPECT_EQ(w->TNB->currentIndex(), 2);

    // closing the first page moves the second tab's statement into it
    w->TNB->setCurrentIndex(0);
    w->BtnCloseClick();
    ASSERT_EQ(w->TNB->count(), 2);
    EXPECT_EQ(w->TNB->tabText(0), "明细帐\\1002-银行存款");
    db::QueryModel *m = w->modelOf(w->GeTActiveDBGridEh());
    // The caption alone would not show that the query moved too, so a column of the detail ledger
    // is looked for.
    EXPECT_GE(m->columnIndex("PZBH"), 0);
    auto *open = w->TreeView1->findItems("查帐库", Qt::MatchExactly).value(0);
    EXPECT_EQ(open->childCount(), 1);  // the moved tab's node went with it
    w->TNB->setCurrentIndex(1);
    w->BtnCloseClick();
    w->BtnCloseClick();
    EXPECT_EQ(w->TNB->count(), 1);
    // The last page is never removed: closing it leaves one page with the neutral caption, ready
    // to be used by the next tab opened.
    EXPECT_EQ(w->TNB->tabText(0), "表名...");
    // with nothing open the buttons say so
    const std::pair<const char *, const char *> nothingOpen[] = {
        {"BtnClose", "没有打开的库表"},
        {"BitBtn2", "没有打开的库表，无页可翻"},
        {"BitBtn3", "没有打开的库表，无页可翻"},
    };
    for (const auto &[button, says] : nothingOpen) {
        // Cleared for each button, so the message checked below cannot be one left by the button
        // before.
        dialogs->shown.clear();
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QString::fromUtf8(says)) << button;
    }
}

TEST_F(InquiryWindow, ColumnChooserHidesAndShowsColumnsAndARefreshKeepsThem)
{
    auto w = window("1002");
    w->lxsflzmxz("明细帐");
    ui::DataGrid *grid = w->GeTActiveDBGridEh();
    const int rows = grid->model()->rowCount();
    {
        // The dialog is driven without being shown modally. Its list follows the grid's column
        // order, so item 3 stands for column 3, and Button1Click applies the ticks.
        TlTZZDF dialog(grid);
        ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 10);
        EXPECT_EQ(dialog.ListView1->topLevelItem(3)->text(0), "凭证类型");
        // Untick 凭证类型 and 摘要.
        dialog.ListView1->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        dialog.ListView1->topLevelItem(5)->setCheckState(0, Qt::Unchecked);
        dialog.Button1Click();
    }
    EXPECT_TRUE(grid->view()->isColumnHidden(3));
    EXPECT_TRUE(grid->view()->isColumnHidden(5));
    EXPECT_FALSE(grid->view()->isColumnHidden(4));
    EXPECT_EQ(grid->model()->rowCount(), rows);  // nothing reloaded

    // A format refresh re-queries the tab but keeps what the user hid.
    w->ToolButton2Click();
    EXPECT_TRUE(grid->view()->isColumnHidden(3));
    EXPECT_TRUE(grid->view()->isColumnHidden(5));

    // The hidden columns are listed unticked and come back; cancelling changes nothing.
    {
        // A new dialog takes its ticks from the grid's present state, which is how the columns
        // hidden earlier appear unticked.
        TlTZZDF dialog(grid);
        EXPECT_EQ(dialog.ListView1->topLevelItem(3)->checkState(0), Qt::Unchecked);
        dialog.ListView1->topLevelItem(3)->setCheckState(0, Qt::Checked);
        dialog.reject();
    }
    EXPECT_TRUE(grid->view()->isColumnHidden(3));
    {
        TlTZZDF dialog(grid);
        for (int i = 0; i < dialog.ListView1->topLevelItemCount(); ++i)
            dialog.ListView1->topLevelItem(i)->setCheckState(0, i == 3 ? Qt::Checked : Qt::Unchecked);
        dialog.Button1Click();
    }
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(grid->view()->isColumnHidden(c), c != 3) << c;
}

TEST_F(InquiryWindow, DeletingAnIntermediateTableRemovesOnlyItsRegistration)
{
    auto &db = books.fx.db();
    db.exec("CREATE TABLE zfindtwo1 (KMBH TEXT)");
    // The same name is registered under kinds 2 and 0 in all three tables, so the deletion has to
    // tell them apart by klx and not by name alone.
    for (int klx : {2, 0}) {
        db.execute("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (1, '第1次中间结果库', 'zfindtwo1', "
                   "?1, '中间库')",
                   {klx});
        db.execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamee) VALUES (?1, '第1次中间结果库', "
                   "'zfindtwo1', 1, 'KMBH')",
                   {klx});
        db.execute("INSERT INTO zfind3v2 (bh, knamec, klx, zdnamec) VALUES (1, '第1次中间结果库', ?1, '科目编号')",
                   {klx});
    }
    // Counts over both kinds: 2 while nothing is deleted, 1 once the kind-2 row is gone.
    auto count = [&](const char *table) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE knamec = '第1次中间结果库'").arg(table)).toInt();
    };

    // The inquiry lists computed tables only: on one of them the command deletes nothing.
    auto w = window("");
    auto *node = w->TreeView1->findItems("分类帐", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(node, nullptr);
    w->TreeView1->setCurrentItem(node);
    w->N2Click();
    for (const char *t : {"zfind1v2", "zfind2v2", "zfind3v2"})
        EXPECT_EQ(count(t), 2) << t;

    query::deleteIntermediateRegistration(db, "第1次中间结果库");
    for (const char *t : {"zfind1v2", "zfind2v2", "zfind3v2"})
        EXPECT_EQ(count(t), 1) << t;  // the kind-0 rows of the same name stay
    // The deletion removes registration rows; the data table itself stays, as do the registrations
    // of other names.
    EXPECT_TRUE(db.tableExists("zfindtwo1"));
    EXPECT_GT(db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = '分类帐'").toInt(), 0);
}

TEST_F(InquiryWindow, VoucherLayoutButtonEditsTheLayoutForTheNextLoad)
{
    auto w = window("100201");
    w->lxsflzmxz("明细帐");
    db::QueryModel *detail = w->modelOf(w->GeTActiveDBGridEh());
    const int line = findRow(detail, {{"RQ1", "20240203"}, {"PZBH", "2"}});
    QPointer<TLPZF> view = w->dbgtableDblClick(line);
    ASSERT_TRUE(view);
    const int kmmc = view->lines()->columnIndex("KMMC");
    ASSERT_GE(kmmc, 0);
    ASSERT_FALSE(view->grid()->view()->isColumnHidden(kmmc));

    QString target;
    // Queued before the click, because the modal dialog holds up the click until it closes; the
    // timer then fires inside the dialog's event loop. The captured locals stay alive for that
    // time.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<query::Tzfindf6 *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves just the lambda, not the test, so target stays empty and the
        // title check further down fails as well.
        ASSERT_NE(dialog, nullptr);
        target = dialog->windowTitle();
        query::FieldDisplaySettings &s = dialog->settings();
        s.setValue(s.rowOf("科目名称"), "showyn", "否");
        dialog->accept();
    });
    view->findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(target, "字段高级设置");
    EXPECT_FALSE(view->grid()->view()->isColumnHidden(kmmc));  // the voucher on screen is not reloaded
    // Lshow loads the voucher again, and the changed layout takes effect at that point.
    view->Lshow();
    EXPECT_TRUE(view->grid()->view()->isColumnHidden(kmmc));
    // The voucher table's own layout (kind 0) is untouched.
    EXPECT_EQ(books.fx.db()
                  .scalar("SELECT showyn FROM zfind2v2 WHERE klx = 0 AND knamec = '凭证库' AND zdnamee = 'KMMC'")
                  .toString(),
              "是");
    view->close();
}

TEST_F(InquiryWindow, AccountTreeComesFromTheLedgerCacheOfTheWorkingFolder)
{
    QTemporaryDir work;
    app::state().workpath = work.path() + "/";
    auto &db = books.fx.db();
    // Per-account ledgers registered for 100201 and 2202 only (the ledger
    // run registered every account).
    db.exec("DELETE FROM zfind1v2 WHERE klx = 4");
    for (const char *code : {"100201", "2202"})
        db.execute("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES (1, ?1, 'mxz', 4, '分类明细帐')",
                   {QString::fromLatin1(code)});
    // The nodes under a node in tree order, one '>' per level below it.
    auto texts = [](QTreeWidgetItem *node) {
        QStringList out;
        // A std::function, because the lambda has to call itself by name, which an auto variable
        // does not allow here.
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *n, int depth) {
            for (int i = 0; i < n->childCount(); ++i) {
                out << QString(depth, '>') + n->child(i)->text(0);
                walk(n->child(i), depth + 1);
            }
        };
        walk(node, 0);
        return out;
    };
    {
        auto w = window("");
        auto *accounts = w->TreeView1->findItems("分类明细帐", Qt::MatchExactly).value(0);
        ASSERT_NE(accounts, nullptr);
        // The ancestors of the registered accounts come along; 100202 does not.
        EXPECT_EQ(texts(accounts), (QStringList{"1002-银行存款", ">100201-工行", "2202-应付账款"}));
        w->clickshow(accounts->child(0)->child(0));
        EXPECT_EQ(w->activeCaption(), "明细帐\\1002-银行存款\\100201-工行");
    }
    EXPECT_TRUE(QFileInfo::exists(work.filePath("zfind1")));

    // Once written the cache is what the tree shows, until the ledger run deletes it.
    db.exec("DELETE FROM zfind1v2 WHERE klx = 4");
    {
        auto w = window("");
        auto *accounts = w->TreeView1->findItems("分类明细帐", Qt::MatchExactly).value(0);
        // The registrations are gone, yet both top accounts, 1002 and 2202, are still listed from
        // the file.
        EXPECT_EQ(accounts->childCount(), 2);
    }
    // An unreadable cache: no accounts and no message.
    {
        QFile f(work.filePath("zfind1"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second line is indented by three tabs directly below a line with none, so it has no
        // parent at the levels between. Leaving the block closes the file, which puts the text on
        // disk before the next window reads it.
        f.write("1002-a\r\n\t\t\t100201-b\r\n");
    }
    // The count is compared before and after, since messages from earlier steps may already be in
    // the list.
    const qsizetype messages = dialogs->shown.size();
    auto w = window("");
    EXPECT_EQ(w->TreeView1->findItems("分类明细帐", Qt::MatchExactly).value(0)->childCount(), 0);
    EXPECT_EQ(dialogs->shown.size(), messages);
    // The folder is deleted at the end of the test, so the global path to it is cleared for the
    // tests that follow.
    app::state().workpath.clear();
}

TEST_F(InquiryWindow, AccountPickerSetsTheAccountWithoutRefreshing)
{
    QTemporaryDir work;
    app::state().workpath = work.path() + "/";
    auto w = window("1002");
    const QString caption = w->activeCaption();
    // Runs once the picker's event loop has started; queued after the click it would come too
    // late, as the click returns when the picker has closed.
    QTimer::singleShot(0, [] {
        auto *picker = qobject_cast<app::Tlkmf *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        const auto found = picker->treeView()->findItems("100202", Qt::MatchStartsWith | Qt::MatchRecursive);
        // Exactly one node may match, otherwise the test could pick a different account from the
        // one it checks.
        ASSERT_EQ(found.size(), 1);
        picker->treeView()->setCurrentItem(found.first());
        picker->Button1Click();
    });
    w->findChild<QPushButton *>("ToolButton1")->click();
    EXPECT_EQ(w->Edit1->text(), "100202");
    EXPECT_EQ(w->activeCaption(), caption);  // nothing re-queried until a refresh
    w->ToolButton2Click();
    // The refresh reads Edit1 again, so the tab is renamed and queried for the account picked
    // before.
    EXPECT_EQ(w->activeCaption(), "分类帐\\1002-银行存款\\100202-建行");
    app::state().workpath.clear();
}

TEST_F(InquiryWindow, GridPopupsOfferCopyAndSend)
{
    auto texts = [](const QMenu &menu) {
        QStringList out;
        for (QAction *a : menu.actions())
            out << a->text();
        return out;
    };
    auto w = window("100201");
    w->lxsflzmxz("明细帐");
    QMenu inquiryMenu;
    w->gridMenu(inquiryMenu, w->GeTActiveDBGridEh());
    EXPECT_EQ(texts(inquiryMenu), (QStringList{"复制", "另存中间库", "发送至底稿", "另存临时底稿", "全选"}));

    db::QueryModel *detail = w->modelOf(w->GeTActiveDBGridEh());
    QPointer<TLPZF> view = w->dbgtableDblClick(findRow(detail, {{"RQ1", "20240203"}, {"PZBH", "2"}}));
    ASSERT_TRUE(view);
    QMenu voucherMenu;
    view->gridMenu(voucherMenu);
    EXPECT_EQ(texts(voucherMenu), (QStringList{"全选", "复制", "另存中间库", "另存临时底稿", "发送至底稿", "发送至待查凭证",
                                               "发送至查证表"}));
    // 发送至底稿 sends the whole voucher: with no paper open it says so, and every line was selected.
    view->grid()->view()->clearSelection();
    // Entry 4 is 发送至底稿 in the order checked above. The selection was cleared first, so the
    // selected rows counted next come from the command itself.
    voucherMenu.actions()[4]->trigger();
    EXPECT_EQ(view->grid()->view()->selectionModel()->selectedRows().size(), view->lines()->rowCount());
    EXPECT_TRUE(dialogs->said("没有打开工作底稿"));
    view->close();
}

// The detail ledger shows whole dates, types and directions: every column is
// at least as wide as its widest shown text and its title in the grid's font;
// a width the user drags survives the next query of the tab.
TEST_F(InquiryWindow, DetailColumnsFitTheirTextAndKeepTheUsersWidths)
{
    auto w = window("1002");
    w->lxsflzmxz("明细帐");
    ui::DataGrid *grid = w->GeTActiveDBGridEh();
    db::QueryModel *m = w->modelOf(grid);
    ASSERT_GT(m->rowCount(), 0);
    QTableView *view = grid->view();
    const QFontMetrics cells = view->fontMetrics();
    const QFontMetrics titles = view->horizontalHeader()->fontMetrics();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        int widest = titles.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString());
        // cellText gives the text as the grid shows it, which can be longer than the raw value,
        // for example with a formatted amount.
        for (int r = 0; r < m->rowCount(); ++r)
            widest = qMax(widest, cells.horizontalAdvance(grid->cellText(r, c)));
        // The width must exceed the text, not just equal it, because a cell also needs room for
        // its margins.
        EXPECT_GT(view->columnWidth(c), widest) << m->columnNames().value(c).toStdString();
    }
    const int date = m->columnIndex("RQ1");
    ASSERT_GE(date, 0);
    bool wholeDate = false;  // yyyymmdd on the voucher lines
    // One 8-character date is enough: other rows of the ledger may show a shorter text in this
    // column.
    for (int r = 0; r < m->rowCount(); ++r)
        wholeDate = wholeDate || grid->cellText(r, date).size() == 8;
    EXPECT_TRUE(wholeDate);

    view->horizontalHeader()->resizeSection(date, 150);  // as a drag does
    w->Edit1->setText("100201");
    w->lxsflzmxz("明细帐");
    ui::DataGrid *again = w->GeTActiveDBGridEh();
    // 100201 has its own caption and so its own tab and grid. The width still carries over because
    // it is kept by table and field, not by tab.
    EXPECT_EQ(again->view()->columnWidth(w->modelOf(again)->columnIndex("RQ1")), 150);
}
