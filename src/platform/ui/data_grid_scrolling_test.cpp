// A grid with frozen columns and wide figures, scrolled sideways as a user
// scrolls it (the scroll bar's arrow, the keys): every figure shows whole or
// as "###", and no scrolled cell passes under the frozen columns.
#include "platform/ui/data_grid.h"
#include "platform/ui/whole_numbers.h"
#include "testkit/cut_texts.h"
#include "testkit/event_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/painted_texts.h"
#include "testkit/screenshots.h"
#include "testkit/shown_figures.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

using namespace ad;
using testkit::PaintedTexts;

namespace {

// 科目编码, 科目名称 and ten amount columns; row 0 holds 14-digit amounts.
void fillBalances(QStandardItemModel &model)
{
    const int amounts = 10;
    model.setColumnCount(2 + amounts);
    QStringList titles{QStringLiteral("科目编码"), QStringLiteral("科目名称")};
    for (int c = 0; c < amounts; ++c)
        titles << QStringLiteral("%1月").arg(c + 1);
    model.setHorizontalHeaderLabels(titles);
    const char *names[] = {"银行存款", "应收账款", "其他应收款"};
    for (int r = 0; r < 3; ++r) {
        QList<QStandardItem *> row{new QStandardItem(QStringLiteral("10%1").arg(r + 2, 2, 10, QLatin1Char('0'))),
                                   new QStandardItem(QString::fromUtf8(names[r]))};
        for (int c = 0; c < amounts; ++c) {
            auto *item = new QStandardItem;
            item->setData(r == 0 ? 123456789012.34 + c : 14495140.29 * (r + 1), Qt::DisplayRole);
            row << item;
        }
        model.appendRow(row);
    }
}

// Nothing cut in the grid's window and nothing drawn cut: figures fit or
// are hashes, no scrolled figure under the frozen columns.
void expectWhole(QWidget *window, ui::DataGrid *grid, PaintedTexts &painted, const QString &where)
{
    painted.cells.clear();
    grid->view()->viewport()->repaint();
    const QStringList drawn = painted.cutFigures(grid->view()->font());
    EXPECT_TRUE(drawn.isEmpty()) << where.toStdString() << ": drawn cut: " << drawn.join(" | ").toStdString();
    QList<testkit::CutText> cuts;
    for (const testkit::CutText &cut : testkit::cutTexts(window))
        if (cut.where.startsWith(QLatin1String("cell")) || cut.where.startsWith(QLatin1String("footer")))
            cuts << cut;
    EXPECT_TRUE(cuts.isEmpty()) << where.toStdString() << ":\n" << testkit::describe(cuts).toStdString();
    const QStringList footer = testkit::footerFaults(grid);
    EXPECT_TRUE(footer.isEmpty()) << where.toStdString() << ":\n" << footer.join('\n').toStdString();
    // The frozen columns sit beside the cells, never over them.
    QTableView *frozen = grid->frozenView();
    ASSERT_TRUE(frozen && frozen->isVisible());
    const int frozenRight = frozen->mapTo(grid, QPoint(frozen->width(), 0)).x();
    const int cellsLeft = grid->view()->viewport()->mapTo(grid, QPoint(0, 0)).x();
    EXPECT_EQ(frozenRight, cellsLeft) << where.toStdString();
}

// A window holding one grid over the balances, its cells drawn through a
// recorder.
struct BalanceWindow {
    QStandardItemModel model;
    PaintedTexts painted;  // outlives the window that draws with it
    QWidget window;
    ui::DataGrid *grid = new ui::DataGrid(&window);
    BalanceWindow()
    {
        fillBalances(model);
        (new QVBoxLayout(&window))->addWidget(grid);
        grid->view()->setStyle(&painted);
        grid->setModel(&model);
        grid->setFooterVisible(true);
    }
    // As 余额表 shows it: the names `nameWidth` wide, the amounts narrower
    // than their figures until they widen, each summed in the footer.
    void showAsBalances(int nameWidth)
    {
        window.setWindowTitle(QStringLiteral("余额表"));
        QList<int> amounts;
        for (int c = 0; c < model.columnCount(); ++c) {
            grid->setColumnFormat(c, c < 2 ? QString() : QStringLiteral("#,##0.00"));
            grid->view()->setColumnWidth(c, c < 2 ? nameWidth : 70);
            if (c >= 2)
                amounts << c;
        }
        grid->sumColumns(amounts);
    }
};

// The scroll bar's right arrow clicked until the end, `look` after each
// click. Each click paints every cell in view anew: a cell only moved would
// keep its old "###" beside the digits painted into the strip the scroll
// exposed.
void clickRightArrowToTheEnd(QScrollBar *bar, PaintedTexts &painted, QTableView *view,
                             const std::function<void(int clicks)> &look)
{
    const int arrow = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    for (int clicks = 0; bar->value() < bar->maximum() && clicks < 20; ++clicks) {
        const int before = bar->value();
        painted.cells.clear();
        ASSERT_TRUE(testkit::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - arrow / 2, bar->height() / 2)));
        ASSERT_TRUE(testkit::waitFor([&] { return bar->value() != before && !painted.cells.isEmpty(); }))
            << "the arrow did not scroll";
        QApplication::processEvents();
        const QStringList missing = testkit::cellsNotPainted(view, painted);
        EXPECT_TRUE(missing.isEmpty()) << "click " << clicks + 1 << ": cells not painted anew: "
                                       << missing.join(' ').toStdString();
        look(clicks + 1);
    }
}

} // namespace

