// 上张凭证/下张凭证 of the voucher view by clicks on the README's project
// (ctest's voucher_steps_on_screen_* under openbox): from 凭证查询's first
// list and from a 查询 result sorted by amount, each press shows the voucher
// that sqlite3's order of the keys (date, number with the shorter first,
// type) puts next; at the first and the last voucher the button is greyed
// with a tooltip saying why, and the window never closes by itself.
#include "app/books_generation.h"
#include "books/voucher_books_windows.h"
#include "books/voucher_query.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "workspace/query_on_screen_fixture.h"

#include <QPointer>
#include <QTreeWidget>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;
using books::VoucherKey;

std::string text(const VoucherKey &k)
{
    return (k.date + "/" + k.number + "/" + k.type).toStdString();
}

class VoucherStepsOnScreen : public app::QueryOnScreen {
protected:
    db::DatabasePtr project() { return app::dataModule().database(app::state().xmalias); }

    // Every voucher of the books in sqlite3's order of their keys.
    QVector<VoucherKey> vouchersInOrder()
    {
        QVector<VoucherKey> keys;
        for (const auto &r : project()->rows("SELECT DISTINCT PZRQ, PZBH, coalesce(PZLX, '') FROM PZK "
                                             "WHERE PZBH <> '' ORDER BY PZRQ, length(PZBH), PZBH, 3"))
            keys.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
        return keys;
    }

    // The row double-clicked in the grid; the voucher view it opened, framed.
    QPointer<books::TLPZF> openVoucherAt(ui::DataGrid *grid, int row)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<books::TLPZF *>(w))
                v->close();
        drain();
        doubleClickRow(grid, row);
        QPointer<books::TLPZF> voucher;
        EXPECT_TRUE(waitFor([&] { return (voucher = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }))
            << "the double click opened no voucher";
        if (voucher)
            EXPECT_TRUE(testkit::waitForFrame(voucher));
        return voucher;
    }

    // Clicks 上张凭证 or 下张凭证 and checks the voucher shown against the
    // books' order; returns the key shown.
    void press(QPointer<books::TLPZF> &voucher, bool forward, const QVector<VoucherKey> &keys)
    {
        ASSERT_TRUE(voucher && voucher->isVisible());
        const VoucherKey from = voucher->key();
        const int at = int(keys.indexOf(from));
        ASSERT_GE(at, 0) << text(from);
        QPushButton *button = forward ? voucher->nextButton() : voucher->previousButton();
        ASSERT_TRUE(button->isEnabled()) << text(from) << (forward ? " 下张" : " 上张") << " greyed";
        ASSERT_TRUE(testkit::mouseClick(button, Qt::LeftButton, {}, button->rect().center()))
            << "the click on " << (forward ? "下张" : "上张") << " never reached the program";
        // The step is taken when the click is handled, which a busy machine
        // may leave to a later turn of the event loop than a fixed wait sees.
        waitFor([&] { return !voucher || !voucher->isVisible() || voucher->key() != from; });
        drain();
        ASSERT_TRUE(voucher && voucher->isVisible()) << "the voucher window closed on " << text(from);
        const VoucherKey expected = keys[at + (forward ? 1 : -1)];
        EXPECT_EQ(voucher->key(), expected) << text(voucher->key()) << " shown, " << text(expected) << " expected";
        EXPECT_GT(voucher->lines()->rowCount(), 0);
    }

    // The first and the last voucher: the way out greyed with its reason,
    // the way back open.
    void expectEnds(QPointer<books::TLPZF> &voucher, const QVector<VoucherKey> &keys)
    {
        ASSERT_TRUE(voucher);
        const VoucherKey k = voucher->key();
        const bool first = k == keys.first(), last = k == keys.last();
        EXPECT_EQ(voucher->previousButton()->isEnabled(), !first) << text(k);
        EXPECT_EQ(voucher->nextButton()->isEnabled(), !last) << text(k);
        if (first) {
            EXPECT_EQ(voucher->previousButton()->toolTip(), QStringLiteral("已是凭证库中（按日期、编号）第一张凭证"));
        }
        if (last) {
            EXPECT_EQ(voucher->nextButton()->toolTip(), QStringLiteral("已是凭证库中（按日期、编号）最后一张凭证"));
        }
    }

    void stepFromTheVoucherQuerysFirstList();
    bool hasKeyIndex();
    // Messages the books' state makes expected.
    QStringList allowedNotices;

    static int rowOf(const db::QueryModel &model, const VoucherKey &k)
    {
        for (int r = 0; r < model.rowCount(); ++r)
            if (books::voucherKeyAt(model, r) == k)
                return r;
        return -1;
    }
};

