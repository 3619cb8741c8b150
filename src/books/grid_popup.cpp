/*
 * Fills a grid's popup menu with the copy-and-send actions, adding the select-all entry on
 * request.
 */
#include "books/grid_popup.h"

#include "app/copy_and_send_forms.h"
#include "platform/ui/data_grid.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>

namespace ad::books {

void copyAndSendMenu(QWidget *owner, ui::DataGrid *grid, db::QueryModel *model, db::DatabasePtr db,
                     const QString &sheetWord, bool selectAll)
{
    // The handler is stored in the grid and can outlive this call, so it captures by value. The
    // QPointer turns null when the owner is destroyed, and the menu then stays empty.
    QPointer<QWidget> alive(owner);
    grid->setPopupMenu([=](QMenu &menu) {
        if (!alive)
            return;
        using Item = app::CopyAndSendItem;
        QList<Item> items{Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper};
        if (selectAll)
            items << Item::SelectAll;
        app::addCopyAndSendActions(menu, grid, model, db, items, sheetWord);
    });
}

} // namespace ad::books
