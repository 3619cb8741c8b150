#pragma once

#include "platform/db/database.h"
#include "platform/ui/job_window.h"

#include <QString>
#include <QVector>
#include <functional>

namespace ad::app {

// Stages of a template's clean-up statements (SJUPSQL.WFZDC).
enum class SqlStage { Before = 1, After = 2 };

// One stored statement of a template.
struct SqlStep {
    int xh = 0;
    int bh = 0;
    QString wfzdc;
    QString sqlsen;
};

struct SqlStepOutcome {
    SqlStep step;
    bool ok = false;
    QString error;  // Chinese message of a failure or refusal
};

struct SqlBatchReport {
    QVector<SqlStepOutcome> steps;
    bool refused = false;   // the user did not allow the template's statements
    QString refusal;        // why nothing ran
    QVector<SqlStepOutcome> failures() const;
};

// Why a stored statement may not run here, or empty when it may: it must
// not reach the system database nor attach files outside the installation.
QString sqlStepRefusal(const QString &jetSql, const QString &installPath, const QString &projectPath);

// Runs the stored clean-up statements of a template and stage against the
// project database through the Jet translator, records "正常执行" or
// "非正常执行" in SJUPSQL.TRYRES, and goes on after a failure.
//
// Templates are exchanged between installations, so a template's statements
// run only after the user has seen and allowed them once on this
// installation (the allowance is kept per template and content; a changed
// statement asks again).
class SqlBatchRunner {
public:
    // Asked with the template and its statements; true allows them.
    using Approver = std::function<bool(const QString &mbmc, const QVector<SqlStep> &steps)>;

    // system: the system database (SJUPSQL); projectPath: the project's
    // database file, opened on a connection of the runner's own (without
    // the system database attached); installPath: installation folder.
    SqlBatchRunner(db::Database &system, QString projectPath, QString installPath);

    // The default asks with a confirmation box listing the statements.
    void setApprover(Approver approver) { m_approver = std::move(approver); }
    void setProgress(std::function<void(int percent, int index, bool ok)> progress) { m_progress = std::move(progress); }

    // Every statement of the template (both stages) in XH order.
    QVector<SqlStep> allSteps(const QString &mbmc);
    // The statements of one stage in XH order (no mark or any text other
    // than "后" runs before).
    QVector<SqlStep> steps(const QString &mbmc, SqlStage stage);

    bool isApproved(const QString &mbmc);
    void approve(const QString &mbmc);

    // batSQL: runs the stage. Database errors of the system database reach
    // the caller; statement failures are recorded per row.
    SqlBatchReport batSQL(const QString &sqlgauge_mbmc, SqlStage sqlgauge_lx);

    // Runs one statement (单步执行) and records its outcome.
    SqlStepOutcome runOne(const QString &mbmc, int bh);

private:
    // Steps of SJUPSQL WHERE MBMC=?1 followed by `rest` (more conditions, order).
    QVector<SqlStep> selectSteps(const QString &rest, const QVariantList &params);
    // Approved already, or approved now by the approver.
    bool allowed(const QString &mbmc);
    SqlStepOutcome execute(const SqlStep &step);
    void record(const QString &mbmc, int bh, bool ok);
    QString fingerprint(const QString &mbmc);
    db::Database &project();

    db::Database &m_system;
    db::DatabasePtr m_project;
    QString m_projectPath;
    QString m_installPath;
    Approver m_approver;
    std::function<void(int, int, bool)> m_progress;
};

// The gauge window "SQL处理进度" that runs one stage of a template's
// statements a moment after it shows, then closes itself.
class TSQLgaugef : public ui::JobWindow {
    Q_OBJECT
public:
    TSQLgaugef(db::Database &system, QString projectPath, QString installPath, QString sqlgauge_mbmc,
               SqlStage sqlgauge_lx, QWidget *parent = nullptr);

    SqlBatchRunner &runner() { return m_runner; }
    const SqlBatchReport &report() const { return m_report; }
    bool failedToRun() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    void batSQL();

private:
    SqlBatchRunner m_runner;
    QString m_mbmc;
    SqlStage m_stage;
    SqlBatchReport m_report;
    QString m_error;
};

} // namespace ad::app
