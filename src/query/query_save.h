#pragma once
// Carrying query tables over to another audit project: each table with its
// dictionary rows, whole or only the rows its conditions select.

#include "platform/db/database.h"

#include <QPair>
#include <QString>
#include <QVector>

namespace ad::query {

struct QuerySaveOptions {
    bool byConditions = true;  // 按查询条件另存
    bool replace = true;       // 另存入时，清空其它审计项目
};

// Copies the tables (kind, display name) of `source` into the project
// database at `destinationPath`, attached as "zfind7", in one transaction:
// a table that fails leaves the destination as it was. Returns the number
// of tables copied. Condition rows with a sampling word are left out of the
// filter. The destination's month list is rebuilt from its ledger when a
// table was copied, keeping rows that are not months (导入, 继承).
int saveQueryTables(db::Database &source, const QString &destinationPath,
                    const QVector<QPair<int, QString>> &tables, const QuerySaveOptions &options);

} // namespace ad::query
