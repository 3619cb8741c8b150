#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::books {

// Thrown when an analysis finds nothing to show ("未查询到相关记录!").
struct CounterpartRefused {
    QString message;
};

// The counterpart analysis "多栏帐目": the vouchers of one first-level base
// account in a date range laid out as a sheet. The base's debit and credit
// stand in the middle; every other first-level account of those vouchers
// gets a column of its own, debits to the left and credits to the right, and
// an amount stands on the row of the base amount it offsets when the two are
// equal. Work tables NewPZK0, NewPZK1, NewPZK2 and NewPZK3 of the project
// are rewritten by every analysis; NewPZK3 is the sheet.
class CounterpartAnalysis {
public:
    explicit CounterpartAnalysis(db::Database &db) : m_db(db) {}

    struct Counterpart {
        QString code;  // first-level code
        QString name;  // its name as the column shows it
        QString debitField, creditField;  // "借方_<name>", "贷方_<name>"
    };
    struct Result {
        QString baseCode, baseName;
        QString baseDebit, baseCredit;  // "借方_<base>", "贷方_<base>"
        QVector<Counterpart> debitList, creditList;  // the two check lists
        QStringList columns;  // number columns of the sheet in order
        qint64 rows = 0;
    };

    // The first-level code and name of any account code (empty when unknown).
    std::pair<QString, QString> firstLevel(const QString &code);

    // Runs the analysis for dates from…to (yyyymmdd, inclusive). `stage` gets
    // each stage's status text. Throws CounterpartRefused when no voucher of
    // the base lies in the range.
    Result run(const QString &baseCode, const QString &from, const QString &to,
               const std::function<void(const QString &)> &stage = {});

    enum class Range { None, Debit, Credit };
    // What the window's check lists, 显示 boxes and range choose.
    struct Filter {
        QStringList debitTicked, creditTicked;  // codes ticked in the two lists
        bool showDebit = true, showCredit = true;
        Range range = Range::None;
        double low = -1000000000, high = 1000000000;
    };
    // The sheet's rows in their order (rowid): a grid reads them by key.
    struct Statement {
        QString columns;
        QString from;  // NewPZK3 and the WHERE
        QVariantList params;
        QString sql() const { return "SELECT " + columns + " FROM " + from + " ORDER BY rowid"; }
    };
    static Statement whole();  // every row and column of the sheet
    static Statement filtered(const Result &result, const Filter &filter);
    // 仅查询该凭证: by number, and by date and type when given (trimmed).
    static Statement singleVoucher(const QString &date, const QString &number, const QString &type);

private:
    db::Database &m_db;
};

} // namespace ad::books
