#pragma once
// The condition language turned into WHERE lines: a pure core over condition
// rows and the account and month look-ups, so that every rule is reachable
// without a database. Tzqueryrunf1::zwheresql feeds it from the scratch
// table of one target.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ad::query {

// One condition row as zfind3v2 and its work copies hold it.
struct ConditionRow {
    qint64 rowid = 0;  // where it came from, for writing the repair back
    int bh = 0;
    QString andor, kh1, zdnamec, zdtj, zdtjvalue, kh2, zdnamee;
    int zdlx = 0;
};

// A condition the builder cannot turn into SQL; the message names the row.
class ConditionError : public db::DbError {
public:
    using db::DbError::DbError;
};

// Field prefixes and the first line, by mode: 0 plain, 1 "tbl1.", 2 "tbl2.",
// 3 "pzk." continuing a WHERE the caller began.
QString modePrefix(int mode);

// The operator words the editors offer, in their order.
const QStringList &editorOperators();
// "PPS", "属性抽样", "停走抽样", "发现抽样".
const QStringList &samplingOperators();
bool isSamplingOperator(const QString &zdtj);

// Type codes whose values are numbers in SQL: floating point, integer and
// the templates' currency. Every other code is quoted as text.
bool isNumericType(int zdlx);

// The row carries no condition: no field, operator or and/or, or no value
// where the operator needs one.
bool isIncomplete(const ConditionRow &row);

// Bracket repair over rows in bh order that keeps what the rows mean: a row
// carrying both brackets is a group of its own, groups may nest, and only a
// bracket without its partner is dropped. Returns a line naming each one
// dropped, for the user to see beside the statement.
QStringList repairBrackets(QVector<ConditionRow> &rows);

// What the level, month and account-name rules read of the project.
class WhereLookup {
public:
    virtual ~WhereLookup() = default;
    // Cumulative code length of level n (1-based; -1 = deepest); -1 when the
    // chart has no such level.
    virtual int levelLength(int level) = 0;
    // The n-th ledger month (0 = first, negative from the last, clamped).
    virtual std::optional<QString> month(int n) = 0;
    // Accounts whose name (byName) or code begins with `prefix` and whose
    // code has `length` characters.
    virtual qint64 countAccounts(bool byName, const QString &prefix, int length) = 0;
    // Lowest code of the accounts whose name begins with `namePrefix`.
    virtual QString firstCodeByName(const QString &namePrefix) = 0;
    // Length of the longest code beginning with `codePrefix` (0 when none).
    virtual int longestCodeUnder(const QString &codePrefix) = 0;
};

// The month key of n over an ordered month list, as zcallyf reads it.
std::optional<QString> monthOf(const QStringList &months, int n);

// The WHERE lines of cleaned, repaired rows (bh order). Rows with a
// sampling word are listed in `samplingRows` and give their comparison
// entries (the SELECT builder looks for them). Throws ConditionError, with
// nothing returned, for a row that cannot be written safely.
struct WhereLines {
    QStringList entries;
    QVector<ConditionRow> samplingRows;
    QStringList droppedBrackets;  // as repairBrackets names them
};
WhereLines buildWhereLines(const QVector<ConditionRow> &rows, int mode, WhereLookup &lookup);

// A value as a Jet text literal, inner quotes doubled.
QString quoted(const QString &value);
// A value inside a Jet LIKE pattern that matches the value literally.
QString likeLiteral(const QString &value);
// A number as the auditor typed it, checked; nullopt when it is not one.
std::optional<QString> numberText(const QString &value);
// A whole number, checked.
std::optional<int> wholeNumber(const QString &value);
// A column or table name that can stand bare in SQL.
bool isPlainName(const QString &name);

} // namespace ad::query
