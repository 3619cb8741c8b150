// The four windows over their engines: what the auditor types, clicks and sees.
#include "books/counterpart_analysis.h"
#include "books/voucher_books_fixture.h"
#include "books/voucher_books_windows.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// Creates the folder on demand and falls back to the temporary directory when AD_BINARY_DIR is not
// set.
QString screenshot(const char *name)
{
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Pending layout and paint events run first, so the picture shows the window's settled state.
void save(QWidget *w, const char *name)
{
    QApplication::processEvents();
    w->grab().save(screenshot(name));
}

// Three balanced vouchers over two bank sub-accounts. 100201 opens at 5000 and receives 100 and
// 40; 100202 pays 300. The name of 100202 contains 借 although it also has a credit column, which
// exposes code that tells the sides apart by searching the title. The summaries hold an apostrophe
// and a percent sign for the search tests.
struct BankBooks {
    ledger::LedgerFixture fx;
    BankBooks()
    {
        fx.setLengths("4,6");
        tickLedgerSteps(fx);
        fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
        fx.addAccount("1002", "银行存款");
        fx.addAccount("100201", "工行");
        fx.addAccount("100202", "短期借款");
        fx.addAccount("6001", "主营业务收入", "贷");
        fx.addAccount("2202", "应付账款", "贷");
        fx.addOpening("100201", 5000, 0);
        fx.addLine("20240105", "1", "100201", 100, 0, "记", "收 O'Neil 货款");
        fx.addLine("20240105", "1", "6001", 0, 100, "记", "收 O'Neil 货款");
        fx.addLine("20240110", "2", "100202", 0, 300, "记", "付 50% 定金");
        fx.addLine("20240110", "2", "2202", 300, 0, "记", "付 50% 定金");
        fx.addLine("20240203", "1", "100201", 40, 0, "记", "收款");
        fx.addLine("20240203", "1", "6001", 0, 40, "记", "收款");
        buildLedger(fx);
    }
};

} // namespace

// Checks that the typed text is matched as it stands, and that a voucher opened from the list can
// step on to the next one in it.
TEST(VoucherQueryWindow, FindsLiterallyAndStepsThroughTheList)
{
    BankBooks b;
    testkit::ScriptedDialogsGuard dialogs;
    // Created on the heap because the window deletes itself on close.
    auto *w = new TpzcxF(b.fx.project());
    w->show();
    EXPECT_EQ(w->model()->rowCount(), 6);
    EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("凭证日期"));
    EXPECT_EQ(w->grid()->view()->columnWidth(1), 60);
    // Row 2 is the first line of voucher 2, the 300 credited to 100202.
    EXPECT_EQ(w->grid()->cellText(2, 5), "300.00");

    // The apostrophe would end an SQL string early if the text were pasted into the statement. The
    // two lines of the first voucher must come back.
    w->Edit4->setText("O'Neil");
    w->findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(w->model()->rowCount(), 2);
    w->Edit4->setText("50%");
    w->Button1Click();
    EXPECT_EQ(w->model()->rowCount(), 2);
    EXPECT_EQ(w->model()->value(0, 0).toString(), "20240110");
    save(w, "voucher_query.png");
    // The February summaries hold no percent sign, so a literal search finds nothing. Taken as a
    // wildcard, the sign would match both February lines.
    w->Edit4->setText("%");
    w->Edit1->setText("202402");
    w->Button1Click();
    EXPECT_EQ(w->model()->rowCount(), 0);

    // A double click opens the voucher; 下一张 steps to the next voucher of the list.
    w->Edit1->clear();
    w->Edit4->clear();
    w->Button1Click();
    // With the fields cleared the list is whole again, and row 0 belongs to the voucher of 5
    // January.
    TLPZF *view = w->DBGridEh1DblClick(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->key(), (VoucherKey{"20240105", "1", QStringLiteral("记")}));
    EXPECT_EQ(view->lines()->rowCount(), 2);
    view->nextButton()->click();
    EXPECT_EQ(view->key(), (VoucherKey{"20240110", "2", QStringLiteral("记")}));
    delete view;
    EXPECT_TRUE(dialogs->shown.isEmpty());
    w->close();
}

