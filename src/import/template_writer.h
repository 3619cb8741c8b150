#pragma once

#include "platform/db/database.h"

#include <QString>

namespace ad::import {

// Writes the rows of one conversion template into the system database, as
// the template editors would: used for the delivered templates and tests.
class TemplateWriter {
public:
    TemplateWriter(db::Database &system, const QString &name);

    // Removes every row of the template.
    void clear();
    void registerTemplate(int order);  // MBXMK
    void setSource(const QString &type, const QString &path, const QString &extent = QStringLiteral("全转"));

    void addTable(int number, const QString &physical, const QString &chinese, bool convert = true);
    void addField(int table, int number, const QString &physical, const QString &chinese, int typeCode,
                  int length = 0, bool indexed = false, const QString &displayMark = QStringLiteral("基本"));
    void setMainTable(const QString &table, const QString &clientTable, int maxrec = 0);
    // An item reading a client field (or clientTable "自定义" for a constant).
    void addItem(const QString &table, const QString &field, const QString &clientTable,
                 const QString &clientField, const QString &sign = QStringLiteral("+"), int start = 0, int end = 0,
                 int size = 0, bool digitTurn = false, int pass = 0);
    // left and right written "client table->field"; a right without "->" is a constant.
    void addCondition(const QString &table, const QString &field, const QString &connective, const QString &left,
                      const QString &op, const QString &right = {});
    void setDates(const QString &table, const QString &format, const QString &separator = {});
    void addChain(const QString &table, const QString &clientTable);

private:
    db::Database &m_db;
    QString m_name;
};

// Type words of the seven field types.
QString typeWord(int typeCode);
QString typeName(int typeCode);

} // namespace ad::import
