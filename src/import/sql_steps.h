#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::import {

// One clean-up step of a template as the editor lists it.
struct SqlStepEntry {
    int bh = 0;
    QString wfkc;   // caption
    QString wfzdc;  // "后" after account and ledger processing, else before
};

// The stored clean-up statements of a template (SJUPSQL, with the field
// replacements SJUP / SJUPTJ that share the step number), on the system
// database. Multi-statement changes run in one transaction.
class SqlSteps {
public:
    SqlSteps(db::Database &system, QString lsjsql_mbmc);

    QVector<SqlStepEntry> list();
    // Smallest number from 1 up that none of `used` carries (30001 at most).
    static int nextNumber(const QVector<int> &used);
    // Adds step n with caption "第nSQL" (no order, before stage).
    SqlStepEntry add(int bh);
    void remove(int bh);
    // Gives the steps their order (XH = position) and removes the template's
    // rows that are not in the list.
    void renumber(const QVector<int> &orderedBhs);
    // Flips the stage of the steps with this caption; returns the new stage.
    QString toggleStage(const QString &wfkc);

    struct Text {
        QString sqlsen, tryres;
        bool exists = false;
    };
    Text load(int bh);
    void save(int bh, const QString &sqlsen);
    // Editor lines as one stored line: each trimmed and wrapped in one blank.
    static QString joinLines(const QStringList &lines);

private:
    db::Database &m_db;
    QString m_mbmc;
};

} // namespace ad::import