// 凭证查询 as it opens, before any 查找.
void VoucherStepsOnScreen::stepFromTheVoucherQuerysFirstList()
{
    const QVector<VoucherKey> keys = vouchersInOrder();
    ASSERT_GT(keys.size(), 4);
    clickMenu("N87Click");
    books::TpzcxF *list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = qobject_cast<books::TpzcxF *>(shownWindow("ad::books::TpzcxF"))); }));
    ASSERT_TRUE(testkit::waitForFrame(list));
    db::QueryModel *model = list->model();
    ASSERT_GT(model->rowCount(), 10);

    // A line in the middle: on, on, back, back, back.
    QPointer<books::TLPZF> voucher = openVoucherAt(list->grid(), model->rowCount() / 2);
    ASSERT_TRUE(voucher);
    EXPECT_EQ(voucher->key(), books::voucherKeyAt(*model, model->rowCount() / 2));
    for (bool forward : {true, true, false, false, false})
        press(voucher, forward, keys);
    lookAt(voucher);

    if (model->rowCount() == books::VoucherQuery::kOpeningLines) {
        EXPECT_TRUE(list->note()->isVisible()) << "the cut-short list says nothing";
    }

    // The first voucher of the books from the first list; the last one
    // from a 查找 by its date typed into 日期.
    for (const VoucherKey &end : {keys.first(), keys.last()}) {
        SCOPED_TRACE(text(end));
        if (end == keys.last()) {
            testkit::mouseClick(list->Edit1, Qt::LeftButton);
            testkit::keyClicks(list->Edit1, end.date);
            auto *find = list->findChild<QPushButton *>("Button1");
            testkit::mouseClick(find, Qt::LeftButton, {}, find->rect().center());
            ASSERT_TRUE(waitFor([&] { return rowOf(*model, end) >= 0; })) << "查找 listed no line of it";
        }
        const int row = rowOf(*model, end);
        ASSERT_GE(row, 0) << "not in the list";
        // The voucher looked at goes first (Esc), as it would stand on top
        // of the next one.
        if (voucher && voucher->isVisible()) {
            testkit::keyClick(voucher, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return !voucher || !voucher->isVisible(); })) << "Esc left the voucher open";
        }
        voucher = openVoucherAt(list->grid(), row);
        ASSERT_TRUE(voucher);
        EXPECT_EQ(voucher->key(), end);
        expectEnds(voucher, keys);
        press(voucher, end == keys.first(), keys);
        expectEnds(voucher, keys);
        press(voucher, end == keys.last(), keys);
        expectEnds(voucher, keys);
    }
    EXPECT_TRUE(voucher && voucher->isVisible());
    for (const auto &d : dialogs->shown)
        if (!allowedNotices.contains(d.text))
            ADD_FAILURE() << "said: " << d.text.toStdString();
}

bool VoucherStepsOnScreen::hasKeyIndex()
{
    return project()->scalar("SELECT count(*) FROM sqlite_master WHERE name = 'PZK_voucher_key'").toInt() == 1;
}

TEST_F(VoucherStepsOnScreen, FromTheVoucherQuerysFirstList)
{
    stepFromTheVoucherQuerysFirstList();
}

// Converted again beside the open program and not booked since: the
// conversion made the index, and the view steps without the ledger.
TEST_F(VoucherStepsOnScreen, OnBooksConvertedAndNotYetBooked)
{
    const testkit::ToolRun run = testkit::runAdtool({"convert", "--project", app::onscreen::readmeKey});
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    ASSERT_TRUE(app::ledgerIsStale(*project()));
    EXPECT_TRUE(hasKeyIndex()) << "the conversion left the vouchers without their key index";
    allowedNotices = {app::staleLedgerMessage(*project())};
    stepFromTheVoucherQuerysFirstList();
}

// Books converted by a build that left the index to the ledger run, and
// not booked since: the first step makes it.
TEST_F(VoucherStepsOnScreen, OnBooksConvertedByAnOlderBuild)
{
    project()->exec("DROP INDEX PZK_voucher_key");
    stepFromTheVoucherQuerysFirstList();
    EXPECT_TRUE(hasKeyIndex());
}

// 查询 → 凭证库 with 借方金额 sorted → 执行查询: a line half way down the
// result, whose neighbours in the grid are other vouchers of equal amount.
TEST_F(VoucherStepsOnScreen, FromASortedQueryResult)
{
    const QVector<VoucherKey> keys = vouchersInOrder();
    query::Tzfindf2 *result = nullptr;
    runQuerySortedBy(QStringLiteral("凭证库"), QStringLiteral("借方金额"), result);
    if (HasFatalFailure())
        return;
    db::QueryModel *rows = result->Query1;
    while (rows->canFetchMore())
        rows->fetchMore();
    ASSERT_GT(rows->rowCount(), 10);
    // Sorted by the debit: the grid's order is not the vouchers' order.
    const int debit = rows->columnIndex("JFJE");
    ASSERT_GE(debit, 0);
    for (int r = 1; r < rows->rowCount(); ++r)
        ASSERT_LE(rows->value(r - 1, debit).toDouble(), rows->value(r, debit).toDouble()) << r;

    const int middle = rows->rowCount() / 2;
    QPointer<books::TLPZF> voucher = openVoucherAt(result->DBGridEh1, middle);
    ASSERT_TRUE(voucher);
    EXPECT_EQ(voucher->key(), books::voucherKeyAt(*rows, middle));
    for (bool forward : {true, true, false, false, false})
        press(voucher, forward, keys);
    expectEnds(voucher, keys);
    voucher->close();
}

} // namespace
