#pragma once
// The formula dialogs' work tables zgzdgqsset1 (fetch fields or column
// layout), zgzdgqsset2 (condition rows) and zgzdgqsset3 (sort or remark
// fields): every change the dialogs make, apart from any screen, so that
// the rules (numbering, column layout, refused values) are testable alone.

#include "fetch/formula_text.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace ad::fetch {

// A value the formula text could not carry; the message is for the auditor.
class WorkTableRefusal : public std::runtime_error {
public:
    explicit WorkTableRefusal(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

inline const QString kCommaInValue = QStringLiteral("值中不能含有逗号");

class FormulaWorkTables {
public:
    explicit FormulaWorkTables(db::Database &db) : m_db(db) {}

    db::Database &database() { return m_db; }

    // Empties zgzdgqsset2, zgzdgqsset1 and zgzdgqsset3, in that order.
    void clear();

    // ---- fetch fields (single-cell and statement dialogs)
    // A dropped field: sign "+", the field, bh = highest + 1.
    void addTake(const QString &zdnamec);
    void insertTake(const QString &adddel, const QString &kname, const QString &knamee, const QString &zdnamec,
                    int bh);

    // ---- conditions
    // A dropped field: "and", the field, bh = highest + 1 (so a deleted row
    // never makes two rows share a number).
    void addCondition(const QString &zdnamec);
    void insertCondition(const ConditionLine &c, int bh);
    // The value of one row; refused when the text could not carry it.
    void setConditionValue(qint64 rowid, const QString &value);

    // ---- sort or remark fields
    void addThird(const QString &zdnamec);
    void insertThird(const QString &zdnamec, int bh);

    // ---- column layout (column and group dialogs)
    // A new output column n = highest bh1 + 1 with its header row and the
    // field as its first row; returns n.
    int startColumn(const QString &zdnamec, const QString &groupMark);
    // The field as the next row of the column that Edit1 names (1 when it
    // is not a whole number); false when Edit1 is empty.
    bool addToColumn(const QString &edit1, const QString &zdnamec);
    void insertHeader(int column, bool grouped);
    void insertColumnField(int column, const QString &adddel, const QString &zdnamec, int bh);
    int columnCount();  // highest bh1, 0 when none

    // ---- any table
    // Writes one column of one row; condition values go through
    // setConditionValue's check.
    void update(const QString &table, qint64 rowid, const QString &column, const QString &value);
    void deleteRow(const QString &table, qint64 rowid);
    void clearTable(const QString &table);
    int rowCount(const QString &table);

    static QString headerText(int column);  // "第n列"

private:
    int highest(const QString &table, const QString &column, const QString &where = {},
                const QVariantList &params = {});

    db::Database &m_db;
};

} // namespace ad::fetch
