#pragma once

#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace ad::books {

// The ledger review "分类帐审查": parents whose movement differs from the sum
// of their sub-accounts (上下级不平, kept in zflzsck5) and vouchers whose
// sides differ (凭证不平, kept in zflzsck7). Amounts are compared to the
// cent. The findings stay in the project until the next review; a review
// that fails leaves the previous findings as they were.
class LedgerReview {
public:
    explicit LedgerReview(db::Database &db) : m_db(db) {}

    struct Outcome {
        qint64 parentFindings = 0;   // rows of zflzsck5
        qint64 voucherFindings = 0;  // rows of zflzsck7
        // "没有查出上下级不平" / "没有查出凭证不平" where a list is empty.
        QStringList messages() const;
    };

    // Runs the review in one transaction; `progress` gets 0…100.
    Outcome run(const std::function<void(int)> &progress = {});

    // The stored findings as the window's two grids show them.
    static QString parentFindingsSql();   // kmbh, kmmc, yf, yn, jf, df
    static QString voucherFindingsSql();  // pzrq, pzbh, pzlx, kmbh, kmmc, zy, jf, df
    static const QStringList &parentTitles();
    static const QStringList &voucherTitles();
    static QVector<int> parentWidths();
    static QVector<int> voucherWidths();
    // The tables the findings are computed from.
    static QStringList sourceTables();

private:
    void unbalancedMonths();
    void parentsAgainstSubAccounts(const QVector<int> &lengths, const std::function<void(int)> &progress);
    void unbalancedVouchers();

    db::Database &m_db;
};

} // namespace ad::books
