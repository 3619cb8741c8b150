/*
 * Compares the monthly movement of one account with that of another over a year and stores the
 * report in the table FzfmTemp1. runRatioAnalysis checks its inputs, reads the ledger through
 * movement, and writes the numerator's accounts, the ratio, mean and difference rows and finally
 * the denominator, all in one transaction. ratioSql reads the rows back by rowid, so the order of
 * the inserts is the layout of the report. ratioRowAccount leads from a row's name back to an
 * account code.
 */
#include "analysis/ratio_analysis.h"
#include "app/books_generation.h"

#include "analysis/tool_frame.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace ad::analysis {

namespace {

using Months = std::array<double, 12>;

// Movement of one account on one side per month of the year; a month
// without a ledger row counts 0, the first row of a month counts.
Months movement(db::Database &db, const QString &code, bool credit, const QString &year)
{
    Months m{};
    // Kept apart from the amounts because a first row with amount 0 must still shut out later rows
    // of its month.
    std::array<bool, 12> seen{};
    db::Statement st = db.prepare(app::ledgerSql(db, QStringLiteral("SELECT YF, %1 FROM {FLZ} WHERE KMBH = ?1 AND YF >= ?2 AND YF <= ?3 "
                                                 "ORDER BY rowid"))
                                      .arg(credit ? "DFFSE" : "JFFSE"));
    // Periods are compared as text, so "2023011" also lies between "202301" and "202312"; the
    // length check below drops it.
    st.bindAll({code, year + "01", year + "12"});
    while (st.next()) {
        const QString yf = st.text(0);
        if (yf.size() != 6)
            continue;
        // "202303" gives index 2. A tail that is no number, as in "20230a", converts to 0, gives
        // -1 and is skipped.
        const int i = yf.mid(4, 2).toInt() - 1;
        if (i < 0 || i > 11 || seen[i])
            continue;
        seen[i] = true;
        m[i] = number(st.value(1));
    }
    return m;
}

double total(const Months &m)
{
    double t = 0;
    for (double v : m)
        t += v;
    return t;
}

// A zero denominator yields 0 instead of a division by zero, and the report later shows that 0 as
// an empty cell.
double percent(double numerator, double denominator)
{
    return denominator == 0 ? 0.0 : numerator * 100 / denominator;
}

QString sideWord(bool credit)
{
    return credit ? QStringLiteral("贷方") : QStringLiteral("借方");
}

} // namespace

// The position in this list is the month index used by movement, and the names serve as column
// names in FzfmTemp1, so order and spelling must match both uses.
const QStringList &monthColumns()
{
    static const QStringList months{"一月", "二月", "三月", "四月", "五月", "六月",
                                    "七月", "八月", "九月", "十月", "十一月", "十二月"};
    return months;
}

