/*
 * Checks the text and line count that GridSelectionAsText makes from a DataGrid, with several
 * kinds of selection, with and without titles, and then the menu actions that put such text on the
 * clipboard. The fixture reads an in-memory table through a QueryModel into a grid; a test selects
 * cells, asks for the text and compares it exactly, so TABs and line ends count. Separate tests
 * cover an empty result, the end of a whole-grid selection and a long result. The clipboard test
 * changes the shared application state and puts it back at its end.
 */
#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;
using Kind = ui::DataGrid::SelectionKind;

namespace {

// Six accounts with a hidden column between code and name, amounts shown
// "#,##0.00", and a footer with their sum.
class GridText : public ::testing::Test {
public:
    void SetUp() override
    {
        // The amounts exercise the format: 1234567.891 has to come out as 1,234,567.89, 0 as 0.00,
        // and -35.25 with its sign. The 'x' of the second column must not turn up in any expected
        // text.
        db = db::Database::openMemory();
        db->exec("CREATE TABLE t (kmbh TEXT, secret TEXT, kmmc TEXT, je REAL)");
        db->exec("INSERT INTO t VALUES ('1001','x','现金',1000), ('1002','x','银行存款',2000.5), "
                 "('1122','x','应收账款',-35.25), ('2202','x','应付账款',0), ('6001','x','主营业务收入',1234567.891), "
                 "('6401','x','主营业务成本',12)");
        show("SELECT kmbh, secret, kmmc, je FROM t ORDER BY kmbh");
    }
    void show(const QString &sql)
    {
        // A test may call this again for another query on the same grid. The query has to give
        // four columns in this order, because labels, hiding and format go by column number.
        model.setQuery(db, sql);
        grid.setModel(&model);
        for (int c = 0; c < 4; ++c)
            model.setHeaderLabel(c, QStringList{"科目编码", "密", "科目名称", "金额"}[c]);
        grid.view()->setColumnHidden(1, true);
        grid.setColumnFormat(3, "#,##0.00");
        grid.setFooterVisible(true);
        grid.setFooterText(0, "合计");
        // The footer is fixed text, not a sum the grid works out, so it stays the same when a
        // query gives no rows.
        grid.setFooterText(3, "1,237,545.14");
    }
    void select(int top, int left, int bottom, int right)
    {
        // Both corners are inclusive. Select without Clear adds to what is already selected, which
        // lets a case pick row 4 and then row 1.
        grid.view()->selectionModel()->select(QItemSelection(model.index(top, left), model.index(bottom, right)),
                                              QItemSelectionModel::Select);
    }

    // Members are destroyed in reverse order: the grid goes before the model it shows, and the
    // model before this connection.
    db::DatabasePtr db;
    db::QueryModel model;
    ui::DataGrid grid;
};

// Expected text of each row without its line end, so that each case can add its own. The hidden
// column leaves no empty cell behind.
const QString kRows[] = {"1001\t现金\t1,000.00", "1002\t银行存款\t2,000.50", "1122\t应收账款\t-35.25",
                         "2202\t应付账款\t0.00", "6001\t主营业务收入\t1,234,567.89", "6401\t主营业务成本\t12.00"};

} // namespace

