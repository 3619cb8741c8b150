#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <memory>

namespace ad::ledger {

// A project database with the ledger tables and a system database attached
// as "mhsys", in a temporary folder. Used by tests and benchmarks that write
// books straight into a project.
class LedgerFixture {
public:
    explicit LedgerFixture(const QString &templateName = QStringLiteral("测试模板"),
                           const QString &projectKey = QStringLiteral("测试公司202401202412"));

    db::Database &db() { return *m_project; }
    db::DatabasePtr project() { return m_project; }
    QString templateName() const { return m_template; }
    QString projectKey() const { return m_key; }
    QString folder() const { return m_dir.path(); }

    void setLengths(const QString &text);
    // Ticks the given steps (captions) of the template in FLZMB1.
    void tickSteps(const QStringList &captions, const QString &bhsm = "1", const QString &hy = "0");
    void addAccount(const QString &code, const QString &name, const QString &direction = QStringLiteral("借"));
    void addOpening(const QString &code, double debit, double credit);
    void addLine(const QString &date, const QString &number, const QString &code, double debit, double credit,
                 const QString &type = QStringLiteral("记"), const QString &summary = {});
    // Query dictionary tables as the query subsystem lays them out, with a
    // few kind-1 field rows in zfind6.
    void addQueryDictionary();

private:
    QTemporaryDir m_dir;
    db::DatabasePtr m_project;
    QString m_template;
    QString m_key;
};

} // namespace ad::ledger