// The opening list stops at 500 lines and says so; 查找 with nothing typed
// lists every line and the note goes. Books of 500 lines or fewer are
// shown whole, without a note.
TEST(VoucherQueryWindow, OpeningListSaysItIsCutShort)
{
    // 500 and 501 sit on either side of the limit: exactly 500 lines are complete and need no
    // note, while one more cuts the list short.
    struct Case {
        int lines;
        int shown;
        bool note;
    } cases[] = {{500, 500, false}, {501, 500, true}, {1200, 500, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        ledger::LedgerFixture fx;
        fx.db().execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                        "INSERT INTO PZK (PZRQ, PZBH, PZLX, KMBH, JFJE, DFJE) "
                        "SELECT '20240105', CAST(i / 2 + 1 AS TEXT), '记', '1002', 1, 0 FROM n",
                        {c.lines});
        testkit::ScriptedDialogsGuard dialogs;
        TpzcxF w(fx.project());
        w.show();
        QApplication::processEvents();
        // The model may load in steps, so the count is compared once nothing further can be
        // fetched.
        while (w.model()->canFetchMore())
            w.model()->fetchMore();
        EXPECT_EQ(w.model()->rowCount(), c.shown);
        EXPECT_EQ(w.note()->isVisible(), c.note);
        if (c.note)
            EXPECT_EQ(w.note()->text(),
                      QStringLiteral("这里只列出凭证库的前500行；点“查找”列出全部凭证行（各框留空即全部）。"));
        // A click with four empty fields searches without conditions and has to bring back the
        // whole table.
        w.findChild<QPushButton *>("Button1")->click();
        while (w.model()->canFetchMore())
            w.model()->fetchMore();
        EXPECT_EQ(w.model()->rowCount(), c.lines);
        EXPECT_FALSE(w.note()->isVisible());
        EXPECT_TRUE(dialogs->shown.isEmpty());
    }
}

// The sample books are generated with both kinds of fault, so each of the two lists has something
// to show after the review.
TEST(LedgerReviewWindow, ReviewsAndShowsBothLists)
{
    SampleProject p(sd::Unbalanced | sd::ParentPosting);
    testkit::ScriptedDialogsGuard dialogs;
    auto *w = new Tzflzscf1(p.fx.project());
    w->resize(900, 500);
    w->show();
    EXPECT_EQ(w->parentModel()->rowCount(), 0);  // no review stored yet
    w->findChild<QPushButton *>("BitBtn1")->click();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    ASSERT_GE(w->parentModel()->rowCount(), 3);
    EXPECT_EQ(w->parentModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("起因"));
    EXPECT_EQ(w->parentModel()->value(0, 3).toString(), QStringLiteral("是"));
    save(w, "ledger_review_parents.png");
    w->tabs()->setCurrentIndex(1);
    ASSERT_GT(w->voucherModel()->rowCount(), 1);
    save(w, "ledger_review_vouchers.png");
    // Opens the voucher behind the first finding; its date must agree with column 0 of that row.
    TLPZF *view = w->DBGridEh2DblClick(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->key().date, w->voucherModel()->value(0, 0).toString());
    delete view;

    // A new window shows the stored findings at once.
    auto *again = new Tzflzscf1(p.fx.project());
    again->show();
    EXPECT_EQ(again->voucherModel()->rowCount(), w->voucherModel()->rowCount());
    again->close();
    w->close();
}

