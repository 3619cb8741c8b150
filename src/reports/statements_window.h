#pragma once

// 报表全算: recomputes the statement of every ledger month in one go, with a
// gauge, and closes itself when done.

#include "reports/statements.h"
#include "platform/ui/job_window.h"

namespace ad::reports {

class Tzbbf12 : public ui::JobWindow {
    Q_OBJECT
public:
    // yfini refills the month list when the form shows (the workspace's
    // month list); the run's base context holds the project values.
    Tzbbf12(db::Database &project, office::Appbook &excel, fetch::FetchContext base, QString sourcepath,
            std::function<QStringList()> yfini = {}, QWidget *parent = nullptr);

    // The gauge values the run went through, for the auditor's record.
    const QVector<int> &gaugeSteps() const { return m_steps; }
    // The failure reported, empty after a good run.
    QString failure() const { return m_failure; }

private:
    void zShow1();

    db::Database &m_project;
    office::Appbook &m_excel;
    fetch::FetchContext m_base;
    QString m_sourcepath;
    QVector<int> m_steps;
    QString m_failure;
};

} // namespace ad::reports
