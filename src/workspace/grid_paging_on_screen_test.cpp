// Grids of large results worked by keys and the mouse on an X display
// (ctest's grid_paging_on_screen_* under openbox), on books of tens of
// thousands of voucher lines converted by adtool: a sorted 查询 result shows
// at every place the rows sqlite3 gives for it, and books rebuilt beside an
// open, scrolled 凭证查询 show in it as one state of the books, never two.
#include "app/data_changed_line.h"
#include "books/voucher_books_windows.h"
#include "books/voucher_query.h"
#include "platform/db/query_model.h"
#include "query/field_display_settings_dialog.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "workspace/query_on_screen_fixture.h"

#include <QComboBox>
#include <QProcess>
#include <QToolBar>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class GridPagingOnScreen : public app::QueryOnScreen {
protected:
    // Books of `lines` voucher lines (seed `seed`) converted into the
    // project and booked by adtool beside the program.
    void useBooks(int lines, int seed)
    {
        const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
        const QString out = install.tempPath() + QStringLiteral("/books-%1-%2").arg(lines).arg(seed);
        QProcess generate;
        generate.start(sampledata, {"--size", QString::number(lines), "--format", "sqlite", "--seed",
                                    QString::number(seed), "--out", out});
        ASSERT_TRUE(generate.waitForFinished(-1));
        ASSERT_EQ(generate.exitCode(), 0) << generate.readAllStandardError().toStdString();
        for (const QStringList &args : {QStringList{"convert", "--project", readmeKey, "--source", out + "/books.db"},
                                        QStringList{"ledger", "--project", readmeKey}}) {
            const testkit::ToolRun run = testkit::runAdtool(args);
            ASSERT_EQ(run.code, 0) << run.err.toStdString();
        }
    }
    // The project file read on a connection of its own, as sqlite3 reads it.
    static QVector<QVariantList> fileRows(const QString &sql, const QVariantList &params = {})
    {
        auto file = db::Database::open(app::dataModule().database(app::state().xmalias)->path());
        return file->rows(sql, params);
    }
    static void clickCell(QTableView *view, int row, int column)
    {
        view->scrollTo(view->model()->index(row, column));
        testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, column)).center());
    }
    // The rows the view shows, from its top row down, each as the model gives it.
    static QList<int> shownRows(QTableView *view)
    {
        QList<int> rows;
        const int top = view->rowAt(0);
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        for (int r = top; r >= 0 && r <= (bottom < 0 ? view->model()->rowCount() - 1 : bottom); ++r)
            rows << r;
        return rows;
    }
    // Every shown row and the current one hold what sqlite3 gives at their place.
    static void expectShownRows(QTableView *view, const QVector<QVariantList> &want, const char *what)
    {
        SCOPED_TRACE(what);
        drain();
        auto *model = qobject_cast<db::QueryModel *>(view->model());
        ASSERT_TRUE(model);
        ASSERT_EQ(model->rowCount(), want.size());
        QList<int> rows = shownRows(view);
        ASSERT_FALSE(rows.isEmpty());
        if (view->currentIndex().isValid())
            rows << view->currentIndex().row();
        for (int r : rows) {
            ASSERT_LT(r, want.size());
            for (int c = 0; c < model->columnCount(); ++c)
                ASSERT_EQ(model->index(r, c).data(Qt::EditRole), want[r][c]) << "row " << r << " column " << c;
        }
    }
    // The vertical scroll bar's handle pressed, dragged to `fraction` of its
    // groove and let go.
    static void dragThumb(QTableView *view, double fraction)
    {
        QScrollBar *bar = view->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        const int before = bar->value();
        ASSERT_TRUE(testkit::dragThumb(bar, fraction));
        ASSERT_TRUE(waitFor([&] { return bar->value() != before; })) << "the thumb did not move";
    }
};

