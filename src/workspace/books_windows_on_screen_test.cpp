// Every tab, list and voucher shows the books it says it shows, on the
// README's project by clicks on an X display (ctest's
// books_windows_on_screen_* under openbox): 查账's tabs each say which books
// they show when the books are converted and rebuilt beside the program, and
// 标准格式刷新 clears only the tab it read; 调整分录汇总 hears an entry
// written beside it; a voucher replaced under its key is offered, not shown
// as the row's; a sampling result raises no line for its own run; a drill
// from a 本年累计 row keeps its account.
#include "analysis/ageing_window.h"
#include "analysis/direction_window.h"
#include "app/data_changed_line.h"
#include "app/stale_ledger_line.h"
#include "books/account_inquiry_window.h"
#include "books/trial_balance_window.h"
#include "books/voucher_books_windows.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "platform/db/table_watch.h"
#include "platform/ui/data_grid.h"
#include "query/result_window.h"
#include "query/sampling_window.h"
#include "reports/adjustment_summary_window.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "workspace/query_on_screen_fixture.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStyleOptionGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class BooksWindowsOnScreen : public app::QueryOnScreen {
protected:
    // 余额表 → a double click on the account's row: the 查账 it opens.
    books::TLSJCZ *inquiryFromBalances(const QString &kmbh)
    {
        auto *balances = openTool<books::TLBARF>("N8Click");
        if (!balances)
            return nullptr;
        const int row = rowWith(balances->model(), "KMBH", kmbh);
        EXPECT_GE(row, 0) << kmbh.toStdString();
        doubleClickRow(balances->grid(), row);
        books::TLSJCZ *inquiry = nullptr;
        EXPECT_TRUE(waitFor([&] { return (inquiry = qobject_cast<books::TLSJCZ *>(shownWindow("ad::books::TLSJCZ"))); }))
            << "the double click opened no 查账";
        if (inquiry)
            EXPECT_TRUE(testkit::waitForFrame(inquiry));
        drain();
        return inquiry;
    }
    // A click on the account's node under 分类明细帐.
    void clickAccountNode(books::TLSJCZ *inquiry, const QString &kmbh)
    {
        QTreeWidgetItem *node = nullptr;
        for (QTreeWidgetItemIterator it(inquiry->TreeView1); *it && !node; ++it)
            if ((*it)->text(0).startsWith(kmbh + "-"))
                node = *it;
        ASSERT_NE(node, nullptr) << kmbh.toStdString();
        clickItem(inquiry->TreeView1, node);
        drain();
    }
    static int tabOf(books::TLSJCZ *inquiry, const QString &caption)
    {
        for (int i = 0; i < inquiry->TNB->count(); ++i)
            if (inquiry->TNB->tabText(i).startsWith(caption))
                return i;
        return -1;
    }
    static void clickTab(books::TLSJCZ *inquiry, int index)
    {
        QTabBar *bar = inquiry->TNB->tabBar();
        testkit::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        drain();
    }
    // What each tab of 查账 says: its caption, its stale-ledger line, its changed-data line.
    static QStringList tabLines(books::TLSJCZ *inquiry)
    {
        QStringList out;
        for (int i = 0; i < inquiry->TNB->count(); ++i)
            out << QStringLiteral("%1 | %2 | %3")
                       .arg(inquiry->TNB->tabText(i), app::staleLedgerLineShown(inquiry->TNB->widget(i)),
                            app::dataChangedLineText(inquiry->TNB->widget(i)));
        return out;
    }
};

