#include "books/grid_popup.h"

#include "app/copy_and_send_forms.h"
#include "platform/ui/data_grid.h"

#include <QMenu>
#include <QTableView>

namespace ad::books {

void copyAndSendMenu(QWidget *owner, ui::DataGrid *grid, db::QueryModel *model, db::DatabasePtr db,
                     const QString &sheetWord, bool selectAll)
{
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid->view(), &QWidget::customContextMenuRequested, owner, [=](const QPoint &p) {
        using Item = app::CopyAndSendItem;
        QList<Item> items{Item::Copy, Item::SaveIntermediate, Item::SendToPaper, Item::SaveTemporaryPaper};
        if (selectAll)
            items << Item::SelectAll;
        QMenu menu;
        app::addCopyAndSendActions(menu, grid, model, db, items, sheetWord);
        menu.exec(grid->view()->viewport()->mapToGlobal(p));
    });
}

} // namespace ad::books
