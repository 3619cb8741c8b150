// The inquiry over generated books: from an account's monthly ledger to its
// detail ledger and to every voucher of it, each of which balances.
#include "books/account_inquiry_window.h"
#include "books/voucher_view.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "sampledata/sample_books.h"
#include "testkit/scripted_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

TEST(InquirySampleBooks, DrillsFromTheBankAccountToBalancedVouchers)
{
    testkit::ScriptedDialogsGuard dialogs;
    sd::Options o;
    // the project's period must be the generator's year
    ledger::LedgerFixture fx(QStringLiteral("样本模板"),
                             QStringLiteral("样本公司%1%2").arg(o.year * 100 + 1).arg(o.year * 100 + 12));
    // The generator's code lengths become the comma-separated text that setLengths takes, so 4 and
    // 6 would give "4,6".
    QStringList lengths;
    for (int n : sd::codeLevels())
        lengths << QString::number(n);
    fx.setLengths(lengths.join(','));
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额"),
                  QStringLiteral("生成明细帐")});
    fx.addQueryDictionary();
    fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
    sd::writeProjectBooks(fx.db(), o);
    // Drops the executor's messages; the result of the run is asserted below instead.
    struct Quiet : ledger::LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
    // The vouchers must be written before this run, since the windows below read the ledger it
    // produces.
    ASSERT_FALSE(ex.execute().failed);

    TLSJCZ w(fx.project());
    // The account is entered before the window is shown, and its monthly ledger is then expected
    // to be the active tab at once.
    w.Edit1->setText("100201");
    w.resize(1100, 600);
    w.show();
    ASSERT_TRUE(w.activeCaption().startsWith("分类帐\\"));
    db::QueryModel *monthly = w.modelOf(w.GeTActiveDBGridEh());
    monthly->fetchAll();
    // Stays at -1 until the first monthly total of 100201 is found, which also ends the loop, so
    // the assertion below catches a ledger without one.
    int total = -1;
    for (int r = 0; r < monthly->rowCount() && total < 0; ++r)
        if (monthly->value(r, 0).toString() == "100201" && monthly->value(r, 3).toString().contains("本期合计"))
            total = r;
    ASSERT_GE(total, 0);
    const QString month = monthly->value(total, 2).toString();
    // A double click on a monthly row opens the account's detail ledger in a new active tab, so
    // the grid and model have to be asked for again.
    w.dbgtableDblClick(total);
    ASSERT_TRUE(w.activeCaption().startsWith("明细帐\\"));
    ui::DataGrid *grid = w.GeTActiveDBGridEh();
    db::QueryModel *detail = w.modelOf(grid);
    // Opening the detail ledger selects the row it located. With no selection, value(0) gives an
    // invalid index whose row is -1 instead of reading past the list.
    const int line = grid->view()->selectionModel()->selectedRows().value(0).row();
    // The month is the beginning of the full date, as 202401 is of 20240105.
    ASSERT_TRUE(detail->value(line, 2).toString().startsWith(month));

    // the month's first voucher line (the located row may be its opening row)
    int first = line;
    // Rows without a voucher number are passed over. The row bound is tested first, so the search
    // can end at the table's end without reading beyond it.
    while (first < detail->rowCount() && detail->value(first, 4).toString().isEmpty())
        ++first;
    ASSERT_LT(first, detail->rowCount());
    grid->view()->selectRow(first);
    // The same call on a detail row returns the voucher's view, which the test deletes at the end.
    TLPZF *view = w.dbgtableDblClick(first);
    ASSERT_NE(view, nullptr);
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    QCoreApplication::processEvents();  // pending layouts (the footer row)
    w.grab().save(dir + "/account_inquiry_detail.png");
    view->grab().save(dir + "/voucher_view.png");

    // Step through the books' vouchers: each balances, each comes later by date and number.
    for (int i = 0; i < 5 && view->nextButton()->isEnabled(); ++i) {
        // At most five steps are taken, fewer if the next button is disabled. The key is kept to
        // compare with the voucher that follows.
        const VoucherKey k = view->key();
        // A key without a number skips the balance check, but the order check below still applies
        // to it.
        if (!k.number.isEmpty()) {
            double debit = 0, credit = 0;
            db::QueryModel *lines = view->lines();
            for (int r = 0; r < lines->rowCount(); ++r) {
                // Amounts are found by field name, so the check does not depend on the column
                // order.
                debit += lines->value(r, lines->columnIndex("JFJE")).toDouble();
                credit += lines->value(r, lines->columnIndex("DFJE")).toDouble();
            }
            // A balanced entry needs at least one debit and one credit line. The tolerance of
            // 0.005, half of the smallest amount with two decimals, absorbs rounding in the sums
            // of doubles.
            EXPECT_GT(lines->rowCount(), 1) << k.date.toStdString();
            EXPECT_NEAR(debit, credit, 0.005) << k.date.toStdString() << " " << k.number.toStdString();
        }
        view->nextButton()->click();
        const VoucherKey next = view->key();
        // Dates of equal length compare correctly as text, but numbers do not: "10" sorts before
        // "9". The shorter number therefore counts as the smaller, and the text decides when the
        // lengths are equal.
        EXPECT_TRUE(next.date > k.date || (next.date == k.date && (next.number.size() > k.number.size() ||
                                                                   (next.number.size() == k.number.size() &&
                                                                    next.number > k.number))))
            << next.date.toStdString() << " " << next.number.toStdString();
    }
    // Deleted here while the window and the project it was opened from still exist.
    delete view;
}
