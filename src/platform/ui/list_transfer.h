#pragma once
// The two-list choosers (选入/选出): moves the selected or all items of one
// list to the end of the other, and leaves the cursor near where they were.

class QListWidget;

namespace ad::ui {

void moveListItems(QListWidget *from, QListWidget *to, bool all);

} // namespace ad::ui