// A malformed year or an unknown account throws before the transaction begins, so the table of an
// earlier run is still there. status may be empty; otherwise it receives a text per account and an
// empty one at the end.
void runRatioAnalysis(db::Database &project, const RatioInputs &in,
                      const std::function<void(const QString &)> &status)
{
    requireLedger(project);
    const QString year = in.year.trimmed();
    if (!QRegularExpression("^\\d{4}$").match(year).hasMatch())
        throw AccountToolError{QStringLiteral("年份应为四位数字：%1").arg(year)};
    const QString numeratorName = accountNameByCode(project, in.numerator.code);
    const QString denominatorName = accountNameByCode(project, in.denominator.code);
    // An empty name alone is no error: the account is refused only if its code is missing from KMK
    // as well.
    for (const auto &[code, name] :
         {std::pair{in.numerator.code, numeratorName}, std::pair{in.denominator.code, denominatorName}})
        if (name.isEmpty() && project.scalar("SELECT COUNT(*) FROM KMK WHERE KMBH = ?1", {code}).toInt() == 0)
            throw AccountToolError{QStringLiteral("科目库中没有科目“%1”").arg(code)};

    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS FzfmTemp1");
    // Side, name, twelve months and sum make fifteen columns, matching the insert's placeholders
    // and the row built in put.
    QStringList defs{"\"借贷\" TEXT", "\"科目名称\" TEXT"};
    for (const QString &m : monthColumns())
        defs << QStringLiteral("\"%1\" DOUBLE").arg(m);
    defs << "\"合计\" DOUBLE";
    project.exec(QStringLiteral("CREATE TABLE FzfmTemp1 (%1)").arg(defs.join(", ")));
    db::Statement insert = project.prepare(
        "INSERT INTO FzfmTemp1 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    // The prepared insert is reused, so it must be reset before new values are bound.
    auto put = [&](const QVariant &side, const QString &name, const Months &values, const QVariant &sum) {
        QVariantList row{side, name};
        for (double v : values)
            row << v;
        row << sum;
        insert.reset();
        insert.bindAll(row);
        insert.run();
    };

    // The numerator's block: the account and every account below it.
    const QVector<QVariantList> block = project.rows(
        "SELECT KMBH, KMMC FROM KMK WHERE " + codeBeginsWith("KMBH", 1) + " ORDER BY KMBH", {in.numerator.code});
    for (const QVariantList &account : block) {
        const QString code = account[0].toString();
        if (status)
            status(QStringLiteral("正在查询") + account[1].toString() + QStringLiteral(",请稍候"));
        // Every account shows its own ledger rows; nothing is added up from the accounts below it.
        // Only the chosen account carries the side word.
        const Months m = movement(project, code, in.numerator.credit, year);
        put(code == in.numerator.code ? QVariant(sideWord(in.numerator.credit)) : QVariant(), account[1].toString(), m,
            total(m));
    }
    if (status)
        status({});

    const Months den = movement(project, in.denominator.code, in.denominator.credit, year);
    const Months num = movement(project, in.numerator.code, in.numerator.credit, year);
    Months ratio{}, mean{}, difference{};
    // The mean is the ratio of the yearly totals, not the average of the monthly ratios. With
    // movements of 20 and 30 against 100 and 300, the months give 20 and 10, the mean is 50 * 100
    // / 400 = 12.5, and the differences are 7.5 and -2.5.
    const double yearRatio = percent(total(num), total(den));
    for (int i = 0; i < 12; ++i) {
        ratio[i] = percent(num[i], den[i]);
        mean[i] = yearRatio;
        // In hundredths of a percent, as shown: a residue is no difference.
        difference[i] = std::round((ratio[i] - yearRatio) * 100) / 100;
    }
    // The percentage rows leave 合计 empty, since monthly percentages do not add up to a yearly one.
    put({}, numeratorName + "/" + denominatorName + QStringLiteral("（%）"), ratio, {});
    put({}, QStringLiteral("均值（%）"), mean, {});
    put({}, QStringLiteral("差额（%）"), difference, {});
    put(sideWord(in.denominator.credit), denominatorName, den, total(den));

    // A ratio that differs from 0 only by rounding noise shows empty too.
    for (const QString &column : monthColumns() + QStringList{"合计"})
        project.exec(QStringLiteral("UPDATE FzfmTemp1 SET \"%1\" = NULL WHERE abs(\"%1\") < 0.000001").arg(column));
    tx.commit();
}

QString ratioSql()
{
    return QStringLiteral("SELECT * FROM FzfmTemp1 ORDER BY rowid");
}

QString ratioRowAccount(db::Database &project, const QString &rowName)
{
    // instr finds an empty text in any name, so a blank row name would return the first account.
    if (rowName.trimmed().isEmpty())
        return {};
    // The row name may be just a part of the account's name. If several accounts match, the lowest
    // code wins; if none does, the result is empty.
    return project.scalar("SELECT KMBH FROM KMK WHERE instr(KMMC, ?1) > 0 ORDER BY KMBH LIMIT 1", {rowName})
        .toString();
}

} // namespace ad::analysis
