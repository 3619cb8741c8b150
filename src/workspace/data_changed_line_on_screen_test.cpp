// The line "数据在本表打开后有了改动…" of the books' grids, on the README's
// project by clicks and keys on an X display (ctest's
// data_changed_line_on_screen_* under openbox): books older than their
// vouchers worked from 余额表 into 查账 and back beside an open 凭证查询 and a
// sorted 查询 result; the program's own writes (the voucher view's layout,
// 高级设置, 查账's drill) tell no grid anything; writes of the books beside
// the program tell each grid that reads them what it shows, under the stale
// ledger's line where it has one; a new query takes the line back; a voucher
// the books lost since the list was read opens as gone.
#include "app/data_changed_line.h"
#include "app/stale_ledger_line.h"
#include "books/account_inquiry_window.h"
#include "books/trial_balance_window.h"
#include "books/voucher_books_windows.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "query/result_window.h"
#include "testkit/frame_wait.h"
#include "testkit/mouse_drag.h"
#include "workspace/query_on_screen_fixture.h"

#include <QLabel>
#include <QPointer>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class DataChangedLineOnScreen : public app::QueryOnScreen {
protected:
    static QVector<QVariantList> rowsOf(db::QueryModel *model)
    {
        QVector<QVariantList> rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->row(r);
        return rows;
    }
    static QLabel *lineOf(QWidget *w, const char *name)
    {
        return w ? w->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }
    // The windows and what their changed-data line says, where one shows.
    // The line of `w` says what its grid shows: the rows read before the
    // change where it says it keeps them, other books' rows where it says it
    // read again.
    static void expectSaysWhatItShows(QWidget *w, db::QueryModel *model, const QVector<QVariantList> &before)
    {
        SCOPED_TRACE(w->metaObject()->className());
        const QString said = app::dataChangedLineText(w);
        if (said == db::QueryModel::keptNotice()) {
            EXPECT_TRUE(rowsOf(model) == before) << "the rows it said it keeps";
        } else {
            ASSERT_EQ(said, db::QueryModel::reloadedNotice());
            EXPECT_FALSE(rowsOf(model) == before) << "the rows it said it read again";
        }
    }
    static QStringList changedLines(const QList<QWidget *> &windows)
    {
        QStringList said;
        for (QWidget *w : windows)
            if (w && !app::dataChangedLineText(w).isEmpty())
                said << QStringLiteral("%1: %2").arg(w->metaObject()->className(), app::dataChangedLineText(w));
        return said;
    }
};

