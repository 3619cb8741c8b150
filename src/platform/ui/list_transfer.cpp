/*
 * Moves items between two list widgets in their order, then selects a neighbour in the source so
 * that repeated moves can continue from there.
 */
#include "platform/ui/list_transfer.h"
#include "platform/ui/chosen_rows.h"

#include <QListWidget>

namespace ad::ui {

void moveListItems(QListWidget *from, QListWidget *to, bool all, const QString &what)
{
    if (!all && !requireChosen(!from->selectedItems().isEmpty(), what, from->window()))
        return;
    int first = -1;
    // No increment after a take: the next item has slid into row i.
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected()) {
            if (first < 0)
                first = i;
            QListWidgetItem *item = from->takeItem(i);
            item->setSelected(false);
            to->addItem(item);
        } else {
            ++i;
        }
    }
    from->setFocus();
    from->clearSelection();
    if (first >= 0 && from->count() > 0) {
        // Taking row 4 of five leaves four, so row 3 is chosen.
        const int at = qMin(first, from->count() - 1);
        from->setCurrentRow(at);
        from->item(at)->setSelected(true);
    }
}

} // namespace ad::ui
