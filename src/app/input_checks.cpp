#include "app/input_checks.h"

#include <QDate>

#include <cmath>

namespace ad::app {

QString dateProblem(const QString &value, const QString &what)
{
    if (value.size() != 8 || !QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid())
        return QStringLiteral("%1“%2”不是日期（yyyymmdd）").arg(what, value);
    return {};
}

QString dateRangeProblem(const QString &from, const QString &to)
{
    QString problem = dateProblem(from, QStringLiteral("起始日期"));
    if (problem.isEmpty())
        problem = dateProblem(to, QStringLiteral("截止日期"));
    if (problem.isEmpty() && from > to)
        problem = QStringLiteral("起始日期 %1 晚于截止日期 %2").arg(from, to);
    return problem;
}

QString monthProblem(const QString &value, const QString &what)
{
    if (value.size() != 6 || !QDate::fromString(value + QStringLiteral("01"), QStringLiteral("yyyyMMdd")).isValid())
        return QStringLiteral("%1“%2”不是年月（yyyymm）").arg(what, value);
    return {};
}

QString monthRangeProblem(const QString &from, const QString &to)
{
    QString problem = monthProblem(from, QStringLiteral("起始年月"));
    if (problem.isEmpty())
        problem = monthProblem(to, QStringLiteral("终止年月"));
    if (problem.isEmpty() && from > to)
        problem = QStringLiteral("起始年月 %1 晚于终止年月 %2").arg(from, to);
    return problem;
}

QString amountProblem(double value, const QString &what)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QStringLiteral("%1 %2 超出可记录的金额范围（绝对值须小于 1e15）").arg(what, QString::number(value, 'g', 6));
    return {};
}

} // namespace ad::app
