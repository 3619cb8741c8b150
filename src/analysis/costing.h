#pragma once
// Issue costs and running balances of one inventory item's movements in CHK,
// by the five costing methods. Each run reads the item's rows once, computes
// in memory and writes them back in one transaction.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ad::analysis {

enum class CostingMethod { MovingAverage, MonthlyAverage, Planned, Fifo, Lifo };

// The method list as the window offers it; the first is the default.
const QStringList &costingMethodNames();
std::optional<CostingMethod> costingMethod(const QString &name);

// A run that cannot be made (no movements to take a year range from, an
// issue the receipts cannot cover); nothing has been written.
struct CostingError {
    QString message;
};

// Throws CostingError or db::DbError; on either, CHK and CHKF1 are unchanged.
void runCosting(db::Database &project, const QString &item, CostingMethod method);

} // namespace ad::analysis
