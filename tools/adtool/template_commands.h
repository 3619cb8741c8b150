#pragma once

#include "command.h"
#include "platform/db/database.h"

namespace adtool {

// The options of `adtool template ledger|accounts`, applied in the order
// given on the system database (one transaction: a refused value changes
// nothing), then the template's settings are printed.
int templateLedger(Context &c, ad::db::Database &system, const QString &templateName, QStringList args);
int templateAccounts(Context &c, ad::db::Database &system, const QString &templateName, QStringList args);

// Takes the value following args[0] out of args; a usage error when missing.
QString takeValue(QStringList &args, const QString &option);
// "是"/"否" of an option.
bool yesNo(const QString &option, const QString &value);

} // namespace adtool
