/*
 * Splits each key's closing balance into age brackets, working mostly in SQL. After the arguments
 * are checked, the WLK lines are summed per month into a temporary table, the monthly sums into
 * nine windows in zwlk4, and the brackets are computed there before zwlk receives the finished
 * rows. The steps build on each other's columns and must keep their order. They share one
 * transaction, so a failure undoes them all.
 */
#include "analysis/ageing_engine.h"

#include "app/input_checks.h"

#include <QDate>
#include <QStringList>

namespace ad::analysis {

bool isMonthKey(const QString &text)
{
    if (text.size() != 6)
        return false;
    // isDigit also accepts digits of other scripts; the second test limits the text to 0 to 9.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    const int month = text.mid(4, 2).toInt();
    return month >= 1 && month <= 12;
}

QString ageingMonth(const QString &zzny, int n)
{
    if (!isMonthKey(zzny))
        return {};
    // For 202312 and n = 2, 60 days before 1 December is 2 October, which gives 202310.
    const QDate first(zzny.left(4).toInt(), zzny.mid(4, 2).toInt(), 1);
    return first.addDays(-30 * qint64(n)).toString(QStringLiteral("yyyyMM"));
}

MonthRange ageingWindow(int i, const QString &qsny, const QString &zzny)
{
    // The brackets' bounds in steps of 30 days: (newer, older).
    static const int pairs[5][2] = {{0, 2}, {3, 5}, {6, 11}, {12, 23}, {24, 35}};
    // Window 1 runs through the start month, 2 and 8 through the end month, 9 covers the period,
    // and 3 to 7 are the age brackets.
    switch (i) {
    case 1:
        // Nothing is at or before an empty month.
        return qsny.isEmpty() ? MonthRange{{}, {}, true} : MonthRange{{}, qsny};
    case 2:
    case 8:
        return {{}, zzny};
    case 9:
        // Month keys sort as text in time order. An empty start sorts lowest and so becomes the
        // open low bound.
        return {qMin(qsny, zzny), qMax(qsny, zzny)};
    default:
        break;
    }
    if (i < 3 || i > 7)
        return {{}, {}, true};
    // Steps of 30 days do not line up with months. For 202305 window 3 starts at 202303 and window
    // 4 ends at 202301, so February belongs to neither and its amounts are left to y8.
    const QString newer = ageingMonth(zzny, pairs[i - 3][0]);
    const QString older = ageingMonth(zzny, pairs[i - 3][1]);
    return {qMin(newer, older), qMax(newer, older)};
}

QStringList ageingKeyColumns(AgeingGrouping grouping)
{
    // The order matters beyond grouping: zrun also sorts the rows of zwlk by these columns in
    // turn.
    switch (grouping) {
    case AgeingGrouping::Unit:
        return {"dwbh"};
    case AgeingGrouping::Account:
        return {"kmbh"};
    case AgeingGrouping::UnitAccount:
        return {"dwbh", "kmbh"};
    case AgeingGrouping::AccountUnit:
        return {"kmbh", "dwbh"};
    }
    return {};
}

namespace {

// A condition on the month column m for a range, its bounds bound in order.
QString rangeCondition(const MonthRange &r, QVariantList &params)
{
    // A constant false condition that binds no parameter.
    if (r.none)
        return QStringLiteral("0");
    if (r.low.isEmpty()) {
        params << r.high;
        return QStringLiteral("m <= ?%1").arg(params.size());
    }
    params << r.low << r.high;
    // Numbers follow the shared list's length, so the nine windows can sit in one statement. With
    // a start month, window 1 uses ?1, window 2 uses ?2 and window 3 uses ?3 and ?4.
    return QStringLiteral("m BETWEEN ?%1 AND ?%2").arg(params.size() - 1).arg(params.size());
}

// A balance of at least a cent either way; what is under a cent goes to
// neither column (the tolerance keeps a computed 0.01 a cent).
const char *const kDebit = "CASE WHEN %1 >= 0.01 - 1e-9 THEN %1 ELSE 0 END";
const char *const kCredit = "CASE WHEN %1 <= -0.01 + 1e-9 THEN -(%1) ELSE 0 END";

} // namespace

void AgeingEngine::zrun(const QString &qsny, const QString &zzny, AgeingGrouping grouping,
                        const std::function<void(int)> &gauge)
{
    auto progress = [&](int p) {
        if (gauge)
            gauge(p);
    };
    if (!m_db.tableExists("WLK"))
        throw AgeingError{QStringLiteral("没有往来帐库")};
    if (!isMonthKey(zzny))
        throw AgeingError{QStringLiteral("终止年月“%1”不是年月（yyyymm）").arg(zzny)};
    if (!qsny.isEmpty() && !isMonthKey(qsny))
        throw AgeingError{QStringLiteral("起始年月“%1”不是年月（yyyymm）").arg(qsny)};
    if (!qsny.isEmpty()) {
        if (const QString problem = app::monthRangeProblem(qsny, zzny); !problem.isEmpty())
            throw AgeingError{problem};
    }
    // A period before the first line would age nothing and show zeros.
    const QString firstMonth =
        m_db.scalar("SELECT MIN(substr(rq, 1, 6)) FROM wlk WHERE length(rq) >= 6 AND zy IS NOT '项目余额数'").toString();
    // MIN over no rows is NULL, which reads as an empty text here.
    if (firstMonth.isEmpty())
        throw AgeingError{QStringLiteral("往来帐库中没有往来记录")};
    if (zzny < firstMonth)
        throw AgeingError{QStringLiteral("终止年月“%1”早于往来帐的第一个月份“%2”，帐龄表将全为零").arg(zzny, firstMonth)};
    progress(0);

    const QStringList keys = ageingKeyColumns(grouping);
    // Lines whose key is null or empty are left out, but only for the columns this grouping uses:
    // by unit, a line without an account still counts.
    QStringList present;
    for (const QString &k : keys)
        present << QStringLiteral("%1 IS NOT NULL AND length(%1) > 0").arg(k);

    db::Transaction tx(m_db);
    // This changes WLK itself, not a copy: after a successful run its null amounts stay 0.
    m_db.exec("UPDATE wlk SET jf = COALESCE(jf, 0), df = COALESCE(df, 0) WHERE jf IS NULL OR df IS NULL");
    progress(5);
    // One pass over the lines: each key's sums per month. The unit balance
    // rows the ledger adds hold no amount and take no part.
    m_db.exec("DROP TABLE IF EXISTS temp.ageing_months");
    // MAX picks one name per group, so differing spellings of a name do not split a key.
    m_db.exec("CREATE TEMP TABLE ageing_months AS "
              "SELECT dwbh, kmbh, substr(rq, 1, 6) AS m, money_total(jf) AS jf, money_total(df) AS df, "
              "MAX(dwmc) AS dwmc, MAX(kmmc) AS kmmc "
              "FROM wlk WHERE zy IS NOT '项目余额数' GROUP BY dwbh, kmbh, m");
    progress(50);

    // The nine windows' sums per key, from the monthly sums.
    QVariantList params;
    QStringList debits, credits, columns;
    for (int i = 1; i <= 9; ++i) {
        // The debit and credit sums repeat the same condition, and with it the same numbered
        // parameters, so each bound is bound once.
        const QString cond = rangeCondition(ageingWindow(i, qsny, zzny), params);
        debits << QStringLiteral("money_total(CASE WHEN %1 THEN jf END)").arg(cond);
        credits << QStringLiteral("money_total(CASE WHEN %1 THEN df END)").arg(cond);
        columns << QStringLiteral("j%1").arg(i);
    }
    // All j columns come before all d columns, matching the order of the two sum lists in the
    // SELECT.
    for (int i = 1; i <= 9; ++i)
        columns << QStringLiteral("d%1").arg(i);
    m_db.exec("DELETE FROM zwlk4");
    m_db.execute(QStringLiteral("INSERT INTO zwlk4 (%1, %2) SELECT %1, %3, %4 FROM temp.ageing_months "
                                "WHERE %5 GROUP BY %1")
                     .arg(keys.join(", "), columns.join(", "), debits.join(", "), credits.join(", "),
                          present.join(" AND ")),
                 params);
    m_db.exec("DELETE FROM zwlk3");
    m_db.exec(QStringLiteral("INSERT INTO zwlk3 (%1, jf, df) SELECT %1, j9, d9 FROM zwlk4").arg(keys.join(", ")));
    progress(60);
    // Debits less credits through the start month (y1) and the end month (y2): a positive balance
    // is a debit, a negative one a credit.
    m_db.exec("UPDATE zwlk4 SET y1 = money(j1 - d1), y2 = money(j2 - d2)");

    // The balance takes each window of its side in turn, newest first, as
    // far as it reaches; window 8 holds everything, so y8 gets the rest.
    QStringList taken;
    for (int k = 3; k <= 8; ++k) {
        const QString s = taken.isEmpty() ? QStringLiteral("0") : "(" + taken.join(" + ") + ")";
        // With y2 = 100 and debits of 30, 50 and 40 in windows 3 to 5, y3 takes 30 and y4 takes
        // 50. For y5, 100 - (40 + 80) is negative, so it takes only the remaining 20, and later
        // brackets get 0. A credit balance does the same with its absolute value and the d
        // columns.
        m_db.exec(QStringLiteral("UPDATE zwlk4 SET y%1 = money(CASE "
                                 "WHEN y2 > 0 AND j%1 > 0 THEN CASE WHEN y2 - (j%1 + %2) >= 0 THEN j%1 ELSE y2 - %2 END "
                                 "WHEN y2 < 0 AND d%1 > 0 THEN "
                                 "CASE WHEN abs(y2) - (d%1 + %2) >= 0 THEN d%1 ELSE abs(y2) - %2 END "
                                 "ELSE 0 END)")
                      .arg(k)
                      .arg(s));
        // Each update reads the brackets written by earlier passes, so k has to rise one at a
        // time.
        taken << QStringLiteral("y%1").arg(k);
    }
    progress(75);

    m_db.exec("DELETE FROM zwlk");
    // Names are joined by key because zwlk4 is filled without them. A key column outside the
    // grouping is NULL there and matches nothing, so its name stays NULL too. The sort fixes the
    // insertion order, which readers by rowid rely on.
    m_db.exec(QStringLiteral(
                  "INSERT INTO zwlk (dwbh, dwmc, kmbh, kmmc, y1, y2, y3, y4, y5, y6, y7, y8, j1, d1, j2, d2, j9, d9, ZCXK) "
                  "SELECT z.dwbh, u.dwmc, z.kmbh, a.kmmc, z.y1, z.y2, abs(z.y3), abs(z.y4), abs(z.y5), abs(z.y6), "
                  "abs(z.y7), abs(z.y8), %1, %2, %3, %4, z.j9, z.d9, 0 FROM zwlk4 z "
                  "LEFT JOIN (SELECT dwbh, MAX(dwmc) AS dwmc FROM temp.ageing_months GROUP BY dwbh) u "
                  "ON u.dwbh = z.dwbh "
                  "LEFT JOIN (SELECT kmbh, MAX(kmmc) AS kmmc FROM temp.ageing_months GROUP BY kmbh) a "
                  "ON a.kmbh = z.kmbh "
                  "ORDER BY %5")
                  .arg(QString::fromLatin1(kDebit).arg("z.y1"), QString::fromLatin1(kCredit).arg("z.y1"),
                       QString::fromLatin1(kDebit).arg("z.y2"), QString::fromLatin1(kCredit).arg("z.y2"),
                       "z." + keys.join(", z.")));
    progress(90);
    const double total = m_db.scalar("SELECT TOTAL(y3 + y4 + y5 + y6 + y7 + y8) FROM zwlk").toDouble();
    // With nothing aged the shares keep the 0 they were inserted with, which avoids dividing by
    // zero. Otherwise a row holding 100 of a total of 400 gets 25.
    if (total > 0)
        m_db.execute("UPDATE zwlk SET ZCXK = (y3 + y4 + y5 + y6 + y7 + y8) / ?1 * 100", {total});
    m_db.exec("DROP TABLE temp.ageing_months");
    tx.commit();
    progress(100);
}

} // namespace ad::analysis
