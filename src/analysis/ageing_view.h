#pragma once
// What the ageing window reads and keeps: the shown columns of zwlk from the
// display list ZWLK5, the saved period zwlk2, the order of the columns, the
// lines behind a result row, and the age share of a footer.

#include "analysis/ageing_engine.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::analysis {

struct ShownColumn {
    QString field;    // ZDNAMEE
    QString caption;  // zdname
};

namespace AgeingView {

// The columns ZWLK5 shows, in order.
QVector<ShownColumn> shownColumns(db::Database &db);
// Every column of the list, shown or not, in order (bh, zdname, YN).
struct ListedColumn {
    int bh;
    QString caption;
    bool shown;
};
QVector<ListedColumn> listedColumns(db::Database &db);
void setShown(db::Database &db, int bh, bool shown);
// ∧ / ∨: swaps the column with its neighbour; nothing at the ends.
void moveColumn(db::Database &db, int bh, bool up);

// The refresh's statement over zwlk for the columns; empty without columns.
QString resultSql(const QVector<ShownColumn> &columns, AgeingGrouping grouping, bool nonZero);
// Whether the grouping hides a column of that caption (the other key's code and name).
bool hiddenByGrouping(const QString &caption, AgeingGrouping grouping);
// An age column y3 … y8 (its share of the age total goes into its footer).
bool isAgeColumn(const QString &field);
// A footer: the sum in two decimals, with "=" and the share "p%" when the
// total is not 0 and the column is an age column.
QString footerText(double sum, double ageTotal, bool ageColumn);

// The lines of WLK behind a row: unit and/or account given (empty: no
// restriction), in date order, without the ledger's unit balance rows.
QString detailSql(const QString &unit, const QString &account, QVariantList &params);
// The message when the grouping's key column is not shown, or empty.
QString missingKeyMessage(AgeingGrouping grouping, bool hasUnit, bool hasAccount);

// The period kept between openings: start and end month, each empty when
// not stored. With nothing stored, the first and last ledger months are
// stored and returned.
struct Period {
    QString start, end;
    bool stored = false;
};
Period restorePeriod(db::Database &db);
void savePeriod(db::Database &db, const QString &start, const QString &end);

// The years the time dialog offers: 1990 up to the later of this year and
// the last ledger year.
QStringList offeredYears(db::Database &db, int thisYear);

} // namespace AgeingView

} // namespace ad::analysis