TEST(DataGridOnScreen, ScrolledFiguresShowWholeBesideTheFrozenColumns)
{
    BalanceWindow balances;
    QStandardItemModel &model = balances.model;
    QWidget &window = balances.window;
    ui::DataGrid *grid = balances.grid;
    PaintedTexts &painted = balances.painted;
    balances.showAsBalances(120);
    grid->setFrozenColumns(2);
    window.resize(640, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar *bar = grid->view()->horizontalScrollBar();
    ASSERT_TRUE(testkit::waitFor([&] { return bar->maximum() > bar->minimum(); })) << "nothing to scroll";
    expectWhole(&window, grid, painted, QStringLiteral("as opened"));

    // The scroll bar's right arrow, click by click to the end.
    clickRightArrowToTheEnd(bar, painted, grid->view(), [&](int clicks) {
        expectWhole(&window, grid, painted, QStringLiteral("arrow click %1").arg(clicks));
    });
    ASSERT_EQ(bar->value(), bar->maximum());
    // The last column in view in full at the far right.
    QTableView *view = grid->view();
    const int last = model.columnCount() - 1;
    EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last), view->viewport()->width());
    window.repaint();  // the scroll bar drawn at its new place
    testkit::saveScreen(testkit::screenName(&window, QStringLiteral("frozen-far-right")));

    // The keys: Home goes back, Right steps the current cell past the view's edge, End to the end.
    // A cell in view clicked, as a user can click only what shows.
    const QModelIndex start = model.index(1, last);
    ASSERT_TRUE(testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(start).center()));
    ASSERT_TRUE(testkit::waitFor([&] { return view->currentIndex() == start; })) << "the cell takes no click";
    testkit::keyClick(view, Qt::Key_Home);
    ASSERT_TRUE(testkit::waitFor([&] { return bar->value() == bar->minimum(); })) << "Home did not scroll back";
    expectWhole(&window, grid, painted, QStringLiteral("Home"));
    for (int step = 0; step < model.columnCount(); ++step) {
        testkit::keyClick(view, Qt::Key_Right);
        QApplication::processEvents();
        expectWhole(&window, grid, painted, QStringLiteral("Right %1").arg(step + 1));
    }
    testkit::keyClick(view, Qt::Key_End);
    ASSERT_TRUE(testkit::waitFor([&] { return bar->value() == bar->maximum(); })) << "End did not scroll";
    expectWhole(&window, grid, painted, QStringLiteral("End"));
}

