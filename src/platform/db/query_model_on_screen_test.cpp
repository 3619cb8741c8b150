// A grid over a table large enough to be counted beside it, shown on an X
// display (ctest's query_model_on_screen_* under openbox): its thumb dragged
// by the mouse to 90 % while the rows are still counted lands at 90 % of
// them once they are, and the thumb stays where it was dropped.
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "testkit/event_wait.h"
#include "testkit/mouse_drag.h"

#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ad;

namespace {

// The reads beside the grid held until the test lets them go: held_off() in
// the grid's statement waits on every thread but the interface's, so that
// the drag is surely made before the rows are counted.
std::atomic<bool> held{false};
std::thread::id interfaceThread;

void heldOff(sqlite3_context *context, int, sqlite3_value **)
{
    while (held && std::this_thread::get_id() != interfaceThread)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sqlite3_result_int(context, 1);
}

int addHeldOff(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "held_off", 0, SQLITE_UTF8, nullptr, heldOff, nullptr, nullptr);
}

struct HeldOffOnEveryConnection {
    HeldOffOnEveryConnection()
    {
        interfaceThread = std::this_thread::get_id();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(addHeldOff));
    }
    ~HeldOffOnEveryConnection()
    {
        held = false;
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(addHeldOff));
    }
};

} // namespace

TEST(QueryModelOnScreen, AThumbDroppedWhileTheRowsAreCountedLandsWhereItWasDropped)
{
    const HeldOffOnEveryConnection heldOffFunction;
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.db");
    {
        auto make = db::Database::open(file, db::Database::Mode::Create);
        make->exec("CREATE TABLE T (N INTEGER, ZY TEXT)");
        make->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                   "INSERT INTO T (rowid, N, ZY) SELECT i, i, '摘要' || i FROM n");
    }
    auto db = db::Database::open(file);
    struct Case {
        const char *what, *from;
    };
    // Every row: a row's place is its id. Every other row: the places are
    // learnt beside the grid once the rows are counted.
    const Case cases[] = {
        {"every row", "T WHERE held_off()"},
        {"every other row", "T WHERE held_off() AND N % 2 = 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = QString::fromUtf8(c.from);
        const QVector<QVariantList> want = db->rows("SELECT N, ZY FROM " + from + " ORDER BY rowid");
        QWidget window;
        auto *grid = new ui::DataGrid(&window);
        (new QVBoxLayout(&window))->addWidget(grid);
        auto *model = new db::QueryModel(grid);
        grid->setModel(model);
        window.resize(700, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        held = true;
        model->setKeyedQuery(db, "N, ZY", from, "rowid");
        ASSERT_TRUE(model->countsBeside());
        QTableView *view = grid->view();
        QScrollBar *bar = view->verticalScrollBar();
        ASSERT_TRUE(testkit::waitFor([&] { return bar->isVisible() && bar->maximum() > 0; })) << "nothing to scroll";

        ASSERT_TRUE(testkit::dragThumb(bar, 0.9));
        ASSERT_TRUE(testkit::waitFor([&] { return !bar->isSliderDown() && bar->value() > bar->maximum() / 2; }))
            << "the thumb did not move";
        ASSERT_TRUE(model->countsBeside()) << "counted before the drop";
        // Where the thumb was let go, of its way (the grid has a page of rows yet).
        const double dropped = double(bar->value()) / bar->maximum();
        ASSERT_GT(dropped, 0.8);
        EXPECT_FALSE(grid->readingShown().isEmpty()) << "the grid does not say it counts";

        held = false;
        const auto landed = [&] {
            const int top = view->rowAt(0);
            return !model->countsBeside() && grid->readingShown().isEmpty() && top > 0 &&
                   !model->index(top, 0).data().isNull();
        };
        ASSERT_TRUE(testkit::waitFor(landed, 60000)) << "the rows at the drop never showed";
        ASSERT_EQ(model->rowCount(), want.size());
        const int top = view->rowAt(0);
        EXPECT_NEAR(double(top) / want.size(), dropped, 0.01) << "landed on row " << top;
        EXPECT_NEAR(double(bar->value()) / bar->maximum(), dropped, 0.01) << "the thumb moved from where it was dropped";
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        for (int r = top; r <= (bottom < 0 ? top : bottom); ++r)
            for (int column = 0; column < 2; ++column)
                ASSERT_EQ(model->index(r, column).data(Qt::EditRole), want[r][column]) << "row " << r;
    }
}
