#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::import {

struct ClientField;

// Code, word, type name and stored length of a field type.
struct FieldType {
    int code = 0;      // XZLX; 0 for an unknown word
    QString word;      // XZLZ
    QString name;      // XZLE
    int length = 0;    // XZCD
};
// The type a structure editor stores for a type word and the length typed.
FieldType fieldTypeFor(const QString &word, int length);
// The seven type words in the order of the structure editor's list.
const QStringList &fieldTypeWords();

// One field row of a target table as the structure editor edits it.
struct StructureField {
    qint64 rowid = 0;
    int number = 0;     // XZBH
    QString physical;   // XZMC
    QString name;       // XZZC
    QString typeWord;   // XZLZ
    int typeCode = 0;   // XZLX
    QString typeName;   // XZLE
    int length = 0;     // XZCD
    QString indexed;    // XZSY "是"/"否"
    QString basic;      // XZYN
    QString shown;      // XZBS "基本"/"否"/"是"
};

// Target tables and fields of a template (SJMB), as the structure editors
// change them. Each method returns an empty text on success or the message
// to show; nothing is written on a refusal.
class StructureStore {
public:
    StructureStore(db::Database &system, QString mbmc);

    QStringList tables();  // XKZC in XKBH order
    QVector<StructureField> fields(const QString &table);
    // Stores the editable columns of a field row (name, type, length, flags).
    void updateField(const StructureField &field);
    // The type change of the type list: code, type name and the length rule.
    static void applyType(StructureField &field, const QString &word);

    QString addField(const QString &table, const QString &name, const QString &typeWord, int length);
    // Deletes a field with its items and conditions; reserved fields refused.
    QString deleteField(const QString &table, const QString &name);
    // Swaps a field's position with its neighbour below (down) or above.
    void moveField(const QString &table, const QString &name, bool down);
    QString addTable(const QString &table, const QString &firstField, const QString &typeWord, int length);
    // Deletes a table with its mapping, date layout, chained tables and rules;
    // the first five tables are reserved.
    QString deleteTable(const QString &table);
    // A target table copying a client table: one field per client field,
    // each mapped onto it, and the client table as main table.
    QString fromClientTable(const QString &table, const QString &clientTable, const QVector<ClientField> &fields);

private:
    int nextTableNumber();
    db::Database &m_db;
    QString m_mbmc;
};

// The field type a client field becomes in a copied table.
FieldType clientFieldType(const ClientField &field);

} // namespace ad::import
