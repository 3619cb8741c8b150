#pragma once
// Account look-ups shared by the account analyses (ratio, movement, own-bank
// transfers, balance direction): names to codes with a message when the name
// is ambiguous or unknown, and the messages these tools show.

#include "platform/db/database.h"

#include <QString>

namespace ad::analysis {

// A failure the auditor is told about in a message box.
struct AccountToolError {
    QString message;
};

// "未查询到相关记录!": an empty result.
QString noRecordsMessage();

// The code of the one account of KMK named exactly `name`; throws
// AccountToolError when no account or several carry the name.
QString accountCodeByName(db::Database &project, const QString &name);
// The name of an account by its code; empty when KMK has no such account.
QString accountNameByCode(db::Database &project, const QString &code);
// What the auditor typed into a name edit: a code of KMK, or a name.
QString accountCodeOf(db::Database &project, const QString &codeOrName);

// Throws AccountToolError unless the ledger (FLZ) has been built.
void requireLedger(db::Database &project);

// The condition "KMBH begins with ?n" without LIKE, whose wildcards the
// project connection reads the Jet way.
QString codeBeginsWith(const QString &column, int parameter);

// Cents of an amount (null counts 0): amounts are equal when equal to the cent.
qint64 cents(const QVariant &amount);

} // namespace ad::analysis
