#pragma once

#include "command.h"
#include "ledger/ledger_template_store.h"
#include "platform/db/database.h"

namespace adtool {

// The options of `adtool template ledger|accounts`, applied in the order
// given on the system database (one transaction: a refused value changes
// nothing), then the template's settings are printed.
int templateLedger(Context &c, ad::db::Database &system, const QString &templateName, QStringList args);
int templateAccounts(Context &c, ad::db::Database &system, const QString &templateName, QStringList args);
// Their options, one a line.
void printTemplateLedgerOptions(QTextStream &out);
void printTemplateAccountsOptions(QTextStream &out);

// Takes the value following args[0] out of args; a usage error when missing.
QString takeValue(QStringList &args, const QString &option);
// Step captions from "名称或序号,…" against a master list (numbers count from 1).
QStringList stepCaptions(const QString &list, const QVector<ad::ledger::MasterStep> &master, const QString &kind);
// The steps with their ticks, one a line.
void printSteps(QTextStream &out, const QString &templateName, const QVector<ad::ledger::TemplateStep> &steps);
// "是"/"否" of an option.
bool yesNo(const QString &option, const QString &value);

} // namespace adtool