TEST_F(GridText, EachSelectionKindWithAndWithoutTitles)
{
    // `lines` is the number of CR LF pairs in the expected text, title and footer lines included.
    // The single current cell is the exception: its text ends in CR LF, yet the count is 0.
    struct Case {
        const char *what;
        std::function<void(GridText &)> setup;
        bool titles;
        QString text;
        int lines;
    };
    const QString allLines = kRows[0] + "\r\n" + kRows[1] + "\r\n" + kRows[2] + "\r\n" + kRows[3] + "\r\n" + kRows[4] +
                             "\r\n" + kRows[5] + "\r\n";
    const Case cases[] = {
        {"current cell, titles ignored",
         [](GridText &t) { t.grid.view()->setCurrentIndex(t.model.index(1, 3)); t.grid.view()->clearSelection(); },
         true, "2,000.50\r\n", 0},
        {"no current cell",
         [](GridText &t) {
             t.grid.view()->setCurrentIndex({});
             t.grid.view()->clearSelection();
         },
         true, "", 0},
        {"rows picked out of order, titles end in TAB",
         [](GridText &t) {
             // Row 4 is picked before row 1, but the text has row 1 first: it follows the grid,
             // not the order of picking. One title line and two rows give 3.
             t.grid.setSelectionKind(Kind::Rows);
             t.select(4, 0, 4, 3);
             t.select(1, 0, 1, 3);
         },
         true, "科目编码\t科目名称\t金额\t\r\n" + kRows[1] + "\r\n" + kRows[4] + "\r\n", 3},
        {"rows without titles",
         [](GridText &t) {
             t.grid.setSelectionKind(Kind::Rows);
             t.select(2, 0, 2, 3);
         },
         false, kRows[2] + "\r\n", 1},
        {"rectangle over a hidden column, five rows",
         [](GridText &t) {
             // The block spans columns 0 to 3, and hidden column 1 is left out of titles and
             // cells. The last row has no line end, so a title line and five rows count as 5.
             t.grid.setSelectionKind(Kind::Rectangle);
             t.select(1, 0, 5, 3);
         },
         true,
         "科目编码\t科目名称\t金额\t\r\n" + kRows[1] + "\r\n" + kRows[2] + "\r\n" + kRows[3] + "\r\n" + kRows[4] + "\r\n" +
             kRows[5],
         5},
        {"rectangle of one column without titles",
         [](GridText &t) {
             t.grid.setSelectionKind(Kind::Rectangle);
             t.select(0, 2, 1, 2);
         },
         false, "现金\r\n银行存款", 1},
        {"columns picked right to left, with the footer",
         [](GridText &t) {
             // Column 3 is picked first, yet column 0 leads the text. Unlike rows and rectangles,
             // this title line has no TAB at its end. Title, six rows and footer make 8.
             t.grid.setSelectionKind(Kind::Columns);
             t.grid.view()->selectColumn(3);
             // The Columns flag widens the one cell to the whole of column 0, and Select keeps
             // column 3 selected.
             t.grid.view()->selectionModel()->select(t.model.index(0, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Columns);
         },
         true,
         "科目编码\t金额\r\n1001\t1,000.00\r\n1002\t2,000.50\r\n1122\t-35.25\r\n2202\t0.00\r\n6001\t1,234,567.89\r\n"
         "6401\t12.00\r\n合计\t1,237,545.14\r\n",
         8},
        {"whole grid without titles", [](GridText &t) { t.grid.selectWholeGrid(); }, false,
         allLines + "合计\t\t1,237,545.14\r\n", 7},
        {"whole grid of a grid kind that selects all", [](GridText &t) { t.grid.setSelectionKind(Kind::All); }, true,
         "科目编码\t科目名称\t金额\r\n" + allLines + "合计\t\t1,237,545.14\r\n", 8},
    };
    for (const Case &c : cases) {
        // The cases share one grid, so each starts from the Rows kind with nothing selected. The
        // current cell is not set here; the two cases that depend on it set it themselves.
        grid.setSelectionKind(Kind::Rows);
        grid.view()->clearSelection();
        c.setup(*this);
        const SelectionText got = GridSelectionAsText(grid, c.titles);
        EXPECT_EQ(got.text, c.text) << c.what;
        EXPECT_EQ(got.lines, c.lines) << c.what;
    }
}

TEST_F(GridText, WholeGridOfAnEmptyResultGivesTitlesAndFooter)
{
    // WHERE 0 matches no row. The two TABs in the footer line below stand around the name column,
    // which has no footer text.
    show("SELECT kmbh, secret, kmmc, je FROM t WHERE 0");
    grid.selectWholeGrid();
    const SelectionText got = GridSelectionAsText(grid, true);
    EXPECT_EQ(got.text, "科目编码\t科目名称\t金额\r\n合计\t\t1,237,545.14\r\n");
    EXPECT_EQ(got.lines, 2);
}

TEST_F(GridText, ASelectionOfTheAuditorEndsTheWholeGridReading)
{
    grid.setSelectionKind(Kind::Rows);
    grid.selectWholeGrid();
    EXPECT_EQ(grid.selection().kind, ui::DataGrid::Selected::All);
    grid.view()->clearSelection();
    // This selection comes after selectWholeGrid and must replace its All reading, or a copy of
    // row 3 would give the whole grid.
    select(3, 0, 3, 3);
    EXPECT_EQ(grid.selection().kind, ui::DataGrid::Selected::Rows);
    EXPECT_EQ(grid.selection().rows, QList<int>{3});
}

// A long lazy result: copying everything leaves the grid where it was.
TEST(GridTextWalk, KeepsScrollPositionAndCurrentCell)
{
    auto db = db::Database::openMemory();
    // The recursion adds rows while i < 3000, so the last one is 2999 + 1 = 3000.
    db->exec("CREATE TABLE n (i INTEGER); WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000) "
             "INSERT INTO n SELECT i FROM s");
    db::QueryModel model;
    model.setRandomAccess(true);
    model.setQuery(db, "SELECT i FROM n ORDER BY i");
    ui::DataGrid grid;
    // A height far below that of 3000 rows gives the scroll bar a range; without one the position
    // check would prove nothing.
    grid.resize(300, 400);
    grid.setModel(&model);
    grid.show();
    grid.view()->setCurrentIndex(model.index(1500, 0));
    grid.view()->scrollTo(model.index(1500, 0));
    // Taken before the whole grid is selected, so the comparison below covers the selecting as
    // well as the copying.
    const int top = grid.view()->verticalScrollBar()->value();
    grid.selectWholeGrid();
    // NoUpdate sets the current cell without touching the selection, so the whole grid is still
    // what gets copied.
    grid.view()->selectionModel()->setCurrentIndex(model.index(1500, 0), QItemSelectionModel::NoUpdate);
    const SelectionText got = GridSelectionAsText(grid, false);
    EXPECT_EQ(got.lines, 3000);
    EXPECT_TRUE(got.text.endsWith("2999\r\n3000\r\n"));
    EXPECT_EQ(grid.view()->verticalScrollBar()->value(), top);
    EXPECT_EQ(grid.view()->currentIndex().row(), 1500);
    // A view left with updates off would no longer repaint.
    EXPECT_TRUE(grid.view()->updatesEnabled());
}

TEST_F(GridText, CopyItemPutsTheTextOnTheClipboardWithTheWorkspaceOption)
{
    const bool before = state().copyWithTitles;
    QMenu menu;
    addCopyAndSendActions(menu, &grid, &model, db, {CopyAndSendItem::Copy, CopyAndSendItem::SelectAll}, "查询");
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "复制");
    EXPECT_EQ(menu.actions()[1]->text(), "全选");
    menu.actions()[1]->trigger();
    // The same Copy action runs with the option off and then on, which shows that the option is
    // read when the action is triggered, not when the menu is built.
    state().copyWithTitles = false;
    menu.actions()[0]->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(kRows[0] + "\r\n"));
    state().copyWithTitles = true;
    menu.actions()[0]->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("科目编码\t科目名称\t金额\r\n"));
    // Nothing to copy leaves the clipboard empty.
    grid.view()->clearSelection();
    grid.view()->setCurrentIndex({});
    grid.view()->clearSelection();
    menu.actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    state().copyWithTitles = before;
}
