/*
 * Turns user input into an empty string or a Chinese message ready to show, so callers test
 * isEmpty() instead of catching exceptions. The range checks run the single-value check on each
 * end and compare the ends only when both passed. Amount text is parsed and then handed to the
 * numeric check. The year functions work on the list that bookYears reads from the project
 * database, and the account checks look into the chart table kmk once it is known to exist.
 */
#include "app/input_checks.h"

#include "app/books_generation.h"

#include "platform/db/database.h"
#include "platform/sys/file_utils.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace ad::app {

QString dateProblem(const QString &value, const QString &what)
{
    // The parse catches what the length cannot: 20230230 has eight digits, but February has no day
    // 30.
    if (value.size() != 8 || !QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid())
        return QStringLiteral("%1“%2”不是日期（yyyymmdd）").arg(what, value);
    return {};
}

QString dateRangeProblem(const QString &from, const QString &to)
{
    QString problem = dateProblem(from, QStringLiteral("起始日期"));
    if (problem.isEmpty())
        problem = dateProblem(to, QStringLiteral("截止日期"));
    // Text order equals date order here because both values are by now eight characters with the
    // year first. Equal ends pass, so a range may be one day long.
    if (problem.isEmpty() && from > to)
        problem = QStringLiteral("起始日期 %1 晚于截止日期 %2").arg(from, to);
    return problem;
}

QString monthProblem(const QString &value, const QString &what)
{
    // A month is tested as its first day: 202313 becomes 20231301, which is no date.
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
    // NaN compares false with >=, so without isfinite it would slip past the bound.
    // 999999999999999 passes and 1e15 does not.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QStringLiteral("%1 %2 超出可记录的金额范围（绝对值须小于 1e15）").arg(what, QString::number(value, 'g', 6));
    return {};
}

QString amountTextProblem(const QString &text, const QString &what, double *value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return QStringLiteral("%1“%2”不是数字").arg(what, text.left(kMaxNameLength));
    // Written before the range check, so an out-of-range number reaches the caller too; text that
    // is no number leaves *value untouched.
    if (value)
        *value = v;
    return amountProblem(v, what);
}

QStringList bookYears(db::Database &project)
{
    QStringList years;
    // Without the table the list stays empty, which offeredYear and yearProblem take as books
    // without any year.
    if (!project.tableExists("flzyf"))
        return years;
    for (const QVariantList &r : project.rows(ledgerMonthsSql("SELECT DISTINCT substr(yf, 1, 4) FROM {flzyf} "
                                                              "WHERE length(yf) >= 6 ORDER BY 1")))
        years << r.value(0).toString();
    return years;
}

QString offeredYear(const QString &endYear, const QStringList &years)
{
    if (years.isEmpty() || years.contains(endYear))
        return endYear;
    // Starts from the last year as the fallback, then each year not after endYear overwrites it,
    // so the list must be ascending. With 2020, 2021 and 2023, an endYear of 2022 gives 2021; an
    // endYear of 2019 matches none and leaves 2023.
    QString offered = years.last();
    for (const QString &y : years)
        if (y <= endYear)
            offered = y;
    return offered;
}

QString yearProblem(const QString &year, const QStringList &years, const QString &what)
{
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(year).hasMatch())
        return QStringLiteral("%1“%2”不是四位数的年度").arg(what, year.left(kMaxNameLength));
    if (!years.contains(year)) {
        if (years.isEmpty())
            return QStringLiteral("项目的帐中没有任何年度的数据，请先生成分类帐");
        return QStringLiteral("%1 %2 不在项目的帐中（帐中的年度：%3）").arg(what, year, years.join(QStringLiteral("、")));
    }
    return {};
}

QString nameProblem(const QString &name, const QString &what)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. Exactly
    // 100 passes.
    if (name.size() > kMaxNameLength)
        return QStringLiteral("%1长 %2 个字符，超出 %3 个字符的限度").arg(what).arg(name.size()).arg(kMaxNameLength);
    return {};
}

QString outputFileProblem(const QString &path, const QString &what)
{
    return sys::outputFileProblem(path, what);
}

QString inputFileProblem(const QString &path, const QString &what)
{
    const QFileInfo info(path);
    // Existence is tested first because isFile() is false for a missing path as well, which would
    // then be reported as not being a file.
    if (!info.exists())
        return QStringLiteral("%1“%2”不存在").arg(what, QDir::toNativeSeparators(path));
    if (!info.isFile())
        return QStringLiteral("%1“%2”不是文件").arg(what, QDir::toNativeSeparators(path));
    if (!info.isReadable())
        return QStringLiteral("%1“%2”无法读取").arg(what, QDir::toNativeSeparators(path));
    return {};
}

QString accountProblem(db::Database &project, const QString &code)
{
    if (code.trimmed().isEmpty())
        return QStringLiteral("缺少科目编号");
    // The table test short-circuits the query, which would otherwise run against a table that is
    // not there.
    if (!project.tableExists("kmk") ||
        project.scalar("SELECT COUNT(*) FROM kmk WHERE kmbh = ?1", {code}).toInt() == 0)
        return QStringLiteral("科目库中没有科目编号“%1”").arg(code.left(kMaxNameLength));
    return {};
}

QString accountNameProblem(db::Database &project, const QString &name)
{
    // The name is trimmed for both the lookup and the message, so blanks around a typed name do
    // not matter.
    if (!project.tableExists("kmk") ||
        project.scalar("SELECT COUNT(*) FROM kmk WHERE kmmc = ?1", {name.trimmed()}).toInt() == 0)
        return QStringLiteral("科目库中没有名为“%1”的科目").arg(name.trimmed().left(kMaxNameLength));
    return {};
}

} // namespace ad::app