// 查账 at 1002 with three tabs; vouchers converted beside it, a tab read
// then; the ledger rebuilt beside it, another read: each tab says which
// books it shows, the window answers for the tab in view, and 标准格式刷新
// clears only what it read again.
TEST_F(BooksWindowsOnScreen, InquiryTabsEachSayWhichBooksTheyShow)
{
    const QString key = readmeKey;
    books::TLSJCZ *inquiry = inquiryFromBalances("1002");
    ASSERT_NE(inquiry, nullptr);
    ASSERT_TRUE(inquiry->activeCaption().startsWith(QStringLiteral("分类帐"))) << inquiry->activeCaption().toStdString();
    // The monthly ledger's first voucher month drills to the detail ledger.
    doubleClickRow(inquiry->GeTActiveDBGridEh(), 0);
    ASSERT_GE(tabOf(inquiry, QStringLiteral("明细帐")), 0) << tabLines(inquiry).join('\n').toStdString();
    const int monthly = tabOf(inquiry, QStringLiteral("分类帐"));
    const int detail = tabOf(inquiry, QStringLiteral("明细帐"));
    lookEverywhere();
    for (const QString &line : tabLines(inquiry))
        EXPECT_TRUE(line.endsWith(QStringLiteral(" |  | "))) << line.toStdString();

    // Other vouchers converted beside the program: a tab opened now reads
    // the older ledger and says so; the tabs read before say nothing of it.
    adtoolBeside({"convert", "--project", key, "--source", otherBooks(2)});
    dialogs->shown.clear();
    clickAccountNode(inquiry, "1122");
    const int third = inquiry->TNB->currentIndex();
    ASSERT_NE(third, monthly);
    ASSERT_NE(third, detail);
    EXPECT_EQ(dialogs->shown.size(), 1u) << "the stale ledger said once";
    EXPECT_EQ(app::staleLedgerLineShown(inquiry->TNB->widget(third)), app::staleLedgerLineText());
    EXPECT_EQ(app::staleLedgerLineShown(inquiry->TNB->widget(monthly)), QString());
    EXPECT_EQ(app::staleLedgerLineShown(inquiry), app::staleLedgerLineText()) << "the tab in view";

    // The ledger rebuilt beside: every tab read before says it keeps or
    // read again what it showed; a tab opened now shows the new books and
    // says nothing.
    adtoolBeside({"ledger", "--project", key});
    ASSERT_TRUE(waitFor([&] {
        lookEverywhere();
        return !app::dataChangedLineText(inquiry->TNB->widget(monthly)).isEmpty() &&
               !app::dataChangedLineText(inquiry->TNB->widget(detail)).isEmpty() &&
               !app::dataChangedLineText(inquiry->TNB->widget(third)).isEmpty();
    })) << tabLines(inquiry).join('\n').toStdString();
    // 1122's tab read the whole new ledger again: no stale-ledger line stays
    // over its current figures, on the tab nor on the window.
    EXPECT_EQ(app::dataChangedLineText(inquiry->TNB->widget(third)), db::QueryModel::reloadedNotice());
    ASSERT_TRUE(waitFor([&] {
        return app::staleLedgerLineShown(inquiry->TNB->widget(third)).isEmpty() && !app::showsStaleLedgerLine(inquiry);
    })) << tabLines(inquiry).join('\n').toStdString();
    clickAccountNode(inquiry, "1602");
    const int fourth = inquiry->TNB->currentIndex();
    EXPECT_EQ(app::dataChangedLineText(inquiry->TNB->widget(fourth)), QString());
    EXPECT_EQ(app::staleLedgerLineShown(inquiry->TNB->widget(fourth)), QString());
    EXPECT_EQ(app::dataChangedLineText(inquiry), QString()) << "the new tab shows the books as they are";
    EXPECT_FALSE(app::showsStaleLedgerLine(inquiry));
    // The tabs read before keep saying it, whichever tab is in view.
    clickTab(inquiry, monthly);
    EXPECT_FALSE(app::dataChangedLineText(inquiry).isEmpty());
    for (int tab : {monthly, detail, third})
        EXPECT_FALSE(app::dataChangedLineText(inquiry->TNB->widget(tab)).isEmpty()) << tabLines(inquiry).join('\n').toStdString();
    EXPECT_EQ(app::staleLedgerLineShown(inquiry->TNB->widget(third)), QString());

    // 1122's tab, its account typed, 标准格式刷新: that tab is read again
    // and its lines go; the tabs not read again keep theirs.
    clickTab(inquiry, third);
    ASSERT_TRUE(testkit::typeOver(inquiry->Edit1, QStringLiteral("1122")));
    click(inquiry->findChild<QPushButton *>("ToolButton2"));
    drain();
    ASSERT_EQ(inquiry->TNB->currentIndex(), third) << tabLines(inquiry).join('\n').toStdString();
    EXPECT_EQ(app::staleLedgerLineShown(inquiry->TNB->widget(third)), QString()) << tabLines(inquiry).join('\n').toStdString();
    EXPECT_EQ(app::dataChangedLineText(inquiry->TNB->widget(third)), QString());
    EXPECT_EQ(app::dataChangedLineText(inquiry), QString());
    for (int tab : {monthly, detail})
        EXPECT_FALSE(app::dataChangedLineText(inquiry->TNB->widget(tab)).isEmpty())
            << "a tab not read again keeps its line\n" << tabLines(inquiry).join('\n').toStdString();
    app::onscreen::screenshot("inquiry-tabs");
}

