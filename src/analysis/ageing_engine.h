#pragma once
// The ageing of receivables and payables: WLK's lines into the table zwlk,
// per unit, account or pair, with the balances through the start and the end
// month, the period's movements and the closing balance split into six age
// brackets, the latest entries of the balance's side counted first.

#include "platform/db/database.h"

#include <QString>
#include <functional>

namespace ad::analysis {

// The groupings of the ageing window, numbered as its radio group.
enum class AgeingGrouping { Unit = 1, Account = 2, UnitAccount = 3, AccountUnit = 4 };

// A month range, both bounds included, low bound first. An empty low bound
// selects every month up to the high one; `none` selects nothing.
struct MonthRange {
    QString low, high;
    bool none = false;
    bool operator==(const MonthRange &o) const { return low == o.low && high == o.high && none == o.none; }
};

// M(n): the month ("yyyymm") of the day n × 30 days before the first day of
// the end month. Empty when the end month is not a month.
QString ageingMonth(const QString &zzny, int n);
// The months window `i` (1 to 9) selects for the period.
MonthRange ageingWindow(int i, const QString &qsny, const QString &zzny);
// Whether a text is a month "yyyymm" (month 01 to 12).
bool isMonthKey(const QString &text);

// The run's failure, in Chinese for the auditor.
struct AgeingError {
    QString message;
};

// `Tzwlzf3`'s job: fills zwlk (and its work tables zwlk3, zwlk4) for the
// period and grouping. One transaction: a failing run leaves the previous
// result. Throws AgeingError (no WLK, end month not a month) or db::DbError.
class AgeingEngine {
public:
    explicit AgeingEngine(db::Database &project) : m_db(project) {}

    void zrun(const QString &zwlz3_qsny, const QString &zwlz3_zzny, AgeingGrouping grouping,
              const std::function<void(int percent)> &gauge = {});

private:
    db::Database &m_db;
};

// The key columns of a grouping ("dwbh", "kmbh" or both in the grouping's order).
QStringList ageingKeyColumns(AgeingGrouping grouping);

} // namespace ad::analysis