// Works on account 1002, whose sub-accounts 100201 and 100202 each take a debit and a credit
// column. The dialogs live on the stack here because nothing is set to delete them on close.
TEST(MultiColumnLedgerWindow, BuildsShowsHidesBySideAndRemoves)
{
    BankBooks b;
    testkit::ScriptedDialogsGuard dialogs;
    Tzdlzf1 w(b.fx.project(), b.fx.folder());
    w.show();
    EXPECT_EQ(w.accountList()->count(), 0);
    // An account without sub-accounts is refused, and the list stays empty.
    w.addAccount("100201", QStringLiteral("工行"));
    EXPECT_EQ(dialogs->last(), QStringLiteral("底级科目，没有多栏帐"));
    w.addAccount("1002", QStringLiteral("银行存款"));
    ASSERT_EQ(w.accountList()->currentText(), QStringLiteral("1002银行存款"));
    // Eight general columns come first, then two for each sub-account: 8 and 9 for 100201, 10 and
    // 11 for 100202.
    ASSERT_EQ(w.model()->columnCount(), 12);
    EXPECT_EQ(w.model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("100202-短期借款借"));
    // footers: the account's pair from the cumulative row, bold, two decimals
    EXPECT_EQ(w.grid()->footerText(4), "140.00");
    // 5000 opening plus 140 debited less 300 credited leaves 4,840.
    EXPECT_EQ(w.grid()->footerText(7), "4,840.00");
    EXPECT_EQ(w.grid()->footerText(9), "0.00");
    EXPECT_TRUE(w.grid()->footerBold());
    save(&w, "multi_column_ledger.png");

    // 借 off hides the sub-accounts' debit columns, whatever their names say.
    w.debitBox()->click();
    QTableView *v = w.grid()->view();
    EXPECT_TRUE(v->isColumnHidden(8));
    EXPECT_TRUE(v->isColumnHidden(10));
    EXPECT_FALSE(v->isColumnHidden(11));  // 100202-短期借款贷
    EXPECT_FALSE(v->isColumnHidden(4));
    w.creditBox()->click();
    EXPECT_TRUE(v->isColumnHidden(11));
    EXPECT_FALSE(v->isColumnHidden(5));

    // a new window lists the account again; removal empties the list
    Tzdlzf1 second(b.fx.project(), b.fx.folder());
    EXPECT_EQ(second.accountList()->count(), 1);
    second.bsSkinButton2Click();
    EXPECT_EQ(second.accountList()->count(), 0);
    // Removing an account also drops the table that held its columns.
    EXPECT_FALSE(b.fx.db().tableExists("DLZ1002"));
    // With no account left to choose, a second removal asks for one and changes nothing.
    second.bsSkinButton2Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选科目"));
}

// Follows one analysis through the base account, the filters, the single voucher and back to the
// whole sheet.
TEST(CounterpartWindow, AnalysesFiltersAndFreezesFourColumns)
{
    BankBooks b;
    testkit::ScriptedDialogsGuard dialogs;
    auto *w = new Twdlzmf(b.fx.project(), b.fx.folder(), "20240101-20241231");
    w->resize(1000, 600);
    w->show();
    EXPECT_EQ(w->fromEdit()->text(), "20240101");
    EXPECT_EQ(w->toEdit()->text(), "20241231");
    w->findChild<QPushButton *>("Button1")->click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请选择基准科目!"));
    // The sub-account is lifted to its first level, 1002, so the field shows that account's name.
    w->setBase("100201");
    EXPECT_EQ(w->baseEdit()->text(), QStringLiteral("银行存款"));
    w->Button1Click();
    ASSERT_EQ(w->model()->rowCount(), 3);
    EXPECT_EQ(w->grid()->frozenColumns(), 4);
    EXPECT_EQ(w->debitList()->count(), 1);   // 应付账款
    EXPECT_EQ(w->creditList()->count(), 1);  // 主营业务收入
    EXPECT_EQ(w->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("借方\n应付账款"));
    // The total covers the base column as well: 140 received in the bank plus 300 debited to 应付账款.
    EXPECT_EQ(w->debitTotal()->text(), QStringLiteral("￥440.00"));
    // the base pair in light blue, the counterparts plain
    EXPECT_EQ(w->grid()->columnBackground(5), QColor(155, 155, 255));
    EXPECT_EQ(w->grid()->columnBackground(6), QColor(155, 155, 255));
    EXPECT_FALSE(w->grid()->columnBackground(4).isValid());
    save(w, "counterpart_analysis.png");

    // Ticking the revenue account leaves the two vouchers that credit it. Seven columns remain:
    // four fixed ones, the base pair and the ticked account.
    w->creditList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(w->model()->rowCount(), 2);
    EXPECT_EQ(w->model()->columnCount(), 7);
    // both 显示 boxes off come back on at the next filter
    w->showDebitBox()->setChecked(false);
    w->showCreditBox()->click();
    EXPECT_TRUE(w->showDebitBox()->isChecked());
    EXPECT_TRUE(w->showCreditBox()->isChecked());

    // Number 1 occurs in January and in February, but number 2 occurs once, so the empty date and
    // type still lead to one row.
    w->voucherNumber()->setText("2");
    w->voucherDate()->clear();
    w->voucherType()->clear();
    w->singleBox()->click();
    ASSERT_EQ(w->model()->rowCount(), 1);
    // columns that hold nothing for that voucher are hidden, the base pair stays
    EXPECT_TRUE(w->grid()->view()->isColumnHidden(w->model()->columnIndex(QStringLiteral("贷方_主营业务收入"))));
    // Voucher 2 credits the bank, so this column is empty too; it stays visible because it belongs
    // to the base pair.
    EXPECT_FALSE(w->grid()->view()->isColumnHidden(w->model()->columnIndex(QStringLiteral("借方_银行存款"))));
    w->resetBox()->click();
    EXPECT_EQ(w->model()->rowCount(), 3);
    w->close();
}

