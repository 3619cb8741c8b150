#pragma once

#include "command.h"
#include "ledger/period_answer.h"

namespace adtool {

// Takes "--periods 起始年月 截止年月" and "--closing-day D" out of args: what
// the answer "调整" writes when the ledger raises the period warning.
ad::ledger::PeriodAnswer takePeriodAnswer(QStringList &args);

} // namespace adtool
