#pragma once

#include "import/client_source.h"
#include "import/date_rules.h"
#include "import/template_store.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::import {

// Operator words of conditions, numbered in the order every list offers them.
const QStringList &operatorWords();
int operatorNumber(const QString &word);  // -1 when unknown

// Characters below code 20 raised by 48, so raw digit bytes read as digits.
QString turnDigits(const QString &s);
// Trims blanks and control characters at both ends.
QString trimControl(const QString &s);

// How the fields of one target table are fed.
struct FieldSorting {
    QStringList mainFields;    // every item from the main table or a constant
    QStringList lookupFields;  // at least one item from another client table
    QStringList leftOut;       // fed from a table that no condition joins to the main table
};
FieldSorting sortFields(const TargetTable &table);

struct PlannedItem {
    int field = -1;    // position in the catalogue, -1 for a constant
    QString constant;
    double number = 0;
    qint64 integer = 0;
    bool subtract = false;
    int partStart = -1, partCount = 0;  // 0-based; -1 = whole value
    bool digitTurn = false;
    int pass = 0;
    QVector<QPair<QString, QString>> replacements;  // of the source item
};

struct PlannedCondition {
    bool isAnd = true;
    int left = -1;
    int leftKind = KindText;
    int op = 0;
    int right = -1;  // catalogue position, -1 for a constant or none
    QString constText;
    double constNumber = 0;
    QDateTime constDate;
};

// A typed output value; Null leaves the column empty.
struct OutValue {
    enum Kind { Null, Text, Real, Integer } kind = Null;
    QString text;
    double real = 0;
    qint64 integer = 0;
};

// A plain entry's value read straight from a cursor; its text is UTF-8 in
// a buffer the caller keeps.
struct PlainValue {
    OutValue::Kind kind = OutValue::Null;
    double real = 0;
    qint64 integer = 0;
};

struct PlanEntry {
    QString field;   // Chinese field name (or the client field of a temporary column)
    QString column;  // physical column
    int typeCode = 1;
    bool temporary = false;
    QVector<PlannedItem> items;
    QVector<PlannedCondition> conditions;
};

// Client values that could not be read as numbers, by target field, with
// the first few places and their texts.
struct ValueProblems {
    struct Problem {
        qint64 count = 0;
        QVector<QPair<QString, QString>> examples;
    };
    QHash<QString, Problem> byField;
    QStringList order;
    // Where the client row being read stands ("PZK.TXT 第 5 行"), asked
    // only for the examples kept; set by the reader's loop.
    std::function<QString()> where;
    void add(const QString &field, const QString &example);
    bool isEmpty() const { return order.isEmpty(); }
    QStringList messages() const;
};

// Client text that held bytes its code page does not read (shown as U+FFFD),
// by target field: counted, with the first few places.
struct GarbledText {
    struct Field {
        qint64 count = 0;
        QStringList places;  // "PZ06.DBF 第 12 条记录"
    };
    QHash<QString, Field> byField;
    QStringList order;
    void add(const QString &field, const QString &place);
    bool isEmpty() const { return order.isEmpty(); }
    QStringList messages() const;
};

// Whether a target field holds free text (摘要, names, remarks), where a
// character that could not be read is shown and counted; in any other field
// (codes, voucher numbers, dates, amounts) it would make a wrong key.
bool isFreeTextField(const QString &chinese, int typeCode);

// Where a client row stands: "PZK.TXT 第 203 行" for a line of a text file,
// "PZ06.DBF 第 12 条记录" for a record.
QString clientPlace(const QString &table, qint64 record, qint64 line);
// The same for the row `cursor` stands on, the `read`-th of table `shown`:
// by the file and line, or the record number, the cursor knows.
QString clientPlace(const ClientCursor &cursor, const QString &shown, qint64 read);

// The plan of a target table's main pass over its client table.
class ConversionPlan {
public:
    // Builds the plan for the fields listed, against the catalogue of the
    // main client table. Fails (returns false, sets error) when a condition or
    // an item names a client field that the table lacks. Fields whose items or
    // conditions cannot be used are left out and noted in warnings.
    bool build(const TargetTable &table, const QStringList &fields, const QVector<ClientField> &catalogue,
               QString *error);
    // Adds a temporary column that copies client field `field` whole.
    void addTemporary(const QString &column, int catalogueIndex, int kind);

    const QVector<PlanEntry> &entries() const { return m_entries; }
    const QStringList &warnings() const { return m_warnings; }
    // Catalogue positions the plan reads; with `plainToo` false, leaves out
    // the fields only plain entries read.
    QVector<int> usedFields(bool plainToo = true) const;
    // By catalogue position: whether the field feeds anything but free text
    // (an item of another field, a condition, a lookup's column).
    QVector<bool> keyFields() const;
    // By catalogue position: whether every use of the field turns its
    // characters below code 20 into digits, so that bytes such as NUL are
    // digits there and not damage.
    QVector<bool> digitFields() const;
    // The client field that entry e copies whole (one item, no conditions,
    // no cut, turn or replacement, read in every pass); -1 for any other entry.
    int plainField(int e) const;

    // Evaluates entry e for the record (values in catalogue order) and pass.
    OutValue evaluate(int e, const QVariant *record, int pass, int passes, ValueProblems &problems) const;
    // Plain entry e from field `column` of the cursor's row, the same value
    // evaluate() gives, without going through QVariant; false when the
    // field must go through evaluate().
    bool evaluatePlain(int e, const ClientCursor &cursor, int column, PlainValue &out, std::string &utf8) const;

    DateLayout dates;

private:
    bool planConditions(const QString &field, const QVector<Condition> &conds, PlanEntry &entry, QString *error,
                        bool *drop);
    bool planItems(const QString &field, const QVector<ValueItem> &items, int typeCode, PlanEntry &entry,
                   QString *error, bool *drop);
    bool conditionsHold(const PlanEntry &entry, const QVariant *record) const;

    QVector<ClientField> m_catalogue;
    QString m_mainTable;
    QVector<PlanEntry> m_entries;
    QStringList m_warnings;
};

} // namespace ad::import
