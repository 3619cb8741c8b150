#pragma once

#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace ad::ledger {

// A rewrite that was refused before anything changed; the message is for the user.
class RewriteRefused : public std::runtime_error {
public:
    explicit RewriteRefused(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A converted table's field named by its display names ("凭证库.科目编号")
// and resolved through the project's query dictionary (zfind1v2/zfind2v2,
// converted tables only). `type` is -1 when nothing or only the table was
// found; 1 is a text field.
struct RewriteTarget {
    QString table;
    QString field;
    int type = -1;
};
RewriteTarget zcallklxknamekzd(db::Database &project, const QString &displayName);

// Code rewriting of the account-processing run. All statements run on the
// project database, which has the system database attached as `systemSchema`.
// The caller holds the transaction.
class CodeRewriter {
public:
    CodeRewriter(db::Database &project, QString templateName, AccountLevels levels,
                 QString systemSchema = QStringLiteral("mhsys"));

    // The new code of a code written with a separator: the segments of the
    // template's levels, each padded with leading zeros to its level's width;
    // segments beyond the last level are dropped, longer ones kept whole.
    static QString joinedCode(const QString &code, const QString &separator, const AccountLevels &levels);
    // A uniform-length code cut to the shortest level whose tail up to the
    // last level's length is all filler.
    static QString cutCode(const QString &code, const QString &filler, const AccountLevels &levels);

    // 科目去分隔符: KMK, PZK, KMYE and the code fields the template lists.
    // Returns a note for the user when the step had nothing to do.
    QString mhwork2();
    // 统长科目变级次科目: every field of uniform codes the template lists.
    QString mhwork3();
    // 科目内容含多级: names carry their ancestors' names, copied to listed tables.
    QString mhwork8();

    // Fields the last step rewrote ("PZK.KMBH"), for reports.
    const QStringList &touched() const { return m_touched; }

private:
    QString stepParameter(const QString &step);
    QVector<QPair<RewriteTarget, RewriteTarget>> nameTargets();  // lxbh 3: (name field, code field)
    bool usable(const RewriteTarget &t);
    void applyMapping(const QString &table, const QString &field);

    db::Database &m_db;
    QString m_template;
    AccountLevels m_levels;
    QString m_sys;
    QStringList m_touched;
};

} // namespace ad::ledger
