#pragma once
// Helpers shared by the files of adtool adjust.

#include "command.h"
#include "platform/db/database.h"
#include "reports/entry_store.h"
#include "reports/rollup.h"

namespace adtool {

void refuseExtra(const QStringList &args);
bool takeSwitch(QStringList &args, const QString &name);
// The project of --project, with its entry tables checked.
ad::db::DatabasePtr openAdjustProject(Context &c, QStringList &args, QString *key = nullptr);
void printEntries(Context &c, const QVector<ad::reports::StoredEntry> &entries);
void printTotals(Context &c, const QVector<ad::reports::AccountTotal> &totals);

} // namespace adtool
