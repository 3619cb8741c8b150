#pragma once
// The two-list choosers (选入/选出): moves the selected or all items of one
// list to the end of the other, and leaves the cursor near where they were.

class QListWidget;
class QString;

namespace ad::ui {

// With nothing selected (and not `all`) says "请先选择<what>" and moves
// nothing.
void moveListItems(QListWidget *from, QListWidget *to, bool all, const QString &what);

} // namespace ad::ui
