#pragma once
// 科目比照分析: one account's monthly movement (the numerator, with every
// account below it) set against another's (the denominator) over one year,
// with the monthly ratios in percent, the year's ratio and each month's
// distance from it, in the work table FzfmTemp1.

#include "analysis/account_lookup.h"

#include <QStringList>
#include <functional>

namespace ad::analysis {

struct RatioSide {
    QString code;
    bool credit = false;  // 贷方 movement (DFFSE) instead of 借方 (JFFSE)
};

struct RatioInputs {
    RatioSide numerator, denominator;
    QString year;  // yyyy
};

// The month columns 一月 … 十二月.
const QStringList &monthColumns();

// Rebuilds FzfmTemp1 in one transaction. Throws AccountToolError (no
// ledger, a bad year, an account not in KMK) or db::DbError; the table is
// then as before. `status` gets the progress texts.
void runRatioAnalysis(db::Database &project, const RatioInputs &in,
                      const std::function<void(const QString &)> &status = {});

// The result in insertion order.
QString ratioSql();

// The account a result row's name stands for (the first code whose name
// contains it); empty for the computed rows.
QString ratioRowAccount(db::Database &project, const QString &rowName);

} // namespace ad::analysis
