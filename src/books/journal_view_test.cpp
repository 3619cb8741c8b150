// The journal view over the bank journal of a small built ledger.
#include "books/inquiry_fixture.h"
#include "books/journal_view.h"
#include "books/voucher_view.h"

#include "platform/ui/data_grid.h"
#include "testkit/scripted_dialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QDate>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

namespace {

// Builds the small ledger and then runs the single step 生成分类明细帐 on it. A failed step throws, so
// that no test goes on with a journal that was not made.
struct BankJournal : InquiryBooks {
    BankJournal()
    {
        build();
        // The executor wants a host for its messages; this one drops them.
        struct Silent : ledger::LedgerExecutor::Host {
            void message(const QString &) override {}
        } host;
        ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), QStringLiteral("生成分类明细帐"), fx.projectKey(), {}},
                                  &host);
        if (ex.execute().failed)
            throw std::runtime_error("journal step failed");
    }
};

// A year of bank lines, a few dozen a day: a journal of about 29,000 rows.
struct LongBankJournal : InquiryBooks {
    // 360 days of 79 vouchers make 28,440 bank lines. The day totals, the month totals and the
    // opening bring the journal to its full length.
    LongBankJournal()
    {
        fx.setLengths("4,6");
        tickLedgerSteps(fx);
        fx.addQueryDictionary();
        fx.addAccount("1002", "银行存款");
        fx.addAccount("6001", "主营业务收入", "贷");
        {
            // The 56,880 voucher lines go into one transaction, since SQLite would otherwise
            // commit each insert by itself. It has to be committed before the ledger is built from
            // them.
            db::Transaction tx(fx.db());
            const QDate first(2024, 1, 1);
            int number = 0;
            for (int day = 0; day < 360; ++day)
                for (int i = 0; i < 79; ++i) {
                    const QString date = first.addDays(day).toString("yyyyMMdd");
                    // The number runs on across the days, so no two vouchers share one.
                    const QString n = QString::number(++number);
                    // Each voucher balances: the bank is debited and the income account credited
                    // with the same 10 to 88.
                    fx.addLine(date, n, "1002", 10 + i, 0, "记", "收款");
                    fx.addLine(date, n, "6001", 0, 10 + i, "记", "收款");
                }
            tx.commit();
        }
        buildLedger(fx);
        struct Silent : ledger::LedgerExecutor::Host {
            void message(const QString &) override {}
        } host;
        ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), QStringLiteral("生成分类明细帐"), fx.projectKey(), {}},
                                  &host);
        if (ex.execute().failed)
            throw std::runtime_error("journal step failed");
    }
};

} // namespace

// Ctrl+End goes to the journal's last row, read on to the end, not to the
// last row read so far.
TEST(JournalView, CtrlEndReachesTheLastRowOfALongJournal)
{
    LongBankJournal books;
    const LedgerQuery q = journalViewQuery("yhrjz");
    // The whole journal read in one go by the view's own query is the reference for the paged
    // grid.
    const QVector<QVariantList> all = books.fx.db().rows(q.sql(), q.params);
    // Guards the premise of the test: with a short journal the end could be reached without
    // reading further pages.
    ASSERT_GT(all.size(), 28000);
    Tzxjrjzf1 w(books.fx.project(), "yhrjz");
    w.show();
    QTableView *view = w.grid()->view();
    ASSERT_EQ(view->model()->rowCount(), all.size());  // counted at once, read by pages
    view->setFocus();
    // The click gives the view a current cell in the first row, from which the key has to move.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), all.size() - 1);
    // A counted row could still lack its data, so the date text of the last row is compared as
    // well.
    EXPECT_EQ(view->model()->index(view->currentIndex().row(), 0).data().toString(), all.last().value(0).toString());
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), 0);
}