// 冻结 4 (the two names and two amounts) in a window narrowed until less
// than one column's room is left right of the block: the block gives up
// columns until the widest scrolled column fits beside it, so that each
// scrolled to the left edge shows whole, and a figure the right edge cuts
// shows as "###"; widened again, the block takes its four columns back.
TEST(DataGridOnScreen, AFrozenBlockLeavesRoomForAWholeScrolledColumn)
{
    BalanceWindow balances;
    QStandardItemModel &model = balances.model;
    QWidget &window = balances.window;
    ui::DataGrid *grid = balances.grid;
    PaintedTexts &painted = balances.painted;
    balances.showAsBalances(90);
    const int asked = 4;
    grid->setFrozenColumns(asked);
    const int wide = qMin(1400, window.screen()->availableGeometry().width());
    window.resize(wide, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView *view = grid->view();
    const auto widestScrolled = [&] {
        int widest = 0;
        for (int c = grid->frozenColumnsShown(); c < model.columnCount(); ++c)
            widest = qMax(widest, view->columnWidth(c));
        return widest;
    };
    const auto roomForOne = [&] { return view->viewport()->width() >= widestScrolled(); };
    // The figures widen their columns.
    ASSERT_TRUE(testkit::waitFor([&] { return view->columnWidth(asked) > 100 && grid->frozenColumnsShown() == asked; }))
        << grid->frozenColumnsShown() << " frozen at " << window.width() << " pixels";

    // Narrowed until half a column's room would be left beside the block.
    const int narrow = window.width() - (view->viewport()->width() - widestScrolled() / 2);
    window.resize(narrow, 300);
    ASSERT_TRUE(testkit::waitFor([&] { return window.width() == narrow && grid->frozenColumnsShown() < asked && roomForOne(); }))
        << grid->frozenColumnsShown() << " frozen, " << view->viewport()->width() << " pixels beside them, the widest scrolled column "
        << widestScrolled();
    EXPECT_GT(grid->frozenColumnsShown(), 0);
    const QString problem = grid->frozenProblem(asked);
    EXPECT_TRUE(problem.contains(QStringLiteral("最多可冻结 %1 列").arg(grid->frozenColumnsShown()))) << problem.toStdString();
    expectWhole(&window, grid, painted, QStringLiteral("narrowed"));

    // The scroll bar's right arrow clicked to the end: each column at the
    // left edge of the cells shows whole.
    clickRightArrowToTheEnd(view->horizontalScrollBar(), painted, view, [&](int clicks) {
        const int first = view->columnAt(0);
        EXPECT_GE(view->viewport()->width(), view->columnViewportPosition(first) + view->columnWidth(first))
            << "column " << first << " at the left edge is cut";
        expectWhole(&window, grid, painted, QStringLiteral("arrow click %1").arg(clicks));
    });
    EXPECT_EQ(grid->frozenColumns(), asked) << "the count asked for is kept";

    // Narrowed past the block's own width at once: it gives up columns still.
    const int before = grid->frozenColumnsShown();
    const int narrowest = window.width() - view->viewport()->width() - 40;
    window.resize(narrowest, 300);
    ASSERT_TRUE(testkit::waitFor([&] { return window.width() == narrowest && grid->frozenColumnsShown() < before && roomForOne(); }))
        << grid->frozenColumnsShown() << " frozen, " << view->viewport()->width() << " pixels beside them";

    // Widened again: the four columns frozen.
    window.resize(wide, 300);
    ASSERT_TRUE(testkit::waitFor([&] { return grid->frozenColumnsShown() == asked && roomForOne(); }))
        << grid->frozenColumnsShown() << " frozen";
    expectWhole(&window, grid, painted, QStringLiteral("widened"));
}

// A column the auditor narrows by dragging its title's edge keeps that
// width; its figures and its sum show as "###", never cut.
TEST(DataGridOnScreen, FiguresInAColumnNarrowedByHandShowAsHashes)
{
    BalanceWindow balances;
    QStandardItemModel &model = balances.model;
    QWidget &window = balances.window;
    ui::DataGrid *grid = balances.grid;
    PaintedTexts &painted = balances.painted;
    grid->setColumnFormat(2, QStringLiteral("#,##0.00"));
    grid->sumColumns({2});
    window.resize(700, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView *view = grid->view();
    ASSERT_TRUE(testkit::waitFor([&] { return view->columnWidth(2) > 100; })) << "the figures did not widen their column";

    QHeaderView *header = view->horizontalHeader();
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    const int y = header->height() / 2;
    testkit::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    testkit::mouseMove(header->viewport(), QPoint(edge - 20, y));
    testkit::mouseMove(header->viewport(), QPoint(edge - 60, y));
    testkit::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 60, y));
    ASSERT_TRUE(testkit::waitFor([&] { return view->columnWidth(2) < 80; })) << "the drag did not narrow the column";
    const int narrowed = view->columnWidth(2);

    // New rows keep the width the auditor chose.
    model.appendRow({new QStandardItem(QStringLiteral("1221")), new QStandardItem(QStringLiteral("其他应收款")),
                     new QStandardItem(QStringLiteral("9,999,999,999.99"))});
    QApplication::processEvents();
    EXPECT_EQ(view->columnWidth(2), narrowed);

    painted.cells.clear();
    view->viewport()->repaint();
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString text = painted.cells.value({r, 2}).text;
        EXPECT_TRUE(testkit::allHashes(text)) << "row " << r << " shows " << text.toStdString();
    }
    EXPECT_TRUE(painted.cutFigures(view->font()).isEmpty()) << painted.cutFigures(view->font()).join(" | ").toStdString();
    // The names are text: they may still be elided, never hashed.
    EXPECT_FALSE(testkit::allHashes(painted.cells.value({0, 1}).text));
    const auto *footer = grid->findChild<QWidget *>(QStringLiteral("Footer"));
    ASSERT_NE(footer, nullptr);
    QStringList sums;
    for (const QLabel *cell : footer->findChildren<QLabel *>())
        if (cell->isVisible() && !cell->text().isEmpty())
            sums << cell->text();
    EXPECT_EQ(sums.size(), 1);
    EXPECT_TRUE(testkit::allHashes(sums.value(0))) << sums.join(" | ").toStdString();
    EXPECT_EQ(grid->footerText(2), QStringLiteral("123,529,264,713.79"));  // copied as it is
}

