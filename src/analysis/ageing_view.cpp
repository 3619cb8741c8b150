/*
 * Turns the ageing window's settings tables into SQL and values. The columns read from ZWLK5 feed
 * the SELECT over zwlk in the same order, so position c in the column list is also column c of the
 * result. The period lives in zwlk2 and is seeded from the ledger months when nothing is stored.
 * No state is kept here: each function works on the database or the values it is handed, and
 * database errors pass to the caller.
 */
#include "analysis/ageing_view.h"
#include "app/books_generation.h"
#include "platform/ui/data_grid.h"

#include <cmath>

namespace ad::analysis::AgeingView {

QVector<ShownColumn> shownColumns(db::Database &db)
{
    QVector<ShownColumn> columns;
    // A column counts as shown when YN is exactly 是; NULL or other text leaves it out.
    for (const QVariantList &r : db.rows("SELECT ZDNAMEE, zdname FROM ZWLK5 WHERE YN = '是' ORDER BY bh"))
        columns << ShownColumn{r[0].toString(), r[1].toString()};
    return columns;
}

QVector<ListedColumn> listedColumns(db::Database &db)
{
    QVector<ListedColumn> columns;
    for (const QVariantList &r : db.rows("SELECT bh, zdname, YN FROM ZWLK5 ORDER BY bh"))
        columns << ListedColumn{r[0].toInt(), r[1].toString(), r[2].toString() == QStringLiteral("是")};
    return columns;
}

void setShown(db::Database &db, int bh, bool shown)
{
    db.execute("UPDATE ZWLK5 SET YN = ?1 WHERE bh = ?2", {shown ? QStringLiteral("是") : QStringLiteral("否"), bh});
}

void moveColumn(db::Database &db, int bh, bool up)
{
    const QVariant first = db.scalar("SELECT MIN(bh) FROM ZWLK5");
    const QVariant last = db.scalar("SELECT MAX(bh) FROM ZWLK5");
    // MIN over an empty list is NULL, so there is nothing to move.
    if (first.isNull() || (up && bh <= first.toInt()) || (!up && bh >= last.toInt()))
        return;
    // The neighbour is found by number, not by looking for the next row, so bh has to run without
    // gaps.
    const int other = up ? bh - 1 : bh + 1;
    // Swapped through the placeholder 100, in one transaction.
    db::Transaction tx(db);
    // Moving 3 up: 3 becomes 100, 2 becomes 3, 100 becomes 2. Without the detour two rows would
    // share a number and the next UPDATE would hit both. Needs 100 to be free.
    db.execute("UPDATE ZWLK5 SET bh = 100 WHERE bh = ?1", {bh});
    db.execute("UPDATE ZWLK5 SET bh = ?1 WHERE bh = ?2", {bh, other});
    db.execute("UPDATE ZWLK5 SET bh = ?1 WHERE bh = 100", {other});
    tx.commit();
}

QString resultSql(const QVector<ShownColumn> &columns, AgeingGrouping grouping, bool nonZero)
{
    if (columns.isEmpty())
        return {};
    QStringList fields;
    for (const ShownColumn &c : columns)
        fields << db::quoteIdentifier(c.field);
    QString sql = "SELECT " + fields.join(", ") + " FROM zwlk";
    // Also drops rows whose y2 is NULL, since the comparison is then not true.
    if (nonZero)
        sql += " WHERE abs(y2) > 0.01";
    return sql + " ORDER BY " + ageingKeyColumns(grouping).join(", ");
}

bool hiddenByGrouping(const QString &caption, AgeingGrouping grouping)
{
    if (grouping == AgeingGrouping::Unit)
        return caption == QStringLiteral("科目代码") || caption == QStringLiteral("科目名称");
    if (grouping == AgeingGrouping::Account)
        return caption == QStringLiteral("单位代码") || caption == QStringLiteral("单位名称");
    return false;
}

bool isAgeColumn(const QString &field)
{
    // Case is ignored, and the second character must be a digit above 2: y3 passes, y2 does not.
    const QString f = field.toUpper();
    return f.size() >= 2 && f.contains('Y') && f[1].isDigit() && f[1].digitValue() > 2;
}

QString footerText(double sum, double ageTotal, bool ageColumn)
{
    QString text = ui::formatNumber(sum, QStringLiteral("#,##0.00"));
    if (ageTotal != 0 && ageColumn) {
        const double p = sum / ageTotal * 100;
        // log10 of 0 is minus infinity and cannot become an int.
        if (p != 0) {
            // Three significant digits, then two decimals: 12.345 reads 12.30.
            const double magnitude = std::pow(10.0, 2 - int(std::floor(std::log10(std::fabs(p)))));
            // For 12.345 the magnitude is 10: 123.45 rounds to 123, giving 12.3. A negative share
            // keeps its sign, as fabs serves the logarithm alone.
            text += "=" + QString::number(std::round(p * magnitude) / magnitude, 'f', 2) + "%";
        }
    }
    return text;
}

QString detailSql(const QString &unit, const QString &account, QVariantList &params)
{
    // IS NOT keeps lines whose zy is NULL; <> would lose them.
    QString sql = "SELECT " + QString(unit.isEmpty() ? "" : "dwbh, dwmc, ") +
                  QString(account.isEmpty() ? "" : "kmbh, kmmc, ") +
                  "pzbh, pzlx, rq, jf, df, zy FROM wlk WHERE zy IS NOT '项目余额数'";
    // Placeholder numbers follow the list's length after each append: with both keys the account
    // is ?1 and the unit ?2, with the unit alone it is ?1.
    if (!account.isEmpty()) {
        params << account;
        sql += QStringLiteral(" AND kmbh = ?%1").arg(params.size());
    }
    if (!unit.isEmpty()) {
        params << unit;
        sql += QStringLiteral(" AND dwbh = ?%1").arg(params.size());
    }
    return sql + " ORDER BY rq";
}

QString missingKeyMessage(AgeingGrouping grouping, bool hasUnit, bool hasAccount)
{
    switch (grouping) {
    case AgeingGrouping::Unit:
        return hasUnit ? QString() : QStringLiteral("要调整显示字段，使单位代码在显示集中");
    case AgeingGrouping::Account:
        return hasAccount ? QString() : QStringLiteral("要调整显示字段，使科目代码在显示集中");
    default:
        return hasUnit && hasAccount ? QString() : QStringLiteral("要调整显示字段，使科目代码,单位代码在显示集中");
    }
}

Period restorePeriod(db::Database &db)
{
    Period p;
    const QVector<QVariantList> rows = db.rows("SELECT bh, rq FROM zwlk2 ORDER BY rowid");
    // The first row decides whether a period is stored; savePeriod writes no row for an empty
    // month.
    if (!rows.isEmpty() && !rows.first().value(1).toString().isEmpty()) {
        for (const QVariantList &r : rows) {
            if (r[0].toInt() == 1)
                p.start = r[1].toString();
            else if (r[0].toInt() == 2)
                p.end = r[1].toString();
        }
        p.stored = true;
        return p;
    }
    if (!db.tableExists("flzyf"))
        return p;
    const QVector<QVariantList> months = db.rows(app::ledgerMonthsSql("SELECT yf FROM {flzyf} ORDER BY yf"));
    // Ascending order puts empty months first, so an empty last one means that no month has text.
    if (months.isEmpty() || months.last().value(0).toString().isEmpty())
        return p;
    p.start = months.first().value(0).toString();
    p.end = months.last().value(0).toString();
    savePeriod(db, p.start, p.end);
    p.stored = true;
    return p;
}

void savePeriod(db::Database &db, const QString &start, const QString &end)
{
    db::Transaction tx(db);
    db.exec("DELETE FROM zwlk2");
    if (!end.isEmpty())
        db.execute("INSERT INTO zwlk2 (bh, rq) VALUES (2, ?1)", {end});
    if (!start.isEmpty())
        db.execute("INSERT INTO zwlk2 (bh, rq) VALUES (1, ?1)", {start});
    tx.commit();
}

QStringList offeredYears(db::Database &db, int thisYear)
{
    int last = thisYear;
    if (db.tableExists("flzyf")) {
        // GLOB keeps months that begin with four digits. Without such a month MAX is NULL, which
        // reads as 0 and leaves this year as the end.
        const int ledger = db.scalar(app::ledgerMonthsSql("SELECT MAX(substr(yf, 1, 4)) FROM {flzyf} WHERE yf GLOB '[0-9][0-9][0-9][0-9]*'")).toInt();
        last = qMax(last, ledger);
    }
    QStringList years;
    for (int y = 1990; y <= last; ++y)
        years << QString::number(y);
    return years;
}

} // namespace ad::analysis::AgeingView
