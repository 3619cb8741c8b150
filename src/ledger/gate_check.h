#pragma once
// Test support: what reached the database, checked against the gate. A
// recording of the table uses of a run (db::observeTableUses) is read back
// and every read of a derived table is held to the gate's pass of its
// connection.

#include "platform/db/table_use.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::ledger {

struct RecordedUse {
    quintptr connection = 0;
    db::TableUse use;
    QString sql;
};

// One line of a recording file, and the file read back.
QByteArray recordedUseLine(const RecordedUse &r);
QVector<RecordedUse> readRecording(const QString &path);

// The reads among `uses` (in the order they were compiled, on a project whose
// ledger is older than its vouchers) that named a derived table while their
// connection held no pass of the gate: a Ledger table read at all (but the
// month list, which the menus read whatever the ledger's age); a Scratch
// table read before the connection emptied or filled it itself; a Rows table
// read without leaving the run's rows out. Each as "table: statement", once
// for each time it was compiled.
QStringList readsPastTheGate(const QVector<RecordedUse> &uses);

} // namespace ad::ledger
