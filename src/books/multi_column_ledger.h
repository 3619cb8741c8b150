#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVector>
#include <functional>

namespace ad::books {

// Thrown for a request the multi-column ledger refuses, with the message
// for the auditor ("底级科目，没有多栏帐").
struct MultiColumnRefused {
    QString message;
};

// The multi-column ledger "多栏帐" of one account: every voucher line posted
// to the account or under it in date order, with the account's own debit and
// credit (JFJE0/DFJE0), a column pair per sub-account of the next level
// (JFJE1/DFJE1 …), a running balance with its direction, the opening row and
// a total and cumulative row per month from FLZ. Built into the project
// tables DLZ<code> and dlzSHOW<code> and registered in DLZTABLE.
class MultiColumnLedger {
public:
    explicit MultiColumnLedger(db::Database &db);

    struct Account {
        QString code, name;
        QString entry() const { return code + name; }  // "1002银行存款"
    };
    // Accounts with a ledger, in code order.
    QVector<Account> accounts();

    // Builds (or rebuilds) the ledger of an account in one transaction.
    // Throws MultiColumnRefused for an account of the deepest level or of no level.
    void build(const QString &code, const QString &name, const std::function<void(int)> &progress = {});
    // Drops both tables and the DLZTABLE row.
    void remove(const QString &code);
    bool exists(const QString &code);

    // The account itself first, then its sub-accounts, from dlzSHOW<code>.
    QVector<Account> columnsOf(const QString &code);

    struct View {
        QString sql;               // the grid's statement
        QStringList titles;        // 日期, 编号, 类型, 摘要, 1002借, 1002贷, 方向, 余额, 100201-工行借 …
        QVector<int> widths;
        QVector<int> moneyColumns;  // columns with "#,##0.00" and a footer
        QVector<int> debitColumns;  // sub-account debit columns (hidden when 借 is off)
        QVector<int> creditColumns;
        // Footer figures: the account's year-to-date debit and credit and its
        // closing balance from the last 本期累计 row.
        double ytdDebit = 0, ytdCredit = 0, closing = 0;
    };
    View view(const QString &code);
    // Footer of every money column: the account's pair and 余额 from the
    // cumulative row, every other column its column total.
    QVector<double> footer(const QString &code, const View &view);

    static QString ledgerTable(const QString &code);  // quoted "DLZ<code>"
    static QString showTable(const QString &code);    // quoted "dlzSHOW<code>"

private:
    int nextLength(const QString &code);

    db::Database &m_db;
};

} // namespace ad::books
