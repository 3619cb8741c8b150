#pragma once

#include "platform/db/database.h"

#include <QStringList>
#include <functional>

namespace ad::ledger {

struct InheritanceResult {
    QStringList copied;   // project keys whose ledger was copied
    QStringList missing;  // project keys without a database (or without FLZ)
    qint64 rows = 0;      // FLZ rows copied
};

// Keys of the client's registered projects whose year key sorts before the
// given project's (client + 12-character year key), oldest first.
QStringList earlierProjectKeys(db::Database &project, const QString &projectKey,
                               const QString &systemSchema = QStringLiteral("mhsys"));

// Replaces the inherited months of FLZ and flzyf by the unmarked months of
// each earlier project's ledger (DATA/<key>.db beside the system database),
// their month keys followed by 继承. Rows of months marked 导入 stay. The
// earlier databases are attached one at a time and read first; the project
// changes in one transaction at the end.
InheritanceResult inheritEarlierLedgers(db::Database &project, const QStringList &earlierKeys,
                                        const QString &dataFolder,
                                        const std::function<void(int)> &progress = {});

// The folder of the attached system database (the installation's DATA).
QString dataFolderOf(db::Database &project, const QString &systemSchema = QStringLiteral("mhsys"));

} // namespace ad::ledger