// 余额表 with 冻结 6 typed into its box: the frozen block leaves room right
// of it for the widest scrolled column, or the window says how many it can
// freeze and freezes those; a narrower window gives up frozen columns and a
// wider one takes them back, never more than the box says.
TEST_F(BooksWindowsOnScreen, FreezingLeavesRoomForAWholeScrolledColumn)
{
    auto *balances = openTool<books::TLBARF>("N8Click");
    ASSERT_NE(balances, nullptr);
    ui::DataGrid *grid = balances->grid();
    QTableView *view = grid->view();
    ASSERT_TRUE(waitFor([&] { return balances->model()->rowCount() > 0; })) << "余额表 shows no rows";
    auto *frozen = balances->findChild<QSpinBox *>("SpinEdit1");
    ASSERT_TRUE(frozen && frozen->isVisible());
    const auto roomForOne = [&] {
        int widest = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c) && (!grid->frozenView() || grid->frozenView()->isColumnHidden(c)))
                widest = qMax(widest, view->columnWidth(c));
        return view->viewport()->width() >= widest;
    };
    const auto widths = [&] {
        QStringList out;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            out << QStringLiteral("%1%2:%3").arg(view->isColumnHidden(c) ? "h" : "").arg(c).arg(view->columnWidth(c));
        return QStringLiteral("grid %1, view %2, cells %3 wide, frozen block %4; ")
                   .arg(grid->width())
                   .arg(view->width())
                   .arg(view->viewport()->width())
                   .arg(grid->frozenView() && grid->frozenView()->isVisible() ? grid->frozenView()->width() : 0)
            + out.join(' ');
    };
    const auto told = [&](const QString &words) {
        for (const auto &shown : dialogs->shown)
            if (shown.text.contains(words))
                return true;
        return false;
    };
    dialogs->shown.clear();
    ASSERT_TRUE(testkit::mouseClick(frozen, Qt::LeftButton, {}, QPoint(frozen->width() / 3, frozen->height() / 2)));
    testkit::keyClick(frozen, Qt::Key_A, Qt::ControlModifier);
    testkit::keyClicks(frozen, "6");
    testkit::keyClick(frozen, Qt::Key_Tab);
    // Six frozen, or fewer and the window says so.
    ASSERT_TRUE(waitFor([&] {
        drain();
        return grid->frozenColumnsShown() > 0 && roomForOne()
            && (grid->frozenColumnsShown() == 6 || told(QStringLiteral("最多可冻结")));
    })) << grid->frozenColumnsShown() << " frozen; said: " << dialogs->last().toStdString() << "; " << widths().toStdString();
    EXPECT_EQ(frozen->value(), grid->frozenColumnsShown()) << "the box says what is frozen";
    if (grid->frozenColumnsShown() < 6)
        EXPECT_TRUE(told(QStringLiteral("最多可冻结 %1 列").arg(grid->frozenColumnsShown())))
            << dialogs->last().toStdString();
    lookAt(balances, "frozen");

    // Narrowed: the block gives up columns; widened back: it takes them again.
    const int asked = frozen->value();
    const QSize size = balances->size();
    balances->resize(size.width() / 2, size.height());
    ASSERT_TRUE(waitFor([&] { return balances->width() < size.width() && grid->frozenColumnsShown() < asked && roomForOne(); }))
        << grid->frozenColumnsShown() << " frozen at " << balances->width() << " pixels; " << widths().toStdString();
    balances->resize(size);
    ASSERT_TRUE(waitFor([&] { return balances->width() == size.width() && grid->frozenColumnsShown() == asked && roomForOne(); }))
        << grid->frozenColumnsShown() << " frozen at " << balances->width() << " pixels";
}

