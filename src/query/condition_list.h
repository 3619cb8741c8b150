#pragma once
// The condition rows of one query target (zfind3v2) as the query window's
// condition list edits them: append, insert before a row (a dropped field),
// delete, clear; and the field palette and operator words it offers. The
// window and adtool conditions share these.

#include "platform/db/database.h"
#include "query/where_builder.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::query {

// "[and|or] [(]字段 运算 [值][)]" as one condition row; throws
// ConditionError for a text without field or operator.
ConditionRow parseCondition(const QString &text, int bh);

// The target's rows in bh order.
QVector<ConditionRow> conditionRows(db::Database &db, const QString &knamec, int klx);

// Appends a row with the next number (last bh + 1, 1 when none); returns it.
int appendCondition(db::Database &db, const QString &knamec, int klx, const ConditionRow &row);
// Inserts a row numbered `before`, moving that row and every later row of
// the same target down by one. One transaction.
void insertConditionBefore(db::Database &db, const QString &knamec, int klx, const ConditionRow &row, int before);
// A row for a field as the drop and the double click write it: "and" and
// the field's display name, nothing else.
ConditionRow fieldCondition(const QString &zdnamec);

// Deletes the row numbered bh; false when there was none.
bool deleteCondition(db::Database &db, const QString &knamec, int klx, int bh);
void clearConditions(db::Database &db, const QString &knamec, int klx);
// Writes one edited cell (andor, kh1, zdnamec, zdtj, zdtjvalue or kh2) of
// the row numbered bh.
void updateCondition(db::Database &db, const QString &knamec, int klx, int bh, const QString &field,
                     const QString &value);

// The operator words offered for a field display name: comparisons and
// PPS for amounts and quantities ("额", "数"), the text words otherwise.
QStringList operatorsForField(const QString &zdnamec);
// Every field name of the target in zdbh order (the pick list).
QStringList targetFieldNames(db::Database &db, const QString &knamec, int klx);
// Makes the voucher keys of PZK and MXZ shown, so they are always in a result.
void showVoucherKeys(db::Database &db);
// The fields currently shown, in zdbh order, after showVoucherKeys.
QStringList shownFieldNames(db::Database &db, const QString &knamec, int klx);

// The kind of a tree section by its caption (zfindklx): 0 when unknown.
int zfindklx(db::Database &db, const QString &sectionCaption);

// A leaf account run without conditions first gets 科目编号 = code.
// True when the row was added.
bool addLeafAccountCondition(db::Database &db, const QString &code);

} // namespace ad::query
