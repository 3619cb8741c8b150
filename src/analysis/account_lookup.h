#pragma once
// Account look-ups shared by the account analyses (ratio, movement, own-bank
// transfers, balance direction): names to codes with a message when the name
// is ambiguous or unknown, and the messages these tools show.

#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QHash>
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

// The full account name of a voucher line. Books converted with 科目内容含多级
// carry it in KMMC ("银行存款-工商银行"); most books carry the leaf alone
// ("工商银行"), and then the first-level account comes from the line's code:
// the names of its levels in KMK, joined by "-", with KMMC as the leaf.
class FullAccountNames {
public:
    explicit FullAccountNames(db::Database &project);
    QString of(const QString &kmbh, const QString &kmmc) const;
    // The first-level codes KMK gives the name `name`.
    QStringList firstLevelCodes(const QString &name) const;
    int firstLevelLength() const { return m_levels.isEmpty() ? 0 : m_levels.rollupLengths().value(0); }

private:
    ledger::AccountLevels m_levels;
    QHash<QString, QString> m_names;  // KMK: code to name
};

} // namespace ad::analysis