// 查询 → 凭证库 → 高级设置 → 排序 of 借方金额 = 是 → 执行查询, then Page Down
// across pages not yet read, a drag of the thumb, Ctrl+End and Ctrl+Home. The
// books are large enough for the result to be sorted beside the window: the
// grid says it reads until its rows come.
TEST_F(GridPagingOnScreen, ASortedQueryResultShowsTheRowsSqliteGivesAtEveryPlace)
{
    useBooks(60000, 11);
    query::Tzfindf2 *result = nullptr;
    runQuerySortedBy(QStringLiteral("凭证库"), QStringLiteral("借方金额"), result);
    if (HasFatalFailure())
        return;
    if (result->Query1->isReading()) {
        // Said through the event loop: shown once it has control, for as long as the sort lasts.
        EXPECT_TRUE(waitFor([&] { return !result->DBGridEh1->readingShown().isEmpty() || !result->Query1->isReading(); }))
            << "the grid sorts and does not say so";
        if (result->Query1->isReading())
            testkit::saveScreen(testkit::screenName(result->window(), "sorting"));
    }
    ASSERT_TRUE(waitFor([&] { return !result->Query1->isReading() && result->DBGridEh1->readingShown().isEmpty(); }))
        << "the sorted rows never came";
    const QVector<QVariantList> want = fileRows(result->runSql());
    ASSERT_GT(want.size(), 40000);
    // The count comes with the sums, read beside the window too.
    EXPECT_TRUE(waitFor([&] { return result->Edit1->text() == QString::number(want.size()); }))
        << result->Edit1->text().toStdString();
    QTableView *view = result->DBGridEh1->view();
    result->window()->raise();
    result->window()->activateWindow();
    drain();
    expectShownRows(view, want, "first page");

    clickCell(view, 0, 0);
    for (int i = 0; i < 40; ++i)
        testkit::keyClick(view, Qt::Key_PageDown);
    ASSERT_GT(view->currentIndex().row(), 2 * db::QueryModel::BatchSize) << "Page Down stayed in the first pages";
    expectShownRows(view, want, "Page Down across pages not read");

    dragThumb(view, 0.6);
    ASSERT_GT(view->rowAt(0), want.size() / 3);
    expectShownRows(view, want, "thumb dragged to 60%");

    testkit::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(view->currentIndex().row(), want.size() - 1);
    expectShownRows(view, want, "Ctrl+End");

    testkit::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(view->currentIndex().row(), 0);
    expectShownRows(view, want, "Ctrl+Home");
}

// 凭证查询 → 查找 over books too large to count at once: the grid shows its
// first page and says it counts; Ctrl+End, whether pressed before the count
// came (it lands once the rows are counted) or after, lands on the last
// line; every shown row is the one sqlite3 gives there.
TEST_F(GridPagingOnScreen, AVoucherQueryOverLargeBooksShowsItsFirstPageWhileItCounts)
{
    useBooks(60000, 12);
    clickMenu("N87Click");  // 凭证查询
    QWidget *w = nullptr;
    ASSERT_TRUE(waitFor([&] { return (w = shownWindow("ad::books::TpzcxF")); }));
    auto *vouchers = qobject_cast<books::TpzcxF *>(w);
    EXPECT_TRUE(testkit::waitForFrame(vouchers));
    const books::LedgerQuery list = books::VoucherQuery::find({});
    const QVector<QVariantList> want = fileRows(list.sql(), list.params);
    ASSERT_GT(want.size(), db::QueryModel::BatchSize);
    for (bool endAtOnce : {true, false}) {
        SCOPED_TRACE(endAtOnce ? "Ctrl+End at once" : "Ctrl+End after the count");
        click(vouchers->findChild<QPushButton *>("Button1"));  // 查找
        auto *model = vouchers->model();
        QTableView *view = vouchers->grid()->view();
        // The opening list holds a few hundred lines: 查找 took once the grid counts or has them all.
        ASSERT_TRUE(waitFor([&] { return model->countsBeside() || model->rowCount() == want.size(); }))
            << "查找 left the grid with " << model->rowCount() << " rows";
        if (model->countsBeside()) {
            EXPECT_EQ(model->rowCount(), db::QueryModel::BatchSize);
            // Said through the event loop: shown once it has control, for as long as the count lasts.
            EXPECT_TRUE(waitFor([&] { return !vouchers->grid()->readingShown().isEmpty() || !model->countsBeside(); }))
                << "the grid counts and does not say so";
            if (model->countsBeside())
                testkit::saveScreen(testkit::screenName(vouchers, "counting"));
        }
        clickCell(view, 0, 0);
        if (!endAtOnce)
            ASSERT_TRUE(waitFor([&] { return !model->countsBeside() && vouchers->grid()->readingShown().isEmpty(); }))
                << "the count never came";
        testkit::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Pressed while the rows are counted, it lands once they are.
        EXPECT_TRUE(waitFor([&] { return view->currentIndex().row() == want.size() - 1; }))
            << "Ctrl+End landed on row " << view->currentIndex().row() << " of " << model->rowCount()
            << (model->countsBeside() ? ", still counting" : "");
        ASSERT_EQ(view->currentIndex().row(), want.size() - 1);
        expectShownRows(view, want, "Ctrl+End");
        EXPECT_TRUE(vouchers->grid()->readingShown().isEmpty());
        testkit::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_EQ(view->currentIndex().row(), 0);
        expectShownRows(view, want, "Ctrl+Home");
    }
    vouchers->close();
    drain();
}