// A double click on the 本年累计 row of 分类帐\1002 (no account of its own)
// opens 1002's detail ledger, not every account's; 余额表 sending 查账 to
// another account leaves 查账 where the user moved it.
TEST_F(BooksWindowsOnScreen, ADrillFromAYearTotalKeepsTheAccount)
{
    books::TLSJCZ *inquiry = inquiryFromBalances("1002");
    ASSERT_NE(inquiry, nullptr);
    ui::DataGrid *grid = inquiry->GeTActiveDBGridEh();
    auto *model = inquiry->modelOf(grid);
    const int zy = model->columnIndex("ZY");
    ASSERT_GE(zy, 0);
    int total = -1;
    for (int r = 0; r < model->rowCount() && total < 0; ++r)
        if (model->value(r, zy).toString().contains(QStringLiteral("本年累计")))
            total = r;
    ASSERT_GE(total, 0) << "no 本年累计 row";
    doubleClickRow(grid, total);
    EXPECT_EQ(inquiry->Edit1->text(), QStringLiteral("1002"));
    EXPECT_TRUE(inquiry->activeCaption().startsWith(QStringLiteral("明细帐\\1002"))) << inquiry->activeCaption().toStdString();
    auto *detail = inquiry->modelOf(inquiry->GeTActiveDBGridEh());
    const int account = detail->columnIndex("KMBH1");
    ASSERT_GE(account, 0);
    for (int r = 0; r < detail->rowCount() && r < 200; ++r) {
        const QString code = detail->value(r, account).toString();
        EXPECT_TRUE(code.isEmpty() || code.startsWith(QStringLiteral("1002"))) << "row " << r << ": " << code.toStdString();
    }

    // The user moves 查账 aside; 余额表 sends it to 1122: it stays there.
    const QRect screen = inquiry->screen()->availableGeometry();
    inquiry->resize(qMin(inquiry->width(), screen.width() / 2), inquiry->height());
    inquiry->move(screen.left(), inquiry->y());
    ASSERT_TRUE(waitFor([&] { return app::placement::frame(inquiry).left() <= screen.left() + 2; }));
    drain();
    const QRect moved = app::placement::frame(inquiry);
    auto *balances = qobject_cast<books::TLBARF *>(shownWindow("ad::books::TLBARF"));
    ASSERT_NE(balances, nullptr);
    balances->raise();
    balances->activateWindow();
    drain();
    doubleClickRow(balances->grid(), rowWith(balances->model(), "KMBH", "1122"));
    ASSERT_TRUE(waitFor([&] { return inquiry->Edit1->text() == QStringLiteral("1122"); }));
    drain();
    EXPECT_EQ(app::placement::frame(inquiry).topLeft(), moved.topLeft()) << "查账 left the place the user gave it";
}

// 调整分录汇总 lists one entry; a second written beside the program: the
// list says it keeps what it read, and 明细 reads both.
TEST_F(BooksWindowsOnScreen, AdjustmentSummaryHearsAnEntryAddedBeside)
{
    const QString path = app::dataModule().database(app::state().xmalias)->path();
    const QString entry = QStringLiteral("INSERT INTO ztzflk2 (sjjd, kmbh, kmmc, jf, df, yn, sm, bh, bh1, bh2, bh3) VALUES "
                                         "(?1, ?2, ?3, ?4, ?5, '调整', '', ?6, 0, 0, ?7)");
    auto writeEntry = [&](int bh) {
        auto beside = db::Database::open(path);
        db::Transaction tx(*beside);
        beside->execute(entry, {QStringLiteral("审计实施"), QString(), QString(), 0.0, 0.0, bh, 0});
        beside->execute(entry, {QString(), "1002", QStringLiteral("银行存款"), 100.0 * bh, 0.0, bh, 1});
        beside->execute(entry, {QString(), "1122", QStringLiteral("应收账款"), 0.0, 100.0 * bh, bh, 2});
        tx.commit();
    };
    writeEntry(1);
    bool seen = false;
    whileModal("ad::reports::Tzbbf5", [&] { clickMenu("N40Click"); }, [&](QWidget *w) {
        auto *summary = qobject_cast<reports::Tzbbf5 *>(w);
        ui::DataGrid *grid = summary->grid(reports::EntryKind::Adjusting);
        ASSERT_EQ(grid->model()->rowCount(), 3);
        QWidget *box = grid->parentWidget();
        EXPECT_EQ(app::dataChangedLineText(box), QString());
        writeEntry(2);
        ASSERT_TRUE(waitFor([&] { return !app::dataChangedLineText(box).isEmpty(); }))
            << "the list never said an entry was written beside it";
        EXPECT_EQ(app::dataChangedLineText(box), db::QueryModel::keptNotice());
        EXPECT_EQ(grid->model()->rowCount(), 3) << "it says it keeps what it read";
        EXPECT_EQ(app::dataChangedLineText(summary->grid(reports::EntryKind::Reclassifying)->parentWidget()), QString())
            << "the reclassifying list heard of no change of its own";
        // The line stands under the box's caption "调整分录", which stays in sight.
        if (auto *group = qobject_cast<QGroupBox *>(box)) {
            auto *line = box->findChild<QLabel *>("dataChangedLine", Qt::FindDirectChildrenOnly);
            ASSERT_NE(line, nullptr);
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.textAlignment = group->alignment();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect caption =
                group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            EXPECT_FALSE(line->geometry().intersects(caption))
                << "the line covers the caption: line at y " << line->y() << ", caption to " << caption.bottom();
            EXPECT_GE(grid->y(), line->geometry().bottom()) << "the grid under the line";
        }
        app::onscreen::screenshot("adjustment-summary-changed");
        // 明细 reads both entries; the line goes.
        testkit::mouseClick(summary->detailButton(), Qt::LeftButton, {}, QPoint(6, summary->detailButton()->height() / 2));
        drain();
        EXPECT_EQ(grid->model()->rowCount(), 6);
        EXPECT_EQ(app::dataChangedLineText(box), QString());
        seen = true;
    });
    EXPECT_TRUE(seen) << "调整分录汇总 did not open";
}