// The window narrowed pixel by pixel: whichever column its edge cuts shows
// its figures and its sum whole or as "###", never their first digits; a
// sum with its share ("…=100.00%") is a figure too.
TEST(DataGridOnScreen, AColumnCutByTheWindowsEdgeShowsWholeFiguresOrHashes)
{
    BalanceWindow balances;
    ui::DataGrid *grid = balances.grid;
    balances.showAsBalances(120);
    grid->setFooterText(3, QStringLiteral("1,018,262,656.73=100.00%"));
    balances.window.resize(900, 300);
    balances.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&balances.window));
    QTableView *view = grid->view();
    ASSERT_TRUE(testkit::waitFor([&] { return view->columnWidth(2) > 100; })) << "the figures did not widen their columns";
    int cutSeen = 0;
    for (int width = 900; width >= 300; width -= 23) {
        balances.window.resize(width, 300);
        ASSERT_TRUE(testkit::waitFor([&] { return balances.window.width() == width; }));
        QApplication::processEvents();
        for (int c : grid->visibleColumns()) {
            const int left = view->columnViewportPosition(c);
            cutSeen += left < view->viewport()->width() && left + view->columnWidth(c) > view->viewport()->width();
        }
        balances.painted.cells.clear();
        view->viewport()->repaint();
        const QStringList cut = balances.painted.cutFigures(view->font());
        EXPECT_TRUE(cut.isEmpty()) << width << " px: drawn cut: " << cut.join(" | ").toStdString();
        const QStringList footer = testkit::footerFaults(grid);
        EXPECT_TRUE(footer.isEmpty()) << width << " px:\n" << footer.join('\n').toStdString();
    }
    EXPECT_GT(cutSeen, 5) << "the edge hardly ever cut a column";
}

// Every item view of the program, whatever its delegate, draws a figure
// that does not fit as "###" and leaves texts to be elided.
TEST(WholeNumbers, TheProgramsStyleHashesFiguresThatDoNotFit)
{
    struct Case {
        const char *text;
        bool figure;
    } cases[] = {
        {"14,495,140.29", true}, {"-1,489.74", true},     {"45.36%", true},   {"¥1,489.74", true},
        {"(12.00)", true},       {"1.5e+10", true},       {"0", true},        {"1,2345.00", false},
        {"2024-01-31", true},    {"2024/1/31 09:30", true}, {"2024-01", false},   {"记-12", false},        {"其他应收款", false}, {"", false},
        {"12abc", false},        {"1,…", false},          {"1,018,262,656.73=100.00%", true}, {"300.00=30.00%", true},
        {"=30.00%", false},      {"a=1", false},          {"1=2=3", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::isFigure(QString::fromUtf8(c.text)), c.figure) << c.text;

    auto *painted = new PaintedTexts;
    ui::WholeNumberStyle style(painted);  // draws through the recorder
    QTableWidget table(2, 2);
    table.setStyle(&style);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("14,495,140.29")));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("其他应收款——备用金")));
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("5.00")));
    table.setColumnWidth(0, 40);
    table.setColumnWidth(1, 40);
    table.resize(300, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.viewport()->repaint();
    EXPECT_TRUE(testkit::allHashes(painted->cells.value({0, 0}).text)) << painted->cells.value({0, 0}).text.toStdString();
    EXPECT_EQ(painted->cells.value({0, 1}).text, QStringLiteral("其他应收款——备用金"));
    EXPECT_EQ(painted->cells.value({1, 0}).text, QStringLiteral("5.00"));

    // Hashes fit whole, never elided to "##…": also where a style sheet
    // gives the items borders and padding (简式报表's 网线), at every width.
    QFontMetrics fm(table.font());
    for (const QString &sheet : {QString(), QStringLiteral("QTableView::item { border: 1px solid #c0c0c0; }"),
                                 QStringLiteral("QTableView::item { border: 2px solid #c0c0c0; padding: 0 5px; }")}) {
        table.setStyleSheet(sheet);
        for (int width = 12; width <= 90; width += 3) {
            table.setColumnWidth(0, width);
            painted->cells.clear();
            table.viewport()->repaint();
            const PaintedTexts::Painted cell = painted->cells.value({0, 0});
            if (!testkit::allHashes(cell.text))
                continue;
            EXPECT_LE(fm.horizontalAdvance(cell.text), qMax(cell.room, fm.horizontalAdvance(QLatin1Char('#'))))
                << cell.text.toStdString() << " in " << cell.room << " px, " << sheet.toStdString();
        }
    }
}
