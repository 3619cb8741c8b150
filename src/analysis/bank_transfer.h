#pragma once
// 开户行倒账检查: money moved between two of the entity's own bank accounts.
// For one bank sub-account (the base) and a date range, every voucher line
// of the base with a line of another bank sub-account in the same voucher
// carrying the mirrored amount, one result row per pair, with the base's
// and each counterpart's amounts in columns of their own (WYhckTemp1).

#include "analysis/account_lookup.h"

#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::analysis {

struct BankAccount {
    QString code, name;
};

// The sub-accounts of the account named 银行存款, in code order; empty when
// there is no such account.
QVector<BankAccount> bankSubAccounts(db::Database &project);

// "A" + position in the list: the word that names an account's columns.
QString bankWord(int position);

struct BankTransferResult {
    int rows = 0;               // pairs found; 0: nothing to show
    QString baseWord;           // e.g. "A0"
    QVector<int> counterparts;  // positions in the list of the counterpart accounts, in column order
};

// Rebuilds WYhckTemp01, WYhckTemp0 and WYhckTemp1 for the base account (its
// position in `accounts`) and the voucher dates from–to (yyyymmdd, either
// order, inclusive). Amounts pair when equal to the cent and not 0; lines
// pair when date, number and type (empty equals empty) agree. Throws
// AccountToolError (a list of fewer than two accounts) or db::DbError; the
// tables are then as before.
BankTransferResult runBankTransferCheck(db::Database &project, const QVector<BankAccount> &accounts, int base,
                                        QString from, QString to,
                                        const std::function<void(const QString &)> &status = {});

// The result as the grid shows it.
QString bankTransferSql();
// Drops the scratch tables WYhckTemp01 and WYhckTemp0 (the window closes).
void dropBankTransferScratch(db::Database &project);

} // namespace ad::analysis
