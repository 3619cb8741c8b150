// Grids that read their rows as they scroll, on the README's project by clicks
// and keys on an X display (ctest's open_books_on_screen_* under openbox):
// a grid read part way holds no read open on the project's connection once
// the event loop turns, so books rebuilt by the program or by adtool beside
// it show in every refresh and every new window, and no run fails because a
// window is reading.
#include "analysis/ageing_window.h"
#include "app/books_generation.h"
#include "app/stale_ledger_line.h"
#include "books/account_inquiry_window.h"
#include "books/journal_view.h"
#include "books/trial_balance_window.h"
#include "books/voucher_books_windows.h"
#include "flow/accounting_flow_window.h"
#include "platform/db/query_model.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "query/sampling_window.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/process_end.h"
#include "workspace/query_on_screen_fixture.h"

#include <QButtonGroup>
#include <QTableWidget>
#include <algorithm>
#include <limits>
#include <QProcess>
#include <sqlite3.h>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class OpenBooksOnScreen : public app::QueryOnScreen {
protected:
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w && w->isVisible());
        testkit::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // A click on the grid's first cell, then Page Down as often as given.
    static void scrollDown(ui::DataGrid *grid, int pages)
    {
        QTableView *view = grid->view();
        ASSERT_TRUE(view->isVisible());
        ASSERT_GT(view->model()->rowCount(), 0);
        int column = 0;
        while (column + 1 < view->model()->columnCount() && view->isColumnHidden(column))
            ++column;
        view->scrollToTop();
        testkit::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(0, column)).center());
        for (int i = 0; i < pages; ++i)
            testkit::keyClick(view, Qt::Key_PageDown);
        drain();
    }
    // Statements of the project's connection part way through their rows.
    static int busyStatements()
    {
        sqlite3 *db = app::dataModule().database(app::state().xmalias)->handle();
        int busy = 0;
        for (sqlite3_stmt *st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
            busy += sqlite3_stmt_busy(st) ? 1 : 0;
        return busy;
    }
    static bool showsLine(QWidget *w)
    {
        auto *line = w ? w->findChild<QLabel *>("staleLedgerLine", Qt::FindDirectChildrenOnly) : nullptr;
        return line && line->isVisible();
    }
    // Result windows shown in the result frame, oldest first.
    static QList<QWidget *> results()
    {
        QList<QWidget *> list;
        for (QWidget *w : QApplication::allWidgets())
            if (w->isVisible() && w->inherits("ad::query::Tzfindf2"))
                list << w;
        // One not yet numbered is the newest.
        const auto order = [](QWidget *w) {
            const QVariant n = w->property("openedAs");
            return n.isValid() ? n.toInt() : std::numeric_limits<int>::max();
        };
        std::stable_sort(list.begin(), list.end(), [&](QWidget *a, QWidget *b) { return order(a) < order(b); });
        return list;
    }
    // 审计抽样 by its menu item: 凭证库, 借方金额 and 属性抽样 by clicks, then
    // 执行抽样 (是 to replacing saved conditions); it succeeds without a word.
    void sampleVouchers()
    {
        static int opened = 0;
        for (QWidget *r : results())
            if (!r->property("openedAs").isValid())
                r->setProperty("openedAs", ++opened);
        dialogs->shown.clear();
        dialogs->answer(ui::Dialogs::Answer::Yes);
        bool ran = false;
        whileModal("ad::query::Tzppsf1", [&] { clickMenu("N111Click"); }, [&](QWidget *dialog) {
            auto *sampling = qobject_cast<query::Tzppsf1 *>(dialog);
            QTreeWidget *tree = sampling->tree();
            const auto found = tree->findItems(QStringLiteral("凭证库"), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(found.isEmpty());
            tree->scrollToItem(found.first());
            testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
            QTableWidget *fields = sampling->fields();
            for (int r = 0; r < fields->rowCount(); ++r)
                if (fields->item(r, 0)->text() == QStringLiteral("借方金额")) {
                    fields->scrollToItem(fields->item(r, 0));
                    testkit::mouseClick(fields->viewport(), Qt::LeftButton, {},
                                      fields->visualItemRect(fields->item(r, 0)).center());
                }
            ASSERT_GE(fields->currentRow(), 0);
            ASSERT_EQ(fields->item(fields->currentRow(), 0)->text(), QStringLiteral("借方金额"));
            QAbstractButton *attribute = sampling->kinds()->button(1);  // 属性抽样
            testkit::mouseClick(attribute, Qt::LeftButton, {}, QPoint(8, attribute->height() / 2));
            for (QPushButton *b : sampling->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("执行抽样")) {
                    click(b);
                    ran = true;
                    break;
                }
        });
        ASSERT_TRUE(ran) << "no 执行抽样 button";
        for (const auto &d : dialogs->shown) {
            if (d.text.contains(QStringLiteral("替换它们")))
                continue;
            ADD_FAILURE() << "审计抽样 said: " << d.text.toStdString();
        }
        for (QWidget *r : results())
            if (!r->property("openedAs").isValid())
                r->setProperty("openedAs", ++opened);
        ASSERT_FALSE(results().isEmpty());
        auto *last = qobject_cast<query::Tzfindf2 *>(results().last());
        EXPECT_TRUE(last->message().isEmpty()) << last->message().toStdString();
    }
    // The trial balance shows what the project file holds now, read on a
    // connection of its own, without the stale line; 往来分析 runs.
    void expectTheNewBooks(const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        auto *tb = openTool<books::TLBARF>("N8Click");
        ASSERT_NE(tb, nullptr);
        click(tb->findChild<QPushButton *>("Button1"));  // 刷新
        drain();
        const books::TbQuery q = tb->currentQuery();
        auto file = db::Database::open(app::dataModule().database(app::state().xmalias)->path());
        ASSERT_FALSE(app::ledgerIsStale(*file));
        const QVector<QVariantList> want = file->rows(app::ledgerSql(*file, q.sql), q.params);
        ASSERT_FALSE(want.isEmpty());
        ASSERT_EQ(tb->model()->rowCount(), want.size());
        for (int r = 0; r < want.size(); ++r)
            ASSERT_EQ(tb->model()->row(r), want[r]) << "row " << r;
        EXPECT_FALSE(showsLine(tb));

        auto *ageing = openTool<analysis::Tzwlzf1>("N15Click");
        ASSERT_NE(ageing, nullptr);
        dialogs->shown.clear();
        click(ageing->findChild<QPushButton *>("Button1"));  // 执行
        EXPECT_TRUE(waitFor([&] { return ageing->DBGridEh1()->rowCount() > 0; })) << "执行 listed nothing";
        for (const auto &d : dialogs->shown)
            ADD_FAILURE() << "往来分析 said: " << d.text.toStdString();
        EXPECT_FALSE(showsLine(ageing));
        ageing->close();
        drain();
    }
};

// 凭证查询 scrolled part way, then other books by the one-click flow and by
// adtool beside the program: 余额表 刷新 and 往来分析 执行 see them.
TEST_F(OpenBooksOnScreen, AScrolledVoucherQueryLeavesTheBooksFreeToChange)
{
    const QString key = readmeKey;
    auto *vouchers = openTool<books::TpzcxF>("N87Click");
    ASSERT_NE(vouchers, nullptr);
    scrollDown(vouchers->grid(), 2);
    ASSERT_GT(vouchers->model()->rowCount(), db::QueryModel::BatchSize) << "the books fit one page";
    EXPECT_EQ(busyStatements(), 0);

    // The program's own flow on books of another seed.
    db::DatabasePtr system = app::dataModule().database("mh");
    system->execute("UPDATE SJLY SET PATH = ?1 WHERE MBMC = ?2", {otherBooks(2), QStringLiteral("标准SQLite格式")});
    EXPECT_EQ(runOneClickFlow(), QStringLiteral("会计流处理完成"));
    expectTheNewBooks(QStringLiteral("after the one-click flow"));

    // The voucher query read on, then adtool beside the program.
    ASSERT_TRUE(vouchers->isVisible());
    scrollDown(vouchers->grid(), 30);
    EXPECT_EQ(busyStatements(), 0);
    const testkit::ToolRun convert = testkit::runAdtool({"convert", "--project", key, "--source", otherBooks(3)});
    ASSERT_EQ(convert.code, 0) << convert.err.toStdString();
    const testkit::ToolRun ledger = testkit::runAdtool({"ledger", "--project", key});
    ASSERT_EQ(ledger.code, 0) << ledger.err.toStdString();
    expectTheNewBooks(QStringLiteral("after adtool beside the program"));
}

// Every grid of the program that reads as it scrolls, opened by its menu
// item and scrolled by keys: once the event loop turns no statement of the
// project's connection is part way through its rows.
TEST_F(OpenBooksOnScreen, NoScrolledGridKeepsAReadOpen)
{
    struct Opened {
        const char *handler;
        bool onToolbar;
        const char *kind;
    };
    const Opened windows[] = {
        {"N87Click", false, "ad::books::TpzcxF"},                // 凭证查询
        {"N8Click", false, "ad::books::TLBARF"},                 // 余额表
        {"bsSkinSpeedButton4Click", true, "ad::books::TLSJCZ"},  // 查账
    };
    for (const Opened &o : windows) {
        SCOPED_TRACE(o.handler);
        if (o.onToolbar)
            app::onscreen::clickToolButton(bar, o.handler);
        else
            clickMenu(o.handler);
        QWidget *w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownWindow(o.kind)); }));
        for (ui::DataGrid *grid : w->findChildren<ui::DataGrid *>())
            if (grid->isVisible() && grid->model() && grid->model()->rowCount() > 0)
                scrollDown(grid, 8);
        EXPECT_EQ(busyStatements(), 0);
    }
    // The journals are modal: scrolled while they show.
    for (const char *handler : {"N112Click", "N113Click"}) {
        SCOPED_TRACE(handler);
        int busy = -1;
        whileModal("ad::books::Tzxjrjzf1", [&] { clickMenu(handler); }, [&](QWidget *w) {
            auto *journal = qobject_cast<books::Tzxjrjzf1 *>(w);
            if (journal->grid()->model()->rowCount() > 0)
                scrollDown(journal->grid(), 8);
            busy = busyStatements();
        });
        EXPECT_EQ(busy, 0);
    }
    // 查询's preview of the vouchers.
    query::Tzfindf1 *query = openQueryOn(QStringLiteral("凭证库"));
    ASSERT_NE(query, nullptr);
    drain();
    scrollDown(query->DBGridEh1, 8);
    EXPECT_EQ(busyStatements(), 0);
}

// 审计抽样 → 执行抽样 leaves its condition on 凭证库; 查询 → 凭证库 →
// 执行查询 shows the sample, scrolled; 审计抽样 → 执行抽样 again, replacing
// the condition, succeeds with no word of a locked table.
TEST_F(OpenBooksOnScreen, SamplingRunsBesideAnOpenQuery)
{
    sampleVouchers();
    const QList<QWidget *> first = results();
    ASSERT_EQ(first.size(), 1);

    query::Tzfindf1 *query = openQueryOn(QStringLiteral("凭证库"));
    ASSERT_NE(query, nullptr);
    dialogs->shown.clear();
    click(query->BitBtn2);  // 执行查询
    ASSERT_TRUE(waitFor([&] { return results().size() == 2; })) << "执行查询 opened no result";
    auto *shown = qobject_cast<query::Tzfindf2 *>(results().last());
    ASSERT_TRUE(shown->message().isEmpty()) << shown->message().toStdString();
    scrollDown(shown->DBGridEh1, 10);

    sampleVouchers();
    EXPECT_EQ(results().size(), 3);
}

} // namespace
