#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::books {

// One row of the group list zsjpzkmerr: a group's header (member 0) or one
// of its members.
struct EntryGroupRow {
    int group = 0;
    int member = 0;        // 0 on the header row
    QString code;          // header: "第n组"; member: account code
    QString name;          // member: account name
    bool debit = true;     // member side: "是" debit, "否" credit
    bool isHeader() const { return member == 0; }
};

// The abnormal-entry check "分录检查": the numbered groups of accounts that
// the auditor declares must not meet in one voucher (kept in the system
// database, shared by every project), and the check that lists the vouchers
// of the project catching a group: marker rows (pzk = 1) per group, then the
// voucher's lines (pzk = 2), in pzk2.
class EntryCheck {
public:
    // `system` names the schema of the system database on the project
    // connection (attached as "mhsys" by the data module).
    explicit EntryCheck(db::Database &project, QString system = QStringLiteral("mhsys"));

    // ---- groups
    QVector<EntryGroupRow> groups();
    // Appends a group with the next number; returns it.
    int addGroup();
    // Removes the group's header and members; false when there is no such group.
    bool deleteGroup(int group);
    // Appends a member on the debit side; returns its number, 0 when the
    // group does not exist.
    int addMember(int group, const QString &code, const QString &name);
    // Deletes one member; on a header (member 0) the whole group.
    bool deleteRow(int group, int member);
    // Sets a member's side; a header row is left alone (false).
    bool setSide(int group, int member, bool debit);
    // A tree node text "code-name" split at the first "-"; without "-" the
    // whole text is the name.
    static std::pair<QString, QString> splitNode(const QString &text);

    // ---- the check
    struct Outcome {
        bool keyed = false;        // some key field of pzk holds data
        qint64 vouchers = 0;       // distinct vouchers reported
        qint64 markers = 0;        // marker rows
        qint64 lines = 0;          // voucher lines listed
    };
    // Rebuilds pzk1 and pzk2 in one transaction; `useConditions` narrows
    // the vouchers by the saved conditions of 凭证库. `progress` gets 0…100.
    // A failure throws db::DbError and leaves the previous result.
    Outcome run(bool useConditions, const std::function<void(int)> &progress = {});

    // The result as the window shows it: lx1, pzrq, pzbh, pzlx, kmbh, kmmc,
    // jfje, dfje, zy, pzk.
    static QString resultSql();
    static const QStringList &resultTitles();
    static const QVector<int> &resultWidths();

    // The tables of the feature, created when an older file lacks them.
    void ensureTables();

private:
    QString conditionBlock();
    QString table() const;

    db::Database &m_db;
    QString m_system;
};

} // namespace ad::books
