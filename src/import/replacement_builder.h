#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace ad::import {

// One entry of a field replacement: the target comes first, its sources
// after it. Names are display names (table XKZC, field XZZC).
struct ReplacementEntry {
    bool target = false;
    QString sign;  // sources: "-" subtracts, anything else adds
    QString table, field;
};

// One condition of a replacement (SJUPTJ), operands written "table->field"
// (display names, optionally with the physical name in brackets) or a value.
struct ReplacementCondition {
    int number = 0;  // TJBH
    QString andOr = QStringLiteral("AND");
    QString left, word, right;
};

class BuilderError : public std::runtime_error {
public:
    explicit BuilderError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The condition words offered by the pick list.
QStringList conditionWords();

// The composition of one SQL step of a template (SJUP, SJUPTJ) and the
// UPDATE statement it gives.
class ReplacementBuilder {
public:
    ReplacementBuilder(db::Database &system, QString mbmc, int bh);

    QVector<ReplacementEntry> load();
    // Replaces the step's SJUP rows by the entries and fills in the physical names.
    void store(const QVector<ReplacementEntry> &entries);

    QVector<ReplacementCondition> conditions();
    // Appends a condition of the step's target; returns its number.
    int addCondition(const ReplacementCondition &c);
    void updateCondition(const ReplacementCondition &c);
    void removeCondition(int number);
    // Drops the conditions of the step (a target removed without sources).
    void clearConditions();

    // The statement of the stored composition; throws BuilderError with the
    // message for the user when it cannot be made.
    QString generate();

    // "table->field" pick-list entries of every field of the given tables.
    QStringList fieldChoices(const QStringList &tables);

private:
    struct Field {
        QString table, field;  // physical
        int type = 1;
        bool found = false;
    };
    Field resolve(const QString &operand);
    QString targetTable();
    QString targetField();

    db::Database &m_db;
    QString m_mbmc;
    int m_bh;
};

} // namespace ad::import