// 查账's 明细帐\1002 read, then other vouchers converted beside the program
// under the same dates and numbers: a row whose voucher is now another one
// opens as the notice with 显示现在的凭证, never as the row's voucher.
TEST_F(BooksWindowsOnScreen, AVoucherReplacedUnderItsKeyIsOfferedNotShown)
{
    books::TLSJCZ *inquiry = inquiryFromBalances("1002");
    ASSERT_NE(inquiry, nullptr);
    // 1002 has sub-accounts: its node opens the monthly ledger, whose first month drills to the detail.
    doubleClickRow(inquiry->GeTActiveDBGridEh(), 0);
    ASSERT_TRUE(waitFor([&] { return inquiry->activeCaption().startsWith(QStringLiteral("明细帐")); }))
        << inquiry->activeCaption().toStdString();
    auto *rows = inquiry->modelOf(inquiry->GeTActiveDBGridEh());
    rows->fetchAll();
    adtoolBeside({"convert", "--project", readmeKey, "--source", otherBooks(2)});
    // A row whose key the new vouchers hold with other lines.
    auto file = db::Database::open(app::dataModule().database(app::state().xmalias)->path());
    int replaced = -1;
    for (int r = 0; r < rows->rowCount() && replaced < 0; ++r) {
        const books::VoucherKey key = books::voucherKeyAt(*rows, r, "RQ1");
        if (!key.isVoucher())
            continue;
        const bool present =
            file->scalar("SELECT EXISTS (SELECT 1 FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2)", {key.date, key.number}).toBool();
        if (present && !books::voucherHoldsLine(*file, key, books::voucherLineAt(*rows, r)))
            replaced = r;
    }
    ASSERT_GE(replaced, 0) << "the other books replaced no voucher of 1002";
    dialogs->shown.clear();
    doubleClickRow(inquiry->GeTActiveDBGridEh(), replaced);
    QPointer<books::TLPZF> voucher;
    ASSERT_TRUE(waitFor([&] { return (voucher = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }));
    drain();
    EXPECT_TRUE(voucher->goneText().contains(QStringLiteral("已是另一张凭证"))) << voucher->goneText().toStdString();
    EXPECT_FALSE(voucher->grid()->isVisible()) << "another voucher shown as the row's";
    ASSERT_TRUE(voucher->currentButton()->isVisible());
    app::onscreen::screenshot("voucher-replaced");
    // The current voucher on the user's word.
    click(voucher->currentButton());
    drain();
    EXPECT_TRUE(voucher->grid()->isVisible());
    EXPECT_GT(voucher->lines()->rowCount(), 0);
    EXPECT_EQ(voucher->goneText(), QString());
    EXPECT_FALSE(voucher->currentButton()->isVisible());
    voucher->close();
    drain();
}

// 审计抽样 → 凭证库 → 借方金额 → PPS → 执行抽样 on books nobody changes:
// the result opens without the changed-data line, and its run wrote nothing
// it reads after it opened.
TEST_F(BooksWindowsOnScreen, ASamplingResultShowsNoLineOfItsOwnRun)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dialogs->shown.clear();
        dialogs->answer(ui::Dialogs::Answer::Yes);
        QSet<QWidget *> before;
        for (QWidget *x : QApplication::allWidgets())
            if (qobject_cast<query::Tzfindf2 *>(x))
                before.insert(x);
        query::Tzfindf2 *result = nullptr;
        whileModal("ad::query::Tzppsf1", [&] { clickMenu("N111Click"); }, [&](QWidget *dialog) {
            auto *sampling = qobject_cast<query::Tzppsf1 *>(dialog);
            QTreeWidget *tree = sampling->tree();
            const auto found = tree->findItems(QStringLiteral("凭证库"), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(found.isEmpty());
            clickItem(tree, found.first());
            QTableWidget *fields = sampling->fields();
            for (int r = 0; r < fields->rowCount(); ++r)
                if (fields->item(r, 0)->text() == QStringLiteral("借方金额")) {
                    fields->scrollToItem(fields->item(r, 0));
                    testkit::mouseClick(fields->viewport(), Qt::LeftButton, {},
                                      fields->visualItemRect(fields->item(r, 0)).center());
                }
            QAbstractButton *pps = sampling->kinds()->button(0);
            testkit::mouseClick(pps, Qt::LeftButton, {}, QPoint(8, pps->height() / 2));
            for (QPushButton *b : sampling->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("执行抽样")) {
                    click(b);
                    break;
                }
            for (QWidget *x : QApplication::allWidgets())
                if (auto *r = qobject_cast<query::Tzfindf2 *>(x); r && r->isVisible() && !before.contains(r))
                    result = r;
        });
        for (const auto &d : dialogs->shown)
            EXPECT_TRUE(d.text.contains(QStringLiteral("替换它们"))) << "审计抽样 said: " << d.text.toStdString();
        ASSERT_NE(result, nullptr) << "执行抽样 showed no result";
        EXPECT_TRUE(result->message().isEmpty()) << result->message().toStdString();
        EXPECT_GT(result->Query1->rowCount(), 0);
        lookEverywhere();
        EXPECT_EQ(app::dataChangedLineText(result), QString());
    }
}

