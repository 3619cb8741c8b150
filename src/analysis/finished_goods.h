#pragma once
// The finished-goods ledger CCPK3 as the display fields of ccpk4 choose it:
// whole field groups switched on and off, one month or the year, account
// levels and a code branch.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace ad::analysis {

struct FinishedGoodsGroups {
    bool debit = true, credit = true, quantity = true, amount = true;
};

// Shows each grouped field exactly when every group it belongs to is on.
void applyFinishedGoodsGroups(db::Database &project, const FinishedGoodsGroups &groups);

struct FinishedGoodsFilter {
    QString month;        // yyyymm; ignored with wholeYear
    bool wholeYear = false;
    int level = 0;        // 0: every level
    bool multiLevel = true;
    QString account;      // code prefix, or an account's exact name
};

// Why the filter lists nothing it was asked for: a month that is not one of
// the ledger's, a level beyond the chart's, an account no code of the chart
// begins with and no account is named, a text over a name's length. Empty
// when it can list.
QString finishedGoodsFilterProblem(db::Database &project, const FinishedGoodsFilter &filter);

// The statement and its titles; an empty statement when no field is shown.
struct FinishedGoodsQuery {
    QString sql;
    QVariantList params;
    QStringList titles;
};
FinishedGoodsQuery finishedGoodsQuery(db::Database &project, const FinishedGoodsFilter &filter);

// Swaps the field at position `bh` with its neighbour above (up) or below;
// the ends change nothing. Returns whether it moved.
bool moveFinishedGoodsField(db::Database &project, int bh, bool up);

// One field as the display-field dialog lists it.
struct FinishedGoodsFieldRow {
    QString title;
    bool shown = false;
    int bh = 0;
};
QVector<FinishedGoodsFieldRow> finishedGoodsFieldRows(db::Database &project);
// Shows or hides the field at position `bh`.
void showFinishedGoodsField(db::Database &project, int bh, bool shown);

} // namespace ad::analysis
