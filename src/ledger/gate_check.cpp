/*
 * Turns table uses into tab-separated lines, parses such lines back, and replays the uses in order
 * to list reads of derived tables made while their connection held no pass. The replay keeps its
 * state per connection: whether a pass is held, and which scratch tables the connection has
 * written itself. The order of the input therefore matters, as a pass or a scratch write counts
 * for the reads after it, not for those before.
 */
#include "ledger/gate_check.h"

#include "ledger/derived_tables.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace ad::ledger {

QByteArray recordedUseLine(const RecordedUse &r)
{
    // Collapsing whitespace puts a statement written over several lines on one line without tabs,
    // which the reader needs to split lines and cells.
    QString sql = r.sql.simplified();
    sql.replace('\t', ' ');
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
        .arg(QString::number(r.connection, 16),
             r.use.definition ? QStringLiteral("d") : r.use.write ? QStringLiteral("w") : QStringLiteral("r"), r.use.schema,
             r.use.table, sql)
        .toUtf8();
}

QVector<RecordedUse> readRecording(const QString &path)
{
    QVector<RecordedUse> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        // The cut takes off the newline, so it relies on lines ending in one, as recordedUseLine
        // writes them.
        const QStringList cells = QString::fromUtf8(f.readLine()).chopped(1).split('\t');
        if (cells.size() < 5)
            continue;
        RecordedUse r;
        r.connection = cells[0].toULongLong(nullptr, 16);
        // "d" sets both write and definition, "w" sets write alone, "r" neither.
        r.use = {cells[2], cells[3], cells[1] != QLatin1String("r"), cells[1] == QLatin1String("d")};
        r.sql = cells.mid(4).join(' ');
        out << r;
    }
    return out;
}

QStringList readsPastTheGate(const QVector<RecordedUse> &uses)
{
    // The gate's pass is a row of the connection's temp.stale_ledger_read.
    static const QRegularExpression passGiven(QStringLiteral("^\\s*INSERT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression passTaken(QStringLiteral("^\\s*(DELETE|DROP)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression leftOut(QStringLiteral("(<>|!=|\\bIS\\s+NOT)\\s*'项目余额数'"),
                                            QRegularExpression::CaseInsensitiveOption);
    // An UPDATE or DELETE reads the table it changes only to choose rows.
    static const QRegularExpression changes(QStringLiteral("^\\s*(UPDATE|DELETE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QSet<QString> changed;  // connection, statement and table of each change
    auto key = [](const RecordedUse &r) {
        return QString::number(r.connection) + '\x1f' + r.sql + '\x1f' + r.use.table.toLower();
    };
    // Collected ahead of the replay, so that a read listed before the write of its own statement
    // is still recognised.
    for (const RecordedUse &r : uses)
        if (r.use.write && changes.match(r.sql).hasMatch())
            changed.insert(key(r));
    QSet<quintptr> passed;
    QHash<quintptr, QSet<QString>> ownScratch;
    QStringList faults;
    for (const RecordedUse &r : uses) {
        const QString table = r.use.table.toLower();
        if (r.use.schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0) {
            if (r.use.write && table == QLatin1String("stale_ledger_read")) {
                // A CREATE of the pass table matches neither pattern and leaves the pass as it
                // was.
                if (passGiven.match(r.sql).hasMatch())
                    passed.insert(r.connection);
                else if (passTaken.match(r.sql).hasMatch())
                    passed.remove(r.connection);
            }
            continue;
        }
        if (r.use.schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0)
            continue;
        const DerivedTable *t = derivedTable(table);
        // The month list is read whatever the ledger's age (app::ledgerMonthsSql).
        if (!t || table == QLatin1String("flzyf"))
            continue;
        if (r.use.write) {
            // Creating a scratch table does not count as filling it; a later read still needs a
            // row write or a pass.
            if (t->kind == DerivedTable::Kind::Scratch && !r.use.definition)
                ownScratch[r.connection].insert(table);
            continue;
        }
        if (passed.contains(r.connection) || changed.contains(key(r)))
            continue;
        bool fault = false;
        switch (t->kind) {
        case DerivedTable::Kind::Ledger: fault = true; break;
        case DerivedTable::Kind::Scratch: fault = !ownScratch.value(r.connection).contains(table); break;
        // The pattern is searched for anywhere in the statement: ZY <> '项目余额数' satisfies it, ZY =
        // '项目余额数' does not.
        case DerivedTable::Kind::Rows: fault = !leftOut.match(r.sql).hasMatch(); break;
        case DerivedTable::Kind::Entries: break;
        }
        if (fault)
            faults << r.use.table + QStringLiteral(": ") + r.sql.left(200);
    }
    return faults;
}

} // namespace ad::ledger
