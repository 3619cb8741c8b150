// The rows a command acts on and the row a right-click is on, in lists,
// tables and trees as a user leaves them.
#include "platform/ui/chosen_rows.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;

namespace {

void ctrlClick(QAbstractItemView *view, const QModelIndex &index)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(index).center());
}

} // namespace

// A ctrl-click on the selected row leaves it current but no longer shown
// as chosen: nothing is chosen then. Each view kind, by real clicks.
TEST(ChosenRows, ACurrentRowThatNoLongerLooksChosenIsNotChosen)
{
    QListWidget list;
    list.addItems({"甲", "乙", "丙"});
    QTableWidget table(3, 2);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    QTreeWidget tree;
    for (const char *name : {"甲", "乙", "丙"})
        new QTreeWidgetItem(&tree, {QString::fromUtf8(name)});
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{&list, &table, &tree}) {
        view->resize(300, 200);
        view->show();
        QApplication::processEvents();
        const QModelIndex second = view->model()->index(1, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
        EXPECT_EQ(ui::chosenRowNumber(view), 1) << view->metaObject()->className();
        ctrlClick(view, second);
        EXPECT_EQ(view->currentIndex().row(), 1) << view->metaObject()->className();
        EXPECT_EQ(ui::chosenRowNumber(view), -1) << view->metaObject()->className();
        EXPECT_TRUE(ui::chosenRows(view).isEmpty()) << view->metaObject()->className();
        view->hide();
    }
}

// With several rows selected the current one acts when it is among them,
// else the first selected; all are the chosen rows, in view order.
TEST(ChosenRows, SeveralSelectedRows)
{
    QListWidget list;
    list.addItems({"甲", "乙", "丙", "丁"});
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.resize(200, 200);
    list.show();
    QApplication::processEvents();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(3)).center());
    ctrlClick(&list, list.model()->index(1, 0));
    EXPECT_EQ(ui::chosenRowNumber(&list), 1);
    ctrlClick(&list, list.model()->index(2, 0));
    ctrlClick(&list, list.model()->index(2, 0));  // current, not selected
    EXPECT_EQ(ui::chosenRowNumber(&list), 1);
    QList<int> rows;
    for (const QModelIndex &i : ui::chosenRows(&list))
        rows << i.row();
    EXPECT_EQ(rows, (QList<int>{1, 3}));
}

// A right-click anywhere across a row is on that row: right of a short
// label, right of the last column of a table or a tree whose column does
// not reach the edge; below the last row it is on none.
TEST(ChosenRows, TheRowUnderAPointIsTheWholeWidthOfTheRow)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.header()->setStretchLastSection(false);
    auto *book = new QTreeWidgetItem(&tree, {QStringLiteral("存货")});
    new QTreeWidgetItem(book, {QStringLiteral("审定表")});
    new QTreeWidgetItem(&tree, {QStringLiteral("货币资金")});
    tree.expandAll();
    tree.setColumnWidth(0, 60);
    QTableWidget table(2, 2);
    table.horizontalHeader()->setStretchLastSection(false);
    table.setColumnWidth(0, 40);
    table.setColumnWidth(1, 40);
    QListWidget list;
    list.addItems({QStringLiteral("存货"), QStringLiteral("货币资金")});
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{&tree, &table, &list}) {
        view->resize(400, 300);
        view->show();
        QApplication::processEvents();
        const QModelIndex first = view->model()->index(0, 0);
        const int y = view->visualRect(first).center().y();
        const int edge = view->viewport()->width() - 3;
        for (int x : {view->visualRect(first).right() - 2, qMin(view->visualRect(first).right() + 20, edge), edge}) {
            const QModelIndex at = ui::rowAt(view, QPoint(x, y));
            EXPECT_TRUE(at.isValid()) << view->metaObject()->className() << " x " << x;
            EXPECT_EQ(at.row(), 0) << view->metaObject()->className() << " x " << x;
            EXPECT_FALSE(at.parent().isValid()) << view->metaObject()->className();
        }
        EXPECT_FALSE(ui::rowAt(view, QPoint(5, view->viewport()->height() - 3)).isValid())
            << view->metaObject()->className();
        view->hide();
    }
    // A child row right of its label is that child.
    const QRect child = tree.visualItemRect(book->child(0));
    tree.show();
    QApplication::processEvents();
    EXPECT_EQ(tree.itemFromIndex(ui::rowAt(&tree, QPoint(tree.viewport()->width() - 3, child.center().y()))),
              book->child(0));
    // takeRowAt makes it the current, selected row.
    tree.setCurrentItem(tree.topLevelItem(1));
    ui::takeRowAt(&tree, QPoint(tree.viewport()->width() - 3, child.center().y()));
    EXPECT_EQ(tree.currentItem(), book->child(0));
    EXPECT_TRUE(book->child(0)->isSelected());
}
