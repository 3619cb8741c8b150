#pragma once

#include "platform/db/database.h"

#include <QString>

class QWidget;

namespace ad::db {
class QueryModel;
}
namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// The grid's popup of the copy-and-send service: 复制, 另存中间库, 发送至底稿,
// 另存临时底稿 (sheet named after `sheetWord`) and, with `selectAll`, 全选.
void copyAndSendMenu(QWidget *owner, ui::DataGrid *grid, db::QueryModel *model, db::DatabasePtr db,
                     const QString &sheetWord, bool selectAll);

} // namespace ad::books
