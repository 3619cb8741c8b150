/*
 * Parses the period answer out of the arguments, removing what it takes so the caller sees only
 * the rest.
 */
#include "period_options.h"

namespace adtool {

ad::ledger::PeriodAnswer takePeriodAnswer(QStringList &args)
{
    ad::ledger::PeriodAnswer a;
    const int i = args.indexOf("--periods");
    if (i >= 0) {
        // Both values must exist: with --periods at index 0, at least three arguments are needed.
        if (i + 2 >= args.size())
            throw UsageError{QStringLiteral("--periods 需要起始年月和截止年月，如 --periods 202301 202312")};
        a.start = args[i + 1];
        a.end = args[i + 2];
        args.remove(i, 3);
    }
    const QString day = takeOption(args, "--closing-day");
    if (!day.isEmpty()) {
        // Text that is not a number clears ok.
        bool ok = false;
        a.closingDay = day.toInt(&ok);
        if (!ok || a.closingDay < 1 || a.closingDay > 31)
            throw UsageError{QStringLiteral("--closing-day 应为 1 到 31 的日：") + day};
    }
    return a;
}

} // namespace adtool
