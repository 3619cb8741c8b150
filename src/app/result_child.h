#pragma once
// What a child of the result frame offers for the frame's 编辑 commands:
// its grid, the dataset the grid shows and the project those commands save to.

#include "platform/db/database.h"

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
}

namespace ad::app {

class ResultChild {
public:
    virtual ~ResultChild() = default;
    virtual ui::DataGrid *resultGrid() = 0;
    virtual db::QueryModel *resultDataset() = 0;
    virtual db::DatabasePtr resultDatabase() = 0;
};

} // namespace ad::app