TEST_F(DataChangedLineOnScreen, BooksOlderThanTheirVouchersWorkedFromWindowToWindow)
{
    const QString key = readmeKey;
    // Vouchers converted beside the program, the ledger not run.
    adtoolBeside({"convert", "--project", key, "--source", otherBooks(2)});

    auto *vouchers = openTool<books::TpzcxF>("N87Click");
    ASSERT_NE(vouchers, nullptr);
    click(vouchers->findChild<QPushButton *>("Button1"));  // 查找
    drain();
    ASSERT_GT(vouchers->model()->rowCount(), 0);
    query::Tzfindf2 *sorted = nullptr;
    runQuerySortedBy(QStringLiteral("凭证库"), QStringLiteral("借方金额"), sorted);
    ASSERT_NE(sorted, nullptr);
    ASSERT_TRUE(sorted->Query1->readsCopy());

    // 余额表 → 查账 at 1002 → back to 余额表 → 1122.
    auto *balances = openTool<books::TLBARF>("N8Click");
    ASSERT_NE(balances, nullptr);
    const int first = rowWith(balances->model(), "KMBH", "1002");
    const int second = rowWith(balances->model(), "KMBH", "1122");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    doubleClickRow(balances->grid(), first);
    books::TLSJCZ *inquiry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (inquiry = qobject_cast<books::TLSJCZ *>(shownWindow("ad::books::TLSJCZ"))); }))
        << "the double click opened no 查账";
    EXPECT_TRUE(testkit::waitForFrame(inquiry));
    drain();
    balances->raise();
    balances->activateWindow();
    drain();
    doubleClickRow(balances->grid(), rowWith(balances->model(), "KMBH", "1122"));
    ASSERT_TRUE(waitFor([&] { return inquiry->Edit1->text() == QStringLiteral("1122"); }))
        << "查账 shows " << inquiry->Edit1->text().toStdString();
    lookEverywhere();

    // The program lives and answers: a click reads again.
    const QList<QWidget *> windows{vouchers, sorted->window(), sorted, balances, inquiry};
    for (QWidget *w : windows)
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    click(balances->findChild<QPushButton *>("Button1"));  // 刷新
    drain();
    EXPECT_GT(balances->model()->rowCount(), 0);
    EXPECT_TRUE(app::showsStaleLedgerLine(balances));
    EXPECT_TRUE(app::showsStaleLedgerLine(inquiry));

    // The program's own writes: the voucher view's layout on its first open,
    // 高级设置's sort for another query, 查账's drill. No grid hears of them.
    doubleClickRow(vouchers->grid(), 0);
    QPointer<books::TLPZF> voucher;
    ASSERT_TRUE(waitFor([&] { return (voucher = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }));
    EXPECT_GT(voucher->lines()->rowCount(), 0);
    EXPECT_EQ(voucher->goneText(), QString());
    voucher->close();
    drain();
    query::Tzfindf2 *other = nullptr;
    runQuerySortedBy(QStringLiteral("凭证库"), QStringLiteral("贷方金额"), other);
    ASSERT_NE(other, nullptr);
    inquiry->raise();
    inquiry->activateWindow();
    drain();
    if (ui::DataGrid *grid = inquiry->GeTActiveDBGridEh(); grid && grid->model()->rowCount() > 0)
        doubleClickRow(grid, 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<books::TLPZF *>(w))
            w->close();
    lookEverywhere();
    EXPECT_EQ(changedLines(windows), QStringList()) << "the program's own writes are no change of the books";

    // The ledger run beside the program writes what 余额表 and 查账 read:
    // 余额表 says what it shows now, under the stale ledger's line; the
    // vouchers' grids heard nothing.
    const QVector<QVariantList> balancesBefore = rowsOf(balances->model());
    adtoolBeside({"ledger", "--project", key});
    ASSERT_TRUE(waitFor([&] { return !app::dataChangedLineText(balances).isEmpty(); }))
        << "余额表 never said the ledger changed under it";
    drain();
    expectSaysWhatItShows(balances, balances->model(), balancesBefore);
    QLabel *changed = lineOf(balances, "dataChangedLine");
    ASSERT_TRUE(changed);
    if (app::dataChangedLineText(balances) == db::QueryModel::reloadedNotice()) {
        // Read again from the whole new ledger: no stale-ledger line over it.
        EXPECT_TRUE(waitFor([&] { return !app::showsStaleLedgerLine(balances); }));
        EXPECT_EQ(balances->contentsMargins().top(), changed->height());
    } else {
        QLabel *stale = lineOf(balances, "staleLedgerLine");
        ASSERT_TRUE(stale);
        EXPECT_EQ(changed->geometry().top(), stale->geometry().bottom() + 1) << "one line below the other";
        EXPECT_EQ(balances->contentsMargins().top(), stale->height() + changed->height());
    }
    EXPECT_EQ(app::dataChangedLineText(vouchers), QString());
    EXPECT_EQ(app::dataChangedLineText(sorted), QString());
    // A new read takes the line back.
    click(balances->findChild<QPushButton *>("Button1"));  // 刷新
    drain();
    EXPECT_EQ(app::dataChangedLineText(balances), QString());
    EXPECT_FALSE(app::showsStaleLedgerLine(balances));

    // Vouchers converted beside the program again: the vouchers' grids say
    // what they show, and 查找 takes the line back.
    const QVector<QVariantList> sortedBefore = rowsOf(sorted->Query1);
    const QVector<QVariantList> vouchersBefore = rowsOf(vouchers->model());
    adtoolBeside({"convert", "--project", key, "--source", otherBooks(3)});
    ASSERT_TRUE(waitFor([&] {
        return !app::dataChangedLineText(sorted).isEmpty() && !app::dataChangedLineText(vouchers).isEmpty();
    })) << changedLines(windows).join('\n').toStdString();
    EXPECT_EQ(app::dataChangedLineText(sorted), db::QueryModel::reloadedNotice());  // its copy is of row ids
    expectSaysWhatItShows(sorted, sorted->Query1, sortedBefore);
    expectSaysWhatItShows(vouchers, vouchers->model(), vouchersBefore);
    click(vouchers->findChild<QPushButton *>("Button1"));  // 查找
    drain();
    EXPECT_EQ(app::dataChangedLineText(vouchers), QString());

    // A voucher of the sorted result deleted beside the program: the result,
    // a copy of row ids, reads the rows again, says so and lists it no more;
    // its first row opens a voucher of the books as they are.
    const books::VoucherKey gone = books::voucherKeyAt(*sorted->Query1, 0);
    ASSERT_TRUE(gone.isVoucher());
    {
        auto beside = db::Database::open(app::dataModule().database(app::state().xmalias)->path());
        beside->execute("DELETE FROM PZK WHERE PZRQ = ?1 AND PZBH = ?2", {gone.date, gone.number});
    }
    lookEverywhere();
    EXPECT_EQ(app::dataChangedLineText(sorted), db::QueryModel::reloadedNotice());
    const books::VoucherKey nowFirst = books::voucherKeyAt(*sorted->Query1, 0);
    EXPECT_FALSE(nowFirst.date == gone.date && nowFirst.number == gone.number) << "the deleted voucher is still listed";
    doubleClickRow(sorted->DBGridEh1, 0);
    ASSERT_TRUE(waitFor([&] { return (voucher = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }));
    EXPECT_EQ(voucher->key().number, nowFirst.number);
    EXPECT_GT(voucher->lines()->rowCount(), 0);
    EXPECT_EQ(voucher->goneText(), QString());
    voucher->close();
    drain();
}

} // namespace
