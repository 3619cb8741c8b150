#pragma once
// Which rows of a list, table or tree a command acts on. A view shows its
// selection; the current row, with only a focus frame, can differ from it
// (a ctrl-click takes the selection off the current row). A command acts on
// what is shown as selected, never on a current row that does not look
// chosen.

#include <QList>
#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QPoint;
class QWidget;

namespace ad::ui {

// The rows shown as selected (column 0, in view order). In a view without
// selection the current row is the one shown.
QModelIndexList chosenRows(const QAbstractItemView *view);

// The one row a single-row command acts on: the current row when it is shown
// selected, else the first selected row; invalid when none is shown.
QModelIndex chosenRow(const QAbstractItemView *view);
// Its row number (under its parent), -1 when none is shown.
int chosenRowNumber(const QAbstractItemView *view);

// The row under a point of the view's viewport, wherever across the row the
// point lies (right of a short label, or of the last column, too).
QModelIndex rowAt(const QAbstractItemView *view, const QPoint &pos);

// For a context menu: makes the row under the pointer the current one, as
// a left click would (a row already selected keeps the selection it is part
// of), so that the menu's commands act on it. Returns it; invalid below the
// last row.
QModelIndex takeRowAt(QAbstractItemView *view, const QPoint &pos);

// Says "请先选择<what>" when nothing is chosen; true when something is.
bool requireChosen(bool chosen, const QString &what, QWidget *parent);

// For the move buttons of a list: says that the row stands first (or last)
// already when `to` lies before the first row (or after the last of
// `count`); true when the row may move there.
bool requireMovable(int to, int count, QWidget *parent);

} // namespace ad::ui
