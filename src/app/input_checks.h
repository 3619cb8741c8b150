#pragma once

#include <QString>
#include <QStringList>

namespace ad::db {
class Database;
}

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

// The same for text typed as an amount or rate: a number at all, then as
// amountProblem; `value` gets it when given.
QString amountTextProblem(const QString &text, const QString &what, double *value = nullptr);

// The years the project's books hold (of its ledger months), in order.
QStringList bookYears(db::Database &project);

// The year a window offers first: the period's end year when the books
// hold it (or hold none), else the last year of the books not after it,
// else their last: a period may end in a year its books have not reached.
QString offeredYear(const QString &endYear, const QStringList &years);

// Four digits and one of `years`; `what` names the input ("年度").
QString yearProblem(const QString &year, const QStringList &years, const QString &what);

// Names and other free texts a user gives are kept to this many characters:
// a field, a list line or a file name holds no more.
inline constexpr int kMaxNameLength = 100;
QString nameProblem(const QString &name, const QString &what);

// A file to be written: a regular file or none yet, in a folder that
// exists; never a folder, a device, a FIFO, a socket or a link to one
// (sys::outputFileProblem). `what` names the input ("输出文件").
QString outputFileProblem(const QString &path, const QString &what);

// A file to be read: there, a file and readable.
QString inputFileProblem(const QString &path, const QString &what);

// An account of the project's chart (kmk) by its code; the message names
// the code ("科目库中没有科目编号“9999”").
QString accountProblem(db::Database &project, const QString &code);
// An account the chart holds under this exact name.
QString accountNameProblem(db::Database &project, const QString &name);

} // namespace ad::app
