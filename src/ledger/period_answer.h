#pragma once

#include "platform/db/database.h"

#include <QString>

namespace ad::ledger {

// The ledger's period warning answered without a window (adtool ledger and
// flow): "调整" writes the given periods as the template's own periods, the
// step repeats once, and a second warning ends the run as "退出".
struct PeriodAnswer {
    int answer = 3;       // 1 调整, 2 忽略, 3 退出
    QString start, end;   // yyyymm; empty: "调整" changes nothing
    int closingDay = 0;   // 按日期 closing day; 0 keeps the month ends

    // The answer to the n-th warning of a run (counting from 1).
    int answerFor(int warning) const { return warning == 1 ? answer : 3; }
    // What "调整" does; db reaches the system tables as `schema`.
    void adjust(db::Database &db, const QString &templateName, const QString &schema) const;
};

} // namespace ad::ledger