// 平衡检查 over a voucher whose sides differ: 审查 lists its lines under
// 凭证不平; the voucher rewritten beside the program under the same date,
// number and summaries, balanced, with other accounts and amounts: the list
// says it keeps what it read, and a double click on its row opens the
// notice with 显示现在的凭证, not the new voucher as the row's.
TEST_F(BooksWindowsOnScreen, ABalanceCheckRowsVoucherRewrittenBesideIsOffered)
{
    const QString path = app::dataModule().database(app::state().xmalias)->path();
    auto beside = db::Database::open(path);
    const QVariantList first = beside->rows("SELECT PZRQ, PZBH FROM PZK WHERE length(PZBH) > 0 GROUP BY PZRQ, PZBH "
                                           "HAVING sum(JFJE <> 0) >= 1 AND sum(DFJE <> 0) >= 1 ORDER BY PZRQ, PZBH LIMIT 1")
                                   .value(0);
    ASSERT_EQ(first.size(), 2) << "no voucher with both sides in the README's books";
    const QString date = first[0].toString(), number = first[1].toString();
    const qint64 debitLine = beside->scalar("SELECT min(rowid) FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2 AND JFJE <> 0",
                                            {date, number}).toLongLong();
    const qint64 creditLine = beside->scalar("SELECT min(rowid) FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2 AND DFJE <> 0",
                                             {date, number}).toLongLong();
    // Its debit side two yuan more: the sides differ.
    beside->execute("UPDATE PZK SET JFJE = JFJE + 2 WHERE rowid = ?1", {debitLine});

    auto *review = openTool<books::Tzflzscf1>("N23Click");
    ASSERT_NE(review, nullptr);
    dialogs->shown.clear();
    click(review->findChild<QPushButton *>("BitBtn1"));
    drain();
    db::QueryModel *rows = review->voucherModel();
    ASSERT_TRUE(waitFor([&] { return rows->rowCount() > 0; })) << "审查 listed no voucher";
    int row = -1;
    for (int r = 0; r < rows->rowCount() && row < 0; ++r)
        if (rows->value(r, 0).toString() == date && rows->value(r, 1).toString() == number &&
            rows->value(r, 6).toDouble() != 0)
            row = r;
    ASSERT_GE(row, 0) << "the voucher is not listed";
    EXPECT_EQ(app::dataChangedLineText(review), QString());

    // Rewritten beside: the two lines balanced, other accounts and amounts,
    // the summaries kept; the voucher's other lines gone.
    {
        db::Transaction tx(*beside);
        beside->execute("DELETE FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2 AND rowid NOT IN (?3, ?4)",
                        {date, number, debitLine, creditLine});
        beside->execute("UPDATE PZK SET KMBH = '660201', JFJE = 1500, DFJE = 0 WHERE rowid = ?1", {debitLine});
        beside->execute("UPDATE PZK SET KMBH = '100201', JFJE = 0, DFJE = 1500 WHERE rowid = ?1", {creditLine});
        tx.commit();
    }
    ASSERT_TRUE(waitFor([&] { return app::dataChangedLineText(review) == db::QueryModel::keptNotice(); }))
        << "the list never said its voucher changed: " << app::dataChangedLineText(review).toStdString();
    EXPECT_GE(rows->rowCount(), row + 1) << "it keeps what it read";
    app::onscreen::screenshot("balance-check-changed");

    review->tabs()->setCurrentIndex(1);
    drain();
    doubleClickRow(review->voucherGrid(), row);
    QPointer<books::TLPZF> voucher;
    ASSERT_TRUE(waitFor([&] { return (voucher = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }));
    drain();
    EXPECT_TRUE(voucher->goneText().contains(QStringLiteral("已是另一张凭证"))) << voucher->goneText().toStdString();
    EXPECT_FALSE(voucher->grid()->isVisible()) << "the new voucher shown as the row's";
    EXPECT_TRUE(voucher->currentButton()->isVisible());
    voucher->close();
    review->close();
    drain();
}

// 往来分析 run and 科目余额方向检查 opened (it runs as it shows); other
// books converted and the ledger rebuilt beside the program: each says it
// keeps the figures its run read, and running again takes the line back.
TEST_F(BooksWindowsOnScreen, ARunsResultSaysWhenItsBooksAreRebuiltBeside)
{
    struct Case {
        const char *handler;
        const char *run;  // the button that runs it again
    };
    const Case cases[] = {{"N15Click", "Button1"}, {"N26Click", "Button1"}};
    QList<QPointer<QWidget>> windows;
    auto *ageing = openTool<analysis::Tzwlzf1>("N15Click");
    ASSERT_NE(ageing, nullptr);
    click(ageing->findChild<QPushButton *>("Button1"));  // 执行
    ASSERT_TRUE(waitFor([&] { return ageing->DBGridEh1()->rowCount() > 0; })) << "执行 listed nothing";
    windows << ageing;
    windows << openTool<analysis::TWkmyef>("N26Click");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].handler);
        ASSERT_TRUE(windows[i]);
        EXPECT_EQ(app::dataChangedLineText(windows[i]), QString());
    }
    adtoolBeside({"convert", "--project", readmeKey, "--source", otherBooks(2)});
    adtoolBeside({"ledger", "--project", readmeKey});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].handler);
        ASSERT_TRUE(waitFor([&] { return app::dataChangedLineText(windows[i]) == db::QueryModel::keptNotice(); }))
            << "the result never said its books changed: " << app::dataChangedLineText(windows[i]).toStdString()
            << "; it watches "
            << (windows[i]->findChild<db::TableWatch *>() ? windows[i]->findChild<db::TableWatch *>()->tables().join(',').toStdString()
                                                          : std::string("nothing"));
        app::onscreen::screenshot(QStringLiteral("run-result-changed-%1").arg(i));
        bringToFront(windows[i]);
        click(windows[i]->findChild<QPushButton *>(cases[i].run));
        drain();
        EXPECT_TRUE(waitFor([&] { return app::dataChangedLineText(windows[i]).isEmpty(); }))
            << "a new run still says: " << app::dataChangedLineText(windows[i]).toStdString();
    }
}

} // namespace
