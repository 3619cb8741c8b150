/*
 * Computes the monthly depreciation of the assets in GDZC and maintains what it depends on: the
 * current month in CS, the method names and rates in ZJFF, and the asset fields themselves.
 * computeDepreciation picks a formula from the asset's method name, stores rates and charge in one
 * transaction and returns notes on assets it could not charge. The mapping functions work in
 * sequence: refreshMethodMapping collects the names the assets use, setMethodMapping gives them a
 * standard name or rate, and applyMethodMapping rewrites the assets. Refused input is thrown as
 * DepreciationError before anything is stored.
 */
#include "analysis/depreciation.h"

#include "app/input_checks.h"

#include <QDate>
#include <QHash>
#include <QVector>
#include <cmath>

namespace ad::analysis {

// Compares beginnings only, so a name matches with or without its closing 法. A name that fits no
// prefix gives None, which computeDepreciation does not charge.
DepreciationMethod depreciationMethod(const QString &name)
{
    using M = DepreciationMethod;
    if (name.startsWith(QStringLiteral("平均年限")))
        return M::StraightLine;
    if (name.startsWith(QStringLiteral("工作量")))
        return M::UnitsOfWork;
    if (name.startsWith(QStringLiteral("年数总和")))
        return M::SumOfYears;
    if (name.startsWith(QStringLiteral("双倍")))
        return M::DoubleDeclining;
    // 综合 methods come with or without a leading blank from the conversion.
    if (name.startsWith(QStringLiteral("分类")) || name.startsWith(QStringLiteral("综合")) ||
        name.startsWith(QStringLiteral(" 综合")))
        return M::ClassRate;
    return M::None;
}

const QStringList &standardDepreciationMethods()
{
    static const QStringList names{QStringLiteral("平均年限法"), QStringLiteral("工作量法"),
                                   QStringLiteral("年数总和法"), QStringLiteral("双倍余额递减法"),
                                   QStringLiteral("分类折旧法")};
    return names;
}

// Counts the current year as still remaining. With a life of 60 months, months 1 to 12 after the
// purchase month give 5, months 49 to 60 give 1, and month 61 gives 0, which computeDepreciation
// treats as expired.
std::optional<int> remainingYears(const QString &purchase, const QString &month, int lifeMonths)
{
    bool ok[4] = {};
    const int y = month.left(4).toInt(&ok[0]);
    const int m = month.mid(4, 2).toInt(&ok[1]);
    const int ys = purchase.left(4).toInt(&ok[2]);
    const int ms = purchase.mid(4, 2).toInt(&ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    const int used = (y - ys) * 12 + (m - ms);
    // Whole years, a begun year counting as one.
    const int yearsUsed = used >= 0 ? (used + 11) / 12 : -((-used) / 12);
    // Integer division drops a part year: a life of 30 months counts as 2 years.
    return lifeMonths / 12 - yearsUsed + 1;
}

// Yearly rate as a share of the original cost, for a life of n years with k remaining. v is the
// book value as a share of cost. For n = 5 the rates are 0.4, 0.24 and 0.144, leaving v = 0.216;
// with a residual of 0.04 the last two years take 0.088 each.
std::optional<double> doubleDecliningRate(int n, int k, double czl)
{
    if (n <= 0)
        return std::nullopt;
    double v = 1, rate = 0;
    for (int i = 1; i <= n; ++i) {
        const int r = n - i + 1;
        if (r > 2) {
            rate = 2.0 / n * v;
            v = (1 - 2.0 / n) * v;
            // Stops at the year asked for, so rate is not overwritten by that of a later year.
            if (r == k)
                break;
        } else {
            // v no longer changes here, so both closing years get the same half of what is left
            // above the residual.
            rate = (v - czl) / 2;
        }
    }
    return rate;
}

QString depreciationMonth(db::Database &project)
{
    return project.scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'").toString().trimmed();
}

namespace {

// Wants a full eight-digit date although just the month is used later; 20230230 fails because that
// day does not exist.
bool validMonth(const QString &text)
{
    return text.size() == 8 && QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

// yyyymm at least: the charge is reckoned from the purchase month.
bool purchaseMonthValid(const QString &text)
{
    if (text.size() < 6)
        return false;
    // Six plain digits are required because computeDepreciation compares the purchase and charge
    // months as text, which matches date order only then.
    for (int i = 0; i < 6; ++i)
        if (!text[i].isDigit())
            return false;
    const int m = text.mid(4, 2).toInt();
    return m >= 1 && m <= 12;
}

using Num = std::optional<double>;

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

} // namespace

// An empty result means the month is acceptable.
QString depreciationMonthProblem(const QString &month)
{
    return validMonth(month.trimmed()) ? QString() : QStringLiteral("折旧日期中的日期格式?(19990101)");
}

void setDepreciationMonth(db::Database &project, const QString &month)
{
    if (const QString problem = depreciationMonthProblem(month); !problem.isEmpty())
        throw DepreciationError{problem};
    project.execute("UPDATE CS SET CSNR1 = ?1 WHERE CSMC = '当前月份'", {month.trimmed()});
}

// Reads the assets into memory first and writes afterwards, so no GDZC row changes while the
// SELECT is still stepping through them.
QStringList computeDepreciation(db::Database &project, const QString &monthText)
{
    const QString month = monthText.trimmed();
    if (month.isEmpty())
        throw DepreciationError{QStringLiteral("请输入折旧月份")};
    // Less strict than setDepreciationMonth: the day is not looked at, so 202303 works as well as
    // 20230315.
    bool y = false, m = false;
    month.left(4).toInt(&y);
    const int mm = month.mid(4, 2).toInt(&m);
    if (!y || !m || mm < 1 || mm > 12)
        throw DepreciationError{QStringLiteral("折旧日期中的日期格式?(19990101)")};

    QHash<QString, Num> classRates;
    // Where a name occurs more than once, the rate of the first row returned is kept.
    for (const QVariantList &r : project.rows("SELECT YZJFF, ZJL FROM ZJFF"))
        if (!classRates.contains(r[0].toString()))
            classRates.insert(r[0].toString(), numOf(r[1]));

    QStringList notes;
    db::Transaction tx(project);
    db::Statement read = project.prepare(
        "SELECT rowid, \"资产名称\", GRRQ, ZCYZ, ZJNX, CZ, CZL, ZJFF, gzzl, BQGZL, YZJL FROM GDZC ORDER BY rowid");
    db::Statement write =
        project.prepare("UPDATE GDZC SET KZJNX = ?2, NZJL = ?3, YZJL = ?4, DWZJ = ?5, JTZJ = ?6 WHERE rowid = ?1");
    struct Out {
        qint64 rowid;
        QVariant kzjnx;
        Num nzjl, yzjl, dwzj;
        double jtzj;
    };
    QVector<Out> outs;
    while (read.next()) {
        const QString name = read.text(1);
        const double zcyz = read.real(3);
        const Num zjnx = numOf(read.value(4));
        const double cz = read.real(5);
        const double czl = read.real(6);
        const QString method = read.text(7);
        const Num gzzl = numOf(read.value(8));
        const double bqgzl = read.real(9);
        // yzjl starts with the stored rate. The workload and unrecognised methods do not replace
        // it, so it is written back, rounded, without entering their charge.
        Out o{read.integer(0), {}, std::nullopt, numOf(read.value(10)), std::nullopt, 0.0};
        std::optional<int> k;
        if (zjnx)
            k = remainingYears(read.text(2), month, int(*zjnx));
        if (k)
            o.kzjnx = *k;
        const DepreciationMethod dm = depreciationMethod(method);
        switch (dm) {
        case DepreciationMethod::StraightLine:
            // A life of 60 months with a residual rate of 0.05 gives 0.95 / 60 * 12 = 0.19 a year.
            // The life is in months and must not be zero here.
            o.nzjl = zjnx && *zjnx != 0 ? Num((1 - czl) / *zjnx * 12) : std::nullopt;
            o.yzjl = o.nzjl ? Num(*o.nzjl / 12) : std::nullopt;
            break;
        case DepreciationMethod::UnitsOfWork:
            if (!gzzl || *gzzl == 0) {
                notes << QStringLiteral("“%1”用工作量法但没有工作总量，未计提").arg(name);
                break;
            }
            // Cost less residual value, spread over the total workload: 95000 over 500000 units is
            // 0.19 per unit, and 1000 units this period charge 190.
            o.dwzj = (zcyz - cz) / *gzzl;
            o.jtzj = *o.dwzj * bqgzl;
            break;
        case DepreciationMethod::SumOfYears:
            if (zjnx && k && *zjnx != 0) {
                const double years = *zjnx / 12;
                // Remaining years over the sum of the year numbers: with a life of 5 years and 5
                // remaining, 5 / 15.
                o.nzjl = *k / (years * (years + 1) / 2);
            }
            o.yzjl = o.nzjl ? Num(*o.nzjl / 12) : std::nullopt;
            break;
        case DepreciationMethod::DoubleDeclining:
            if (zjnx && k)
                o.nzjl = doubleDecliningRate(int(*zjnx) / 12, *k, czl);
            o.yzjl = o.nzjl ? Num(*o.nzjl / 12) : std::nullopt;
            break;
        case DepreciationMethod::ClassRate:
            // Looked up by the exact method text, including a leading blank, since the map is
            // keyed by YZJFF as stored.
            o.yzjl = classRates.value(method, std::nullopt);
            if (!o.yzjl)
                notes << QStringLiteral("“%1”的折旧方法“%2”没有折旧率，未计提").arg(name, method);
            break;
        case DepreciationMethod::None:
            break;
        }
        // Rounded to four places before the charge is computed, so the charge follows from the
        // stored rate: 0.19 / 12 becomes 0.0158, and a cost of 10000 is charged 158.
        if (o.yzjl)
            o.yzjl = std::nearbyint(*o.yzjl * 10000) / 10000;  // halves to even
        if (o.yzjl) {
            // This rate applies to cost less residual, so the residual is taken off here. The
            // straight-line and declining formulas already have it in the rate, and a class rate
            // applies to the full cost.
            if (dm == DepreciationMethod::SumOfYears)
                o.jtzj = *o.yzjl * (1 - czl) * zcyz;
            else if (dm == DepreciationMethod::DoubleDeclining || dm == DepreciationMethod::StraightLine ||
                     dm == DepreciationMethod::ClassRate)
                o.jtzj = *o.yzjl * zcyz;
        }
        // Past its life an asset takes no further charge, nor before it was
        // bought; a purchase date that is none gives none either.
        if (k && *k <= 0)
            o.jtzj = 0;
        const QString bought = read.text(2).trimmed();
        if (!purchaseMonthValid(bought)) {
            if (dm != DepreciationMethod::None)
                notes << QStringLiteral("“%1”的购入日期“%2”不是有效日期，未计提").arg(name, bought);
            // Only the charge is cleared; the rates worked out above are still stored.
            o.jtzj = 0;
        } else if (bought.left(6) > month.left(6)) {
            if (dm != DepreciationMethod::None)
                notes << QStringLiteral("“%1”购入日期 %2 在折旧月份 %3 之后，未计提").arg(name, bought, month);
            o.jtzj = 0;
        }
        outs << o;
    }
    for (const Out &o : outs) {
        write.reset();
        write.bindAll({o.rowid, o.kzjnx, var(o.nzjl), var(o.yzjl), var(o.dwzj), o.jtzj});
        write.run();
    }
    tx.commit();
    return notes;
}

QString depreciationListSql(const QString &method, const QString &term, const QString &assetClass,
                            QVariantList &params)
{
    const QString all = QStringLiteral("全部");
    QString sql = QStringLiteral("SELECT * FROM GDZC WHERE 1=1");
    if (!method.isEmpty() && method != all) {
        // Appending before numbering ties each placeholder to its value's position: a class filter
        // alone becomes ?1, after a method filter ?2, and values the caller already put in params
        // keep their numbers.
        params << method;
        sql += QStringLiteral(" AND ZJFF = ?%1").arg(params.size());
    }
    // A null KZJNX satisfies neither comparison, so assets without a computed remaining life show
    // up under neither term.
    if (term == QStringLiteral("正常期内"))
        sql += QStringLiteral(" AND KZJNX > 0");
    else if (term == QStringLiteral("超期"))
        sql += QStringLiteral(" AND KZJNX <= 0");
    if (!assetClass.isEmpty() && assetClass != all) {
        params << assetClass;
        sql += QStringLiteral(" AND LBMC = ?%1").arg(params.size());
    }
    return sql + QStringLiteral(" ORDER BY rowid");
}

qint64 addAsset(db::Database &project)
{
    project.exec("INSERT INTO GDZC DEFAULT VALUES");
    // last_insert_rowid() reports the connection's latest insert, so no other insert may come
    // between these two statements.
    return project.scalar("SELECT last_insert_rowid()").toLongLong();
}

namespace {

// Figures the calculation cannot take: a residual rate outside 0..1 (a
// share of the cost), a life of no months, a negative cost, residual value
// or workload. Empty when the figure is good.
QString assetFigureProblem(const QString &column, const QString &text, double value)
{
    const auto is = [&](const char *name) { return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("CZL") && (value < 0 || value > 1))
        return QStringLiteral("残值率 CZL“%1”应在 0 与 1 之间（原值的比例）").arg(text);
    if (is("ZJNX") && value <= 0)
        return QStringLiteral("折旧年限 ZJNX“%1”应为正的月数").arg(text);
    if ((is("ZCYZ") || is("CZ") || is("gzzl") || is("BQGZL")) && value < 0)
        return QStringLiteral("%1“%2”不能为负数").arg(column, text);
    return {};
}

} // namespace

void setAssetField(db::Database &project, qint64 rowid, const QString &field, const QString &text)
{
    // Columns that computeDepreciation overwrites; a value typed into them would be lost at the
    // next run.
    static const QStringList outputs{"KZJNX", "NZJL", "YZJL", "DWZJ", "JTZJ"};
    QString column;
    // Takes the name from the table itself, so the text spliced into the UPDATE is an existing
    // column in the table's own spelling.
    for (const QString &c : project.columns("GDZC"))
        if (c.compare(field.trimmed(), Qt::CaseInsensitive) == 0)
            column = c;
    if (column.isEmpty() || outputs.contains(column, Qt::CaseInsensitive))
        throw DepreciationError{QStringLiteral("“%1”不是可录入的资产字段").arg(field.trimmed())};
    const QString declared = project.columnType("GDZC", column).toUpper();
    const bool integer = declared.contains("INT");
    const bool number = integer || declared.contains("REAL") || declared.contains("DOUB") || declared.contains("FLOA");
    // Stays null when the text is blank, so clearing a field stores null, for numbers and text
    // alike.
    QVariant value;
    const QString t = text.trimmed();
    if (number && !t.isEmpty()) {
        bool ok = false;
        // Commas are dropped as thousands separators: 1,234.5 is read as 1234.5.
        const double d = QString(t).remove(',').toDouble(&ok);
        if (!ok || (integer && d != std::floor(d)))
            throw DepreciationError{
                QStringLiteral("“%1”不是%2").arg(t, integer ? QStringLiteral("整数") : QStringLiteral("数字"))};
        if (const QString problem = app::amountProblem(d, column); !problem.isEmpty())
            throw DepreciationError{problem};
        if (const QString problem = assetFigureProblem(column, t, d); !problem.isEmpty())
            throw DepreciationError{problem};
        value = integer ? QVariant(qint64(d)) : QVariant(d);
    } else if (!t.isEmpty()) {
        if (const QString problem = app::nameProblem(text, column); !problem.isEmpty())
            throw DepreciationError{problem};
        // The calculation reads the year and month of the purchase date.
        if (column.compare("GRRQ", Qt::CaseInsensitive) == 0)
            if (const QString problem = app::dateProblem(t, QStringLiteral("购入日期 GRRQ")); !problem.isEmpty())
                throw DepreciationError{problem};
        // Stored as typed, not trimmed; a method name may begin with a blank, and rates are looked
        // up by exact text.
        value = text;
    }
    project.execute(QStringLiteral("UPDATE GDZC SET %1 = ?1 WHERE rowid = ?2").arg(db::quoteIdentifier(column)),
                    {value, rowid});
}

int refreshMethodMapping(db::Database &project)
{
    // The null filter in the subquery is needed: with one null in the list, NOT IN is never true
    // and nothing would be inserted.
    return project.execute("INSERT INTO ZJFF (YZJFF) SELECT DISTINCT ZJFF FROM GDZC WHERE ZJFF IS NOT NULL "
                           "AND ZJFF NOT IN (SELECT YZJFF FROM ZJFF WHERE YZJFF IS NOT NULL)");
}

// Returns the first problem found, or an empty string; a missing rate is allowed.
QString methodMappingProblem(const QString &source, const QString &standard, const std::optional<double> &rate)
{
    if (source.isEmpty())
        return QStringLiteral("缺少原折旧方法");
    QString problem = app::nameProblem(source, QStringLiteral("原折旧方法"));
    if (problem.isEmpty())
        problem = app::nameProblem(standard, QStringLiteral("折旧方法"));
    if (problem.isEmpty() && rate)
        problem = app::amountProblem(*rate, QStringLiteral("折旧率"));
    return problem;
}

void setMethodMapping(db::Database &project, const QString &source, const QString &standard,
                      const std::optional<double> &rate)
{
    if (const QString problem = methodMappingProblem(source, standard, rate); !problem.isEmpty())
        throw DepreciationError{problem};
    // Holds the update and the insert that may follow it together as one change.
    db::Transaction tx(project);
    const QVariant r = rate ? QVariant(*rate) : QVariant();
    // No standard name is none at all, as an emptied cell of the dialog:
    // such a row maps nothing.
    const QVariant s = standard.isEmpty() ? QVariant() : QVariant(standard);
    // COALESCE keeps the stored rate when none is given, whereas the standard name is replaced
    // even by null. The insert runs only if no row had this source name.
    if (project.execute("UPDATE ZJFF SET ZJFF = ?2, ZJL = COALESCE(?3, ZJL) WHERE YZJFF = ?1", {source, s, r}) == 0)
        project.execute("INSERT INTO ZJFF (YZJFF, ZJFF, ZJL) VALUES (?1, ?2, ?3)", {source, s, r});
    tx.commit();
}

int applyMethodMapping(db::Database &project)
{
    // The EXISTS condition leaves unmapped assets alone; without it the subquery would set their
    // method to null. With duplicate mappings the lowest rowid wins. Names are replaced one step
    // per call: with A to B and B to C, an asset on A ends on B.
    return project.execute(
        "UPDATE GDZC SET ZJFF = (SELECT z.ZJFF FROM ZJFF z WHERE z.YZJFF = GDZC.ZJFF AND length(z.ZJFF) > 0 "
        "ORDER BY z.rowid LIMIT 1) "
        "WHERE EXISTS (SELECT 1 FROM ZJFF z WHERE z.YZJFF = GDZC.ZJFF AND length(z.ZJFF) > 0)");
}

} // namespace ad::analysis
