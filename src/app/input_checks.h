#pragma once

#include <QString>

// Checks of what a user types or passes on the command line: dates, periods
// and amounts. Each returns an empty string when the input is good, otherwise
// the message to show, naming the input. Windows and adtool call the same
// checks so both refuse the same input with the same words.
namespace ad::app {

// yyyymmdd, a real date; `what` names the input ("起始日期").
QString dateProblem(const QString &value, const QString &what);

// Both yyyymmdd dates real and the first not after the second.
QString dateRangeProblem(const QString &from, const QString &to);

// yyyymm, a real month; `what` names the input ("起始年月").
QString monthProblem(const QString &value, const QString &what);

// Both yyyymm months real and the first not after the second.
QString monthRangeProblem(const QString &from, const QString &to);

// Finite and below 1e15 in magnitude: larger figures do not fit a ledger
// amount and print as nonsense.
QString amountProblem(double value, const QString &what);

} // namespace ad::app
