/*
 * Prices one inventory item's issues and rebuilds its running balances by one of five methods.
 * runCosting opens a transaction, loads the item's CHK rows, passes them to one method function
 * that changes them in place, then writes them back and commits. The methods accumulate quantity
 * and amount from row to row, so they depend on the date and serial order loadRows asks for. The
 * monthly average and planned methods also refill CHKF1 with a month summary in that same
 * transaction. A run that can't be priced throws CostingError, which leaves before the commit.
 */
#include "analysis/costing.h"

#include <QMap>
#include <QVector>
#include <cmath>

namespace ad::analysis {

const QStringList &costingMethodNames()
{
    static const QStringList names{QStringLiteral("移动加权平均法"), QStringLiteral("全月一次加权平均法"),
                                   QStringLiteral("计划成本法"), QStringLiteral("先进先出法"),
                                   QStringLiteral("后进先出法")};
    return names;
}

std::optional<CostingMethod> costingMethod(const QString &name)
{
    // Parallel to costingMethodNames() by position: index 3 is 先进先出法 there and Fifo here.
    // Reordering or extending one list without the other would run the wrong method.
    static const CostingMethod methods[] = {CostingMethod::MovingAverage, CostingMethod::MonthlyAverage,
                                            CostingMethod::Planned, CostingMethod::Fifo, CostingMethod::Lifo};
    const int i = costingMethodNames().indexOf(name.trimmed());
    if (i < 0)
        return std::nullopt;
    return methods[i];
}

namespace {

using Num = std::optional<double>;

enum class Kind { Receipt, Issue, Other };

// One movement held in memory between loadRows and saveRows. The optional fields keep a database
// null apart from a zero; date, serial, kind and sl are input and are not written back.
struct Row {
    qint64 rowid = 0;
    QString date;
    qint64 serial = 0;
    Kind kind = Kind::Other;
    double sl = 0;
    Num dj, je, je2, jcsl, jcdj, jcje, cyl, cye, jzsl, jzje;
    QString jzbz;
};

// Null, and text that does not parse as a number, both come back empty rather than as 0.
Num numOf(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Num(d) : std::nullopt;
}

QVariant var(const Num &n)
{
    return n ? QVariant(*n) : QVariant();
}

double val(const Num &n)
{
    return n.value_or(0.0);
}

// Quotients of a zero stock or planned amount stay undefined.
Num ratio(double a, double b)
{
    if (b == 0)
        return std::nullopt;
    return a / b;
}

// Sums of quantities carry rounding noise: compare with a margin.
bool below(double t, double need)
{
    // The margin is relative above 1 and absolute below it: a need of 1000 tolerates a gap of
    // 0.000001, a need of 0.5 one of 0.000000001.
    return need - t > 1e-9 * std::max(1.0, std::fabs(need));
}

QVector<Row> loadRows(db::Database &project, const QString &item)
{
    QVector<Row> rows;
    db::Statement s = project.prepare(
        "SELECT rowid, CHRQ, CHXH, CHLX, CHSL, CHDJ, CHJE, CHJE2, JCSL, JCDJ, JCJE, CYL, CYE, JZBZ, JZSL, JZJE "
        "FROM CHK WHERE CHMC = ?1 ORDER BY CHRQ, CHXH");
    s.bind(1, item);
    while (s.next()) {
        Row r;
        r.rowid = s.integer(0);
        r.date = s.text(1);
        r.serial = s.integer(2);
        const QString lx = s.text(3).trimmed();
        // A type other than these two, such as 非正常发出, becomes Other: the methods give such a row
        // the balance reached so far without adding to or taking from it.
        r.kind = lx == QStringLiteral("转入") ? Kind::Receipt : lx == QStringLiteral("发出") ? Kind::Issue : Kind::Other;
        r.sl = s.real(4);
        r.dj = numOf(s.value(5));
        r.je = numOf(s.value(6));
        r.je2 = numOf(s.value(7));
        r.jcsl = numOf(s.value(8));
        r.jcdj = numOf(s.value(9));
        r.jcje = numOf(s.value(10));
        r.cyl = numOf(s.value(11));
        r.cye = numOf(s.value(12));
        r.jzbz = s.text(13);
        r.jzsl = numOf(s.value(14));
        r.jzje = numOf(s.value(15));
        rows << r;
    }
    return rows;
}

void saveRows(db::Database &project, const QVector<Row> &rows)
{
    // Writes the full set of result columns whatever the method, so a column the method left alone
    // goes back as loadRows parsed it.
    db::Statement s = project.prepare(
        "UPDATE CHK SET CHDJ = ?2, CHJE = ?3, CHJE2 = ?4, JCSL = ?5, JCDJ = ?6, JCJE = ?7, CYL = ?8, CYE = ?9, "
        "JZBZ = ?10, JZSL = ?11, JZJE = ?12 WHERE rowid = ?1");
    for (const Row &r : rows) {
        s.reset();
        s.bindAll({r.rowid, var(r.dj), var(r.je), var(r.je2), var(r.jcsl), var(r.jcdj), var(r.jcje), var(r.cyl),
                   var(r.cye), r.jzbz, var(r.jzsl), var(r.jzje)});
        s.run();
    }
}

QString describe(const QString &item, const Row &r)
{
    return QStringLiteral("存货“%1”%2 序号 %3 的发出数量 %4 超过可用的转入，未作计算")
        .arg(item, r.date)
        .arg(r.serial)
        .arg(r.sl);
}

// The month summary: two rows per month (receipts, issues) from the first
// to the last year of the range.
struct Month {
    // Year and month as yyyymm, matched against the first six characters of a movement's date.
    QString key;
    // 1 for the receipts row, 2 for the issues row; saveMonths derives the type text from it.
    int xh = 1;
    double sl = 0, je = 0, je2 = 0;
    // Decides whether saveMonths stores je2 or a null.
    bool planned = false;
    Num dj, jcsl, jcje, jcdj, cyl, cye;
};

QVector<Month> monthSummary(const QVector<Row> &rows, const QString &firstDate, const QString &lastDate, bool differences)
{
    bool ok1 = false, ok2 = false;
    const int y1 = firstDate.left(4).toInt(&ok1);
    const int y2 = lastDate.left(4).toInt(&ok2);
    // The bounds keep the loop below finite and its keys four-digit in the year: a span of 200
    // passes and makes 201 years, or 4824 summary rows.
    if (!ok1 || !ok2 || y1 < 1000 || y2 < y1 || y2 - y1 > 200)
        throw CostingError{QStringLiteral("存货日期不合法（应如20010101），无法按月汇总")};
    QVector<Month> months;
    QMap<QString, int> index;
    for (int y = y1; y <= y2; ++y)
        for (int m = 1; m <= 12; ++m) {
            const QString key = QStringLiteral("%1%2").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
            // Records the position of the month's receipts row before both rows are appended, so
            // the issues row is found at that index plus one.
            index.insert(key, months.size());
            months << Month{key, 1, 0, 0, 0, differences} << Month{key, 2, 0, 0, 0, differences};
        }
    for (const Row &r : rows) {
        const auto it = index.constFind(r.date.left(6));
        // A date whose month is not in the range, such as 20231301, is left out of the summary.
        if (it == index.constEnd() || r.kind == Kind::Other)
            continue;
        Month &m = months[*it + (r.kind == Kind::Issue ? 1 : 0)];
        m.sl += r.sl;
        m.je += val(r.je);
        // The issues' share of the difference is not summed from the rows; plannedCost derives it
        // from the month's rate.
        if (differences && r.kind == Kind::Receipt)
            m.je2 += val(r.je2);
    }
    return months;
}

void saveMonths(db::Database &project, const QVector<Month> &months)
{
    // Empties the whole table, so CHKF1 holds the summary of the latest run alone, whichever item
    // that was for.
    project.execute("DELETE FROM CHKF1");
    db::Statement s = project.prepare(
        "INSERT INTO CHKF1 (CHRQ, CHXH, CHLX, CHSL, CHJE, CHJE2, CHDJ, JCSL, JCJE, JCDJ, CYL, CYE) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    for (const Month &m : months) {
        s.reset();
        s.bindAll({m.key, m.xh, m.xh == 1 ? QStringLiteral("转入") : QStringLiteral("发出"), m.sl, m.je,
                   m.planned ? QVariant(m.je2) : QVariant(), var(m.dj), var(m.jcsl), var(m.jcje), var(m.jcdj),
                   var(m.cyl), var(m.cye)});
        s.run();
    }
}

// Keeps quantity q, amount a and unit cost u while walking the rows. Receipts of 10 for 50 and 10
// for 60 give u = 110 / 20 = 5.5; an issue of 5 then costs 27.5 and leaves 15 worth 82.5.
void movingAverage(const QString &item, QVector<Row> &rows)
{
    double q = 0, a = 0;
    Num u;
    for (Row &r : rows) {
        if (r.kind == Kind::Receipt) {
            q += r.sl;
            a += val(r.je);
            u = ratio(a, q);
        } else if (r.kind == Kind::Issue) {
            if (r.sl < 0)
                u = r.dj;  // a return comes back at its own price
            // u is empty while the stock quantity is zero. An issue of zero may still pass, with
            // an amount of 0.
            if (!u && r.sl != 0)
                throw CostingError{describe(item, r)};
            r.dj = u;
            q -= r.sl;
            const double amount = r.sl * val(u);
            r.je = amount;
            a -= amount;
            u = ratio(a, q);
        }
        r.jcje = a;
        r.jcsl = q;
        r.jcdj = u;
    }
}

// Works in two passes: the month summary fixes one unit cost per month, then the rows are priced
// with it and their balances rebuilt. An early issue thus shares in receipts that arrive later in
// its month.
void monthlyAverage(db::Database &project, const QString &item, QVector<Row> &rows)
{
    if (rows.isEmpty())
        throw CostingError{QStringLiteral("存货“%1”没有收发记录，无法计算").arg(item)};
    QVector<Month> months = monthSummary(rows, rows.first().date, rows.last().date, false);
    double q = 0, a = 0;
    Num u;
    QMap<QString, Num> issueCost;
    // The receipts row of a month comes directly before its issues row, so u already covers the
    // opening stock plus the month's receipts when the issues are priced.
    for (Month &m : months) {
        if (m.xh == 1) {
            q += m.sl;
            a += m.je;
            u = ratio(a, q);
        } else {
            q -= m.sl;
            m.je = m.sl * val(u);
            m.dj = u;
            a -= m.je;
            issueCost.insert(m.key, u);
            u = ratio(a, q);
        }
        m.jcje = a;
        m.jcsl = q;
        m.jcdj = u;
    }
    saveMonths(project, months);
    for (Row &r : rows)
        if (r.kind == Kind::Issue) {
            // An issue whose month is not in the summary falls back on the price it was loaded
            // with.
            r.dj = issueCost.value(r.date.left(6), r.dj);
            if (!r.dj && r.sl != 0)
                throw CostingError{describe(item, r)};
        }
    q = 0;
    a = 0;
    for (Row &r : rows) {
        // Rows of kind Other keep the balance price they were loaded with.
        u = r.jcdj;
        if (r.kind == Kind::Receipt) {
            q += r.sl;
            a += val(r.je);
            u = ratio(a, q);
        } else if (r.kind == Kind::Issue) {
            q -= r.sl;
            u = r.dj;
            r.je = r.sl * val(r.dj);
            a -= val(r.je);
            u = ratio(a, q);
        }
        r.jcje = a;
        r.jcsl = q;
        r.jcdj = u;
    }
}

// Issue amounts are input here, at planned prices; the method spreads the difference between
// actual and planned cost. Receipts planned at 1000 with a difference of 50 give a rate of 0.05,
// so an issue of 400 carries 20 and leaves 30.
void plannedCost(db::Database &project, const QString &item, QVector<Row> &rows)
{
    // The year range comes from every item's movements.
    const QVariantList range = project.rows("SELECT MIN(CHRQ), MAX(CHRQ) FROM CHK").value(0);
    // MIN over an empty table still returns one row, holding null, so the null is the sign that
    // there are no movements.
    if (range.isEmpty() || range[0].isNull())
        throw CostingError{QStringLiteral("存货库没有收发记录，无法计算")};
    QVector<Month> months = monthSummary(rows, range[0].toString(), range[1].toString(), true);
    double q = 0, a = 0, dv = 0;
    Num p;
    QMap<QString, Num> monthRate;
    for (Month &m : months) {
        if (m.xh == 1) {
            q += m.sl;
            a += m.je;
            dv += m.je2;
            // Both sums carry over from earlier months, so the rate blends the opening difference
            // with the month's own.
            p = ratio(dv, a);
            monthRate.insert(m.key, p);
        } else {
            q -= m.sl;
            m.je2 = m.je * val(p);
            dv -= m.je2;
            a -= m.je;
        }
        m.jcje = a;
        m.jcsl = q;
        m.cyl = p;
        m.cye = dv;
    }
    saveMonths(project, months);
    for (Row &r : rows) {
        const auto it = monthRate.constFind(r.date.left(6));
        // A month without a planned amount has an empty rate in the map, and that clears whatever
        // the row held.
        if (it != monthRate.constEnd())
            r.cyl = *it;
    }
    q = 0;
    a = 0;
    dv = 0;
    for (Row &r : rows) {
        if (r.kind == Kind::Receipt) {
            q += r.sl;
            a += val(r.je);
            dv += val(r.je2);
        } else if (r.kind == Kind::Issue) {
            q -= r.sl;
            a -= val(r.je);
            dv -= val(r.je) * val(r.cyl);
        }
        r.jcje = a;
        r.jcsl = q;
        r.cye = dv;
    }
}

// Takes an issue's quantity from the receipts `order` lists, starting at
// `pos` and stepping by `step`; returns the issue's cost.
double take(const QString &item, Row &issue, QVector<Row> &rows, const QVector<int> &order, int &pos, int step)
{
    // t is the quantity reached, p the amount of the receipts touched and c the cost so far; c
    // equals p whenever the loop starts a new receipt. A need of zero or less never enters the
    // loop and costs 0.
    const double need = issue.sl;
    double t = 0, p = 0, c = 0;
    while (below(t, need)) {
        if (pos < 0 || pos >= order.size())
            throw CostingError{describe(item, issue)};
        Row &r = rows[order[pos]];
        double last = 0;
        // A blank mark means untouched, 半转 partly taken with the rest in jzsl and jzje, 全转 used
        // up.
        if (r.jzbz.trimmed().isEmpty()) {
            t += r.sl;
            p += val(r.je);
            last = r.sl;
            r.jzbz = QStringLiteral("全转");
        } else if (r.jzbz == QStringLiteral("半转")) {
            t += val(r.jzsl);
            p += val(r.jzje);
            last = val(r.jzsl);
            if (!below(need, t))
                r.jzbz = QStringLiteral("全转");
        }
        // The receipt holds more than is needed. Taking 4 from 10 at 5 leaves an excess of 6: c
        // becomes 5 * (10 - 6) = 20 and jzje 50 - 20 = 30.
        if (below(need, t)) {
            const double excess = t - need;
            r.jzsl = excess;
            r.jzbz = QStringLiteral("半转");
            c += val(r.dj) * (last - excess);
            r.jzje = p - c;
            // Leaves pos on this receipt, so the next first-in issue goes on with its remainder.
            break;
        }
        c = p;
        pos += step;
    }
    return c;
}

void firstOrLastOut(const QString &item, QVector<Row> &rows, bool lifo)
{
    // Marks from an earlier run would make receipts look used, so they are cleared before anything
    // is taken.
    for (Row &r : rows) {
        r.jzbz = QStringLiteral(" ");
        r.jzje = 0.0;
        r.jzsl = 0.0;
    }
    QVector<int> receipts;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == Kind::Receipt)
            receipts << i;
    int cursor = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // This reference stays valid while take changes other rows, because nothing resizes the
        // vector.
        Row &issue = rows[i];
        if (issue.kind != Kind::Issue)
            continue;
        if (!lifo) {
            // The cursor is shared by the issues, so each goes on where the one before it stopped.
            issue.je = take(item, issue, rows, receipts, cursor, 1);
            continue;
        }
        // Receipts before the issue in (date, serial) order, not yet fully
        // taken, latest first. Rows are in that order, so they precede i.
        QVector<int> open;
        for (int k : receipts) {
            if (k > i)
                break;
            if (rows[k].jzbz != QStringLiteral("全转"))
                open << k;
        }
        int pos = int(open.size()) - 1;
        issue.je = take(item, issue, rows, open, pos, -1);
    }
    // Balances need the finished issue costs, hence a separate pass.
    double q = 0, a = 0;
    for (Row &r : rows) {
        if (r.kind == Kind::Receipt) {
            q += r.sl;
            a += val(r.je);
        } else if (r.kind == Kind::Issue) {
            q -= r.sl;
            a -= val(r.je);
        }
        r.jcje = a;
        r.jcsl = q;
    }
}

} // namespace

void runCosting(db::Database &project, const QString &item, CostingMethod method)
{
    db::Transaction tx(project);
    QVector<Row> rows = loadRows(project, item);
    switch (method) {
    case CostingMethod::MovingAverage:
        movingAverage(item, rows);
        break;
    case CostingMethod::MonthlyAverage:
        monthlyAverage(project, item, rows);
        break;
    case CostingMethod::Planned:
        plannedCost(project, item, rows);
        break;
    case CostingMethod::Fifo:
        firstOrLastOut(item, rows, false);
        break;
    case CostingMethod::Lifo:
        firstOrLastOut(item, rows, true);
        break;
    }
    // Reached only when the method did not throw; until here the CHK changes exist in memory
    // alone.
    saveRows(project, rows);
    tx.commit();
}

} // namespace ad::analysis
