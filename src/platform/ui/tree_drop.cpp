/*
 * Lets a view's event filter accept drags from one particular tree and pick up the text of the
 * tree's current item when it is dropped.
 */
#include "platform/ui/tree_drop.h"

#include <QDropEvent>
#include <QTreeWidget>

namespace ad::ui {

bool takeTreeDrop(QEvent *event, const QTreeWidget *tree, QString &dropped)
{
    dropped.clear();
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *d = static_cast<QDropEvent *>(event);
        if (d->source() == tree)
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(event);
        if (d->source() == tree && tree->currentItem()) {
            d->acceptProposedAction();
            dropped = tree->currentItem()->text(0);
        }
        // A refused drop also counts as handled; `dropped` is still empty then.
        return true;
    }
    default:
        return false;
    }
}

} // namespace ad::ui
