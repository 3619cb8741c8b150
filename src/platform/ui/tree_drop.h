#pragma once

#include <QString>

class QEvent;
class QTreeWidget;

namespace ad::ui {

// For the event filter of a view's viewport that takes only items dragged
// from `tree`: a drag from the tree is accepted and any other refused. True
// when the event was a drag or drop (the filter has then handled it); on a
// drop from the tree `dropped` is the text of the tree's current item.
bool takeTreeDrop(QEvent *event, const QTreeWidget *tree, QString &dropped);

} // namespace ad::ui
