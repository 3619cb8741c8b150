#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

namespace ad::query {

// A change the user asked for that cannot be made (bad value, unknown
// field): the message is for the user.
class FieldSettingsError : public std::runtime_error {
public:
    explicit FieldSettingsError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The display settings of one target's fields (zfind2v2 rows of one
// knamec and klx), in field order. Every change goes to the database at
// once; the rows held here mirror it.
class FieldDisplaySettings {
public:
    // Columns of a row, in this order; the first five are the grid's.
    static const QStringList &columns();
    static int columnIndex(const QString &name);  // -1 when unknown
    static bool isYesNoColumn(const QString &name);
    static bool isEditable(const QString &name);

    enum class Direction { Up, Down };

    FieldDisplaySettings(db::DatabasePtr db, QString zfind6_knamec, int zfind6_klx);

    const QString &knamec() const { return m_knamec; }
    int klx() const { return m_klx; }

    // (Re)reads the rows of the target and the first and last order numbers.
    void load();
    int rowCount() const { return m_rows.size(); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const { return value(row, columnIndex(column)); }
    QString fieldName(int row) const { return value(row, "zdnamec").toString(); }
    int firstNumber() const { return m_first; }
    int lastNumber() const { return m_last; }

    // Row of a field by display name: the exact name, else the first name
    // beginning with it; 0 when none (or -1 without rows).
    int rowOf(const QString &zdnamec) const;

    // Writes one value of a row (checked: 是/否 columns take only those two
    // words, the width a whole number from 0 to 999). Throws
    // FieldSettingsError for a bad value or a read-only column.
    void setValue(int row, const QString &column, const QVariant &value);

    // Moves a field one place by exchanging its order number with its
    // neighbour's, in one transaction, and reloads. Returns the row the
    // field is on afterwards (the same row when there is no neighbour).
    int move(int row, Direction direction);

    // What closing does: when no field of the target is shown, the first
    // fields are shown again. Returns true when it showed fields.
    bool applyCloseRule();

private:
    db::DatabasePtr m_db;
    QString m_knamec;
    int m_klx;
    QVector<QVariantList> m_rows;  // columns() then the rowid
    int m_first = 0;
    int m_last = 0;
};

} // namespace ad::query