// Another program writes while 查询 runs: the window's event loop goes on
// turning and says the stage until the write ends; then the sheet comes.
TEST(CounterpartWindow, KeepsTurningWhileTheAnalysisWaits)
{
    BankBooks b;
    testkit::ScriptedDialogsGuard dialogs;
    QPointer<Twdlzmf> w = new Twdlzmf(b.fx.project(), b.fx.folder(), "20240101-20241231");
    w->resize(1000, 600);
    w->show();
    w->setBase("100201");
    const auto other = db::Database::open(b.fx.project()->path());
    // Takes SQLite's write lock at once on a second connection, so the analysis cannot write until
    // the COMMIT below.
    other->exec("BEGIN IMMEDIATE");
    const auto *status = w->findChild<QLabel *>("StatusBar1");
    int turns = 0;
    QString said;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Counts just the ticks that find a stage text, so the turns prove that the event loop ran
        // during the wait.
        if (status->text().isEmpty())
            return;
        if (said.isEmpty())
            said = status->text();
        if (++turns == 3)
            w->grab().save(screenshot("counterpart_analysis_waiting.png"));
        // The lock is released from inside the waiting window's own event loop. If that loop stood
        // still, this would not be reached while the analysis waits.
        if (turns == 5)
            other->exec("COMMIT");
    });
    tick.start(20);
    // Returns after the whole click handler has finished, so the counts below describe a completed
    // run.
    QTest::mouseClick(w->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    tick.stop();
    EXPECT_GE(turns, 5);
    EXPECT_EQ(said, QStringLiteral("正在筛选数据，请稍候……"));
    // An empty last message means that waiting for the lock was not reported as an error.
    EXPECT_EQ(dialogs->last().toStdString(), "");
    EXPECT_EQ(w->model()->rowCount(), 3);
    EXPECT_EQ(w->debitTotal()->text(), QStringLiteral("￥440.00"));
    EXPECT_TRUE(status->text().isEmpty());
    w->close();
}