// 凭证查询 → 查找 with nothing typed, scrolled; adtool converts other books
// and runs the ledger beside the program; then the grid is scrolled on to its
// end. Every row then read is of one state of the books: the grid reads its
// pages by key, holding no copy of the old books, so the new books are read
// from the top with the notice, also after a Ctrl+End.
TEST_F(GridPagingOnScreen, BooksRebuiltUnderAScrolledVoucherQueryShowOneStateOfThem)
{
    struct Case {
        const char *name;
        bool toTheEnd;  // scrolled to its end before the rebuild
        bool kept;      // what the grid shows after it
    };
    const Case cases[] = {
        {"scrolled a few pages", false, false},
        {"scrolled to its end", true, false},
    };
    int seed = 20;
    useBooks(20000, seed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clickMenu("N87Click");  // 凭证查询
        QWidget *w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = shownWindow("ad::books::TpzcxF")); }));
        auto *vouchers = qobject_cast<books::TpzcxF *>(w);
        EXPECT_TRUE(testkit::waitForFrame(vouchers));
        click(vouchers->findChild<QPushButton *>("Button1"));  // 查找
        drain();
        const books::LedgerQuery list = books::VoucherQuery::find({});
        const QVector<QVariantList> old = fileRows(list.sql(), list.params);
        QTableView *view = vouchers->grid()->view();
        ASSERT_EQ(view->model()->rowCount(), old.size());
        clickCell(view, 0, 0);
        for (int i = 0; i < 20; ++i)
            testkit::keyClick(view, Qt::Key_PageDown);
        if (c.toTheEnd)
            testkit::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        expectShownRows(view, old, "before the rebuild");

        useBooks(20000, ++seed);
        const QVector<QVariantList> rebuilt = fileRows(list.sql(), list.params);
        ASSERT_NE(rebuilt, old);

        for (int i = 0; i < 30; ++i)
            testkit::keyClick(view, Qt::Key_PageDown);
        testkit::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        drain();
        const QVector<QVariantList> &want = c.kept ? old : rebuilt;
        expectShownRows(view, want, "after the rebuild");
        auto *model = vouchers->model();
        ASSERT_EQ(model->rowCount(), want.size());
        for (int r = 0; r < model->rowCount(); ++r) {
            ASSERT_EQ(model->row(r), want[r]) << "row " << r;
            if (r % db::QueryModel::BatchSize == 0)
                drain();
        }
        EXPECT_EQ(app::dataChangedLineText(vouchers),
                  c.kept ? db::QueryModel::keptNotice() : db::QueryModel::reloadedNotice());
        vouchers->close();
        drain();
    }
}

} // namespace
