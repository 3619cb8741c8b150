/*
 * Works out which rows a command should act on from what the view shows as selected, and which row
 * lies under a point. Selected cells are reduced to column 0 of their row, so that a row counts
 * once however many of its cells are selected. Views without a selection fall back to the current
 * row. takeRowAt prepares a context menu by moving the current row, after which chosenRow and
 * chosenRows report it.
 */
#include "platform/ui/chosen_rows.h"

#include "platform/ui/dialogs.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace ad::ui {

namespace {

// The row test also covers a current cell that is not itself selected, for instance an
// unselectable one, in a row otherwise selected.
bool shownSelected(const QItemSelectionModel *selection, const QModelIndex &index)
{
    return selection->isSelected(index) || selection->isRowSelected(index.row(), index.parent());
}

bool showsSelection(const QAbstractItemView *view)
{
    return view->selectionModel() && view->selectionMode() != QAbstractItemView::NoSelection;
}

QModelIndex rowStart(const QModelIndex &index)
{
    return index.isValid() ? index.sibling(index.row(), 0) : QModelIndex();
}

} // namespace

QModelIndexList chosenRows(const QAbstractItemView *view)
{
    if (!showsSelection(view)) {
        const QModelIndex current = rowStart(view->currentIndex());
        return current.isValid() ? QModelIndexList{current} : QModelIndexList{};
    }
    QModelIndexList rows;
    // A selected row of three columns yields three indexes here, which all reduce to the same
    // column 0 index.
    for (const QModelIndex &i : view->selectionModel()->selectedIndexes())
        if (const QModelIndex r = rowStart(i); !rows.contains(r))
            rows << r;
    // In the order the view shows them: by position on the screen.
    std::sort(rows.begin(), rows.end(), [view](const QModelIndex &a, const QModelIndex &b) {
        // Row numbers alone would not do in a tree, where they restart at 0 under each parent;
        // they only break ties between equal tops.
        const int ya = view->visualRect(a).top(), yb = view->visualRect(b).top();
        if (ya != yb)
            return ya < yb;
        return a.row() < b.row();
    });
    return rows;
}

QModelIndex chosenRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!showsSelection(view))
        return rowStart(current);
    if (current.isValid() && shownSelected(view->selectionModel(), current))
        return rowStart(current);
    // The current row has lost its selection, so the topmost selected row stands in for it.
    const QModelIndexList rows = chosenRows(view);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

int chosenRowNumber(const QAbstractItemView *view)
{
    const QModelIndex row = chosenRow(view);
    return row.isValid() ? row.row() : -1;
}

QModelIndex rowAt(const QAbstractItemView *view, const QPoint &pos)
{
    if (const QModelIndex i = view->indexAt(pos); i.isValid())
        return i;
    // Beside the columns (past the last one, or in the indentation of a
    // tree without one under the point): the row at that height.
    if (const auto *tree = qobject_cast<const QTreeView *>(view)) {
        const QHeaderView *header = tree->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            // One pixel inside the first visible column, at the height of the point, is enough to
            // find the row; below the last row indexAt gives an invalid index.
            return tree->indexAt(QPoint(header->sectionViewportPosition(logical) + 1, pos.y()));
        }
        return {};
    }
    if (const auto *table = qobject_cast<const QTableView *>(view)) {
        const int row = table->rowAt(pos.y());
        if (row < 0 || !table->model())
            return {};
        const QHeaderView *header = table->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual)
            if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
                return table->model()->index(row, logical, table->rootIndex());
    }
    return {};
}

QModelIndex takeRowAt(QAbstractItemView *view, const QPoint &pos)
{
    const QModelIndex row = rowAt(view, pos);
    if (!row.isValid())
        return row;
    QItemSelectionModel *selection = view->selectionModel();
    // NoUpdate moves only the current index, so a right-click on one of three selected rows keeps
    // all three. An unselected row takes the other branch, where the view applies its own
    // selection mode.
    if (selection && showsSelection(view) && shownSelected(selection, row))
        selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    else
        view->setCurrentIndex(row);
    return row;
}

bool requireChosen(bool chosen, const QString &what, QWidget *parent)
{
    if (!chosen)
        Dialogs::information(QStringLiteral("请先选择") + what, {}, parent);
    return chosen;
}

bool requireMovable(int to, int count, QWidget *parent)
{
    if (to < 0)
        Dialogs::information(QStringLiteral("已经在最前面，不能再上移"), {}, parent);
    else if (to >= count)
        Dialogs::information(QStringLiteral("已经在最后面，不能再下移"), {}, parent);
    // With a count of 3, targets 0 to 2 pass, while -1 and 3 have already brought up their
    // message.
    return to >= 0 && to < count;
}

} // namespace ad::ui