// A sheet of many pages: the first Ctrl+End lands on its last row with the
// scroll bar at the end, reading no row in between; a large sheet's totals
// come from beside the window; the closed window leaves no temporary table
// and no read.
TEST(CounterpartWindow, FirstCtrlEndLandsOnTheLastRow)
{
    ledger::LedgerFixture fx;
    fx.setLengths("4,6");
    tickLedgerSteps(fx);
    fx.addAccount("1002", "银行存款");
    fx.addAccount("100201", "工行");
    fx.addAccount("6001", "主营业务收入", "贷");
    {
        // One transaction around the 6000 inserts spares a separate commit for each line.
        db::Transaction tx(fx.db());
        for (int i = 1; i <= 3000; ++i) {
            // Months run from 01 to 12 and days from 01 to 28, so each date exists. Voucher 1 gets
            // 20240202.
            const QString date = QStringLiteral("2024%1%2").arg(i % 12 + 1, 2, 10, QChar('0')).arg(i % 28 + 1, 2, 10, QChar('0'));
            fx.addLine(date, QString::number(i), "100201", i, 0);
            fx.addLine(date, QString::number(i), "6001", 0, i);
        }
        tx.commit();
    }
    testkit::ScriptedDialogsGuard dialogs;
    QPointer<Twdlzmf> w = new Twdlzmf(fx.project(), fx.folder(), "20240101-20241231");
    w->resize(1000, 600);
    w->show();
    w->setBase("100201");
    w->findChild<QPushButton *>("Button1")->click();
    // The sheet read directly from the database is the yardstick for the rows the model fetches by
    // key.
    const QVector<QVariantList> sheet = fx.db().rows(CounterpartAnalysis::whole().sql());
    ASSERT_EQ(w->model()->rowCount(), 3000);
    ASSERT_EQ(sheet.size(), 3000);
    EXPECT_TRUE(w->model()->readsByKey());
    QTableView *view = w->grid()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(view->currentIndex().row(), 2999);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(w->model()->row(2999), sheet.last());
    // Compares the row at the top of the viewport too, since the jump must fill the visible page
    // and not just its last line.
    EXPECT_EQ(w->model()->row(view->rowAt(0)), sheet[view->rowAt(0)]);
    const auto temps = [&] { return fx.db().scalar("SELECT count(*) FROM sqlite_temp_master").toInt(); };
    EXPECT_EQ(temps(), 0);
    // The amounts 1 to 3000 add up to 3000 × 3001 / 2 = 4,501,500.
    EXPECT_EQ(w->debitTotal()->text(), QStringLiteral("￥4,501,500.00"));

    // A sheet as large as a busy account's (its ids spread as far): the rows
    // show at once, the totals say they are counted and then come, of every
    // row, as SQL sums them.
    fx.db().exec("INSERT INTO NewPZK3 (rowid, 日期, 凭证号) SELECT rowid + 100000, 日期, 凭证号 FROM NewPZK3 "
                 "WHERE rowid <= 10");
    fx.db().exec("UPDATE NewPZK3 SET 借方_工行 = 7 WHERE rowid > 100000");
    w->resetBox()->click();
    // Precondition for the rest: without it the totals would be read at once and the placeholder
    // would not appear.
    ASSERT_TRUE(db::readsBeside(fx.db(), "NewPZK3"));
    EXPECT_EQ(w->debitTotal()->text(), QStringLiteral("正在统计……"));
    const int debit = w->model()->columnIndex(QStringLiteral("借方_工行"));
    ASSERT_GE(debit, 4);
    EXPECT_EQ(w->grid()->footerText(debit), QStringLiteral("正在统计……"));
    // Waiting this way keeps the event loop running, which the finished read needs to hand its
    // totals to the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->debitTotal()->text() != QStringLiteral("正在统计……"); }, 60000));
    EXPECT_EQ(w->debitTotal()->text(), QStringLiteral("￥4,501,570.00"));
    EXPECT_EQ(w->grid()->footerText(debit), QStringLiteral("4,501,570.00"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->model()->rowCount() == 3010; }, 60000));
    // Closed while it counts: the window goes at once and leaves no read.
    w->resetBox()->setChecked(false);
    w->resetBox()->click();
    w->close();
    // Closing merely posts the deletion. No event loop runs here, so the posted event is delivered
    // by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(temps(), 0);
    // The first column of the result is SQLite's busy flag; it is 0 when no reader or writer held
    // up the checkpoint.
    EXPECT_EQ(fx.db().rows("PRAGMA wal_checkpoint(TRUNCATE)").value(0).value(0).toInt(), 0)
        << "a read of the closed window is still open";
}
