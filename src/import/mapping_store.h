#pragma once

#include "import/item_text.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::import {

// One value item of the editor's tree: its text and the client field's size.
struct MappingItem {
    ItemText text;
    int size = 0;
};

// One target field with its items, in tree order.
struct MappingField {
    int number = 0;  // XZBH
    QString name;    // XZZC
    QVector<MappingItem> items;
};

// One condition row as the conditions grid shows it.
struct ConditionRow {
    qint64 rowid = 0;
    QString andor, tj1, tj, tj2;
    int tjid = 0;
};

// One value-processing rule of an item (SJZDCL).
struct SubstitutionRule {
    qint64 rowid = 0;
    QString kkmc, kzmc, cllx, clnr;
};

// The mapping rows of one template (SJZK, SJDY, SJTJ, SJCS, SJZDCL, SJCL),
// read and written as the field-mapping editor does, on the system database.
class MappingStore {
public:
    MappingStore(db::Database &system, QString mbmc);

    const QString &templateName() const { return m_mbmc; }
    db::Database &database() { return m_db; }

    // XKZC of the target tables in XKBH order.
    QStringList targetTables();

    // The tree of a target table: fields in XZBH order, items in ID2 order.
    QVector<MappingField> treeshow(const QString &table);
    // Saves a tree: rewrites the table's SJDY rows, the derived columns of its
    // SJTJ rows, and MAXREC = 0 when no item is split. One transaction.
    void ZINSERTTBLTREE(const QString &table, const QVector<MappingField> &tree);

    // The main client table (SJZK, ID1 = 0); empty without one.
    QString mainTable(const QString &table);
    void writeZK(const QString &table, const QString &clientTable);
    // Renames a client table in the table's items and conditions.
    void replacedy(const QString &table, const QString &oldName, const QString &newName);
    // Deletes the table's items and conditions.
    void cleardy(const QString &table);
    int getmaxrec(const QString &table);
    void upmaxrec(const QString &table, int maxrec);

    QVector<ConditionRow> conditions(const QString &table, const QString &field);
    // A new condition "AND" numbered after the table's highest TJID; returns its TJID.
    int addCondition(const QString &table, const QString &field);
    void updateCondition(const ConditionRow &row);
    void deleteCondition(qint64 rowid);
    // Inserts copies of rows under a field, numbered on from the table's highest TJID.
    void pasteConditions(const QString &table, const QString &field, const QVector<ConditionRow> &rows);
    void deleteFieldConditions(const QString &table, const QString &field);

    // RQ and RQF of the table's SJCS row; exists false without one.
    struct DateRow {
        bool exists = false;
        QString layout, separator;
    };
    DateRow dates(const QString &table);
    void setDates(const QString &table, const QString &layout, const QString &separator);

    QVector<SubstitutionRule> rules(const QString &table, const QString &field, const QString &kkmc,
                                    const QString &kzmc);
    // Adds a "替换" rule "from=to"; false when the same rule exists already.
    bool addReplacement(const QString &table, const QString &field, const QString &kkmc, const QString &kzmc,
                        const QString &from, const QString &to);
    void deleteRule(qint64 rowid);

    // Chained client tables of a target table, in the order stored.
    QStringList chained(const QString &table);
    void saveChained(const QString &table, const QStringList &clientTables);
    void clearChained();

private:
    db::Database &m_db;
    QString m_mbmc;
};

// The date layouts offered by the editor, in list order.
const QStringList &dateLayouts();

} // namespace ad::import