TEST(JournalView, ShowsTheBankJournalInDayOrderWithItsColumns)
{
    BankJournal books;
    Tzxjrjzf1 w(books.fx.project(), "yhrjz");
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("银行日记帐"));
    QAbstractItemModel *m = w.grid()->model();
    QStringList titles;
    // Only visible columns are collected, so a serial column that came out of hiding would show up
    // as a tenth title.
    for (int c : w.grid()->visibleColumns())
        titles << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"日期", "编号", "类型", "摘要", "对方科目", "借", "贷", "方向", "余额"}));
    QStringList dates;
    for (int r = 0; r < m->rowCount(); ++r)
        dates << m->index(r, 0).data().toString();
    // Sixteen rows: the opening stands alone without a day total, the two lines of 20240203 share
    // one, and each month closes with 合计 before 累计.
    EXPECT_EQ(dates, (QStringList{"202401", "20240105", "20240105日计", "20240110", "20240110日计", "202401合计",
                                  "202401累计", "20240203", "20240203", "20240203日计", "202402合计", "202402累计",
                                  "20240301", "20240301日计", "202403合计", "202403累计"}));
    // Row 1 is the first voucher line, right after the opening; column 4 is the counter account
    // and column 8 the balance.
    EXPECT_EQ(w.grid()->cellText(1, 4), QStringLiteral("主营业务收入"));
    // The opening is the bank account's own; its sub-accounts' lines run from it.
    EXPECT_EQ(w.grid()->cellText(1, 8), "100.00");
    // Row 15 is the last year-to-date total: 155.00 debit less 50.00 credit leaves 105.00.
    EXPECT_EQ(w.grid()->cellText(15, 8), "105.00");

    // The cash command shows its own caption over xjrjz (empty here).
    Tzxjrjzf1 cash(books.fx.project(), "xjrjz");
    cash.show();
    EXPECT_EQ(cash.windowTitle(), QStringLiteral("现金日记帐"));
    EXPECT_EQ(cash.grid()->model()->rowCount(), 0);
}

TEST(JournalView, DoubleClickOpensTheVoucherAndStepsOverTheJournal)
{
    BankJournal books;
    Tzxjrjzf1 w(books.fx.project(), "yhrjz");
    w.show();
    // Calls the handler directly with row 1, the line of 20240105, so no mouse event is needed.
    TLPZF *view = w.DBGridEh1DblClick(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->key(), (VoucherKey{"20240105", "1", QStringLiteral("记")}));
    EXPECT_EQ(view->lines()->rowCount(), 2);
    // The next voucher of the journal, passing over the day total, and back.
    view->zsetnext(true);
    EXPECT_EQ(view->key(), (VoucherKey{"20240110", "2", QStringLiteral("记")}));
    view->zsetnext(false);
    EXPECT_EQ(view->key(), (VoucherKey{"20240105", "1", QStringLiteral("记")}));
    // Closing deletes the view, so its pointer is not used after this.
    view->close();

    // A total row names no voucher: the view opens without lines, and steps
    // on to the voucher after it.
    TLPZF *total = w.DBGridEh1DblClick(6);
    ASSERT_NE(total, nullptr);
    // The key is filled from the row as it stands, so its date holds the text of the total.
    EXPECT_EQ(total->key().date, QStringLiteral("202401累计"));
    EXPECT_EQ(total->lines()->rowCount(), 0);
    total->zsetnext(true);
    EXPECT_EQ(total->key(), (VoucherKey{"20240203", "1", QStringLiteral("记")}));
    EXPECT_EQ(total->lines()->rowCount(), 2);
    total->close();
}

TEST(JournalView, TextHasAHeaderAndOneLinePerRow)
{
    BankJournal books;
    QString text;
    QTextStream out(&text);
    writeJournalText(books.fx.db(), "yhrjz", out);
    // The stream buffers its output; the string is complete only after the flush.
    out.flush();
    // Trimming drops the final line break, which would otherwise give an empty last element.
    const QStringList lines = text.trimmed().split('\n');
    // One header line and the sixteen rows of the journal.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], "pzrq\tpzbh\tpzlx\tzy\tdfkm\tjfje\tdfje\tfx\tye");
    EXPECT_EQ(lines[1], QStringLiteral("202401\t\t\t年初余额\t\t0.00\t0.00\t平\t0.00"));
    EXPECT_EQ(lines[16], QStringLiteral("202403累计\t\t\t本期累计\t\t155.00\t50.00\t借\t105.00"));
}

TEST(JournalView, PopupOffersCopyAndSend)
{
    BankJournal books;
    Tzxjrjzf1 w(books.fx.project(), "yhrjz");
    w.show();
    QMenu menu;
    w.gridMenu(menu);
    QStringList items;
    // Separators carry no text and are passed over; the order of the remaining items is part of
    // the check.
    for (QAction *a : menu.actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"复制", "另存中间库", "发送至底稿", "另存临时底稿", "全选"}));
}

TEST(JournalView, AJournalThatCannotBeReadLeavesAnEmptyGrid)
{
    BankJournal books;
    books.fx.db().exec("DROP TABLE yhrjz");
    // Has to be in place before show(), because that is where the load fails and reports its
    // error.
    testkit::ScriptedDialogsGuard dialogs;
    Tzxjrjzf1 w(books.fx.project(), "yhrjz");
    w.show();
    // The missing table is reported once, and the text names it.
    EXPECT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->last().contains("yhrjz")) << dialogs->last().toStdString();
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    // The cleared model has no rows, so row 0 is already out of range and no voucher view is made.
    EXPECT_EQ(w.DBGridEh1DblClick(0), nullptr);
}
