#pragma once

#include "import/conversion_engine.h"
#include "import/conversion_run.h"
#include "platform/db/database.h"

#include <QString>
#include <QVector>
#include <functional>

namespace ad::app {
struct SqlBatchReport;
}
namespace ad::ledger {
struct LedgerRunReport;
}

namespace ad::import {

enum class StageOutcome { Succeeded, Failed, Skipped, NotRun };
QString outcomeText(StageOutcome outcome);  // 成功 / 失败 / 跳过 / 未执行

struct StageResult {
    StageOutcome outcome = StageOutcome::Succeeded;
    QString message;
    qint64 milliseconds = 0;
    // What the stage passed over or flagged on its way (a skipped month):
    // the summary repeats them, a run that succeeded too.
    QStringList notes;
    // The conversion put its tables in place (also when the flow then
    // stopped before the ledger).
    bool converted = false;
    static StageResult ok(const QString &m = {}) { return {StageOutcome::Succeeded, m, 0, {}}; }
    static StageResult failed(const QString &m) { return {StageOutcome::Failed, m, 0, {}}; }
    static StageResult skipped(const QString &m) { return {StageOutcome::Skipped, m, 0, {}}; }
};

struct StageReport {
    QString name;
    StageResult result;
};

struct FlowReport {
    QVector<StageReport> stages;
    // The conversion committed and the ledger was not built from it: the
    // summary says so and the run did not succeed.
    bool convertedNotBooked = false;
    // The rebuilt trial balance's "借贷不平：差额 …" when its debits and
    // credits disagree; the run still counts as done, with a warning.
    QString balanceNote;
    // The voucher lines no month of the rebuilt ledger took (a date outside
    // the period or none, no account code), named; the run still counts
    // as done, with a warning.
    QString leftOutNote;
    bool succeeded() const;        // every stage succeeded or was skipped on purpose
    QStringList failedStages() const;
    // "会计流处理完成" when every stage succeeded (followed by the balance
    // note when there is one), else a summary that names the stages that
    // failed and those that did not run; then the stages' notes.
    QString summary() const;
};

// A chain of stages with real outcomes. A stage marked as ending the run
// stops it when it fails; the stages after it are listed as not run.
class FlowRunner {
public:
    using StageFn = std::function<StageResult()>;
    void addStage(const QString &name, StageFn run, bool endsRunOnFailure = false);
    QStringList stageNames() const;

    // Called before and after each stage (the window shows the outcome).
    std::function<void(int index)> stageStarted;
    std::function<void(int index, const StageResult &result)> stageFinished;
    // Looks at what the run left before the report is returned.
    std::function<void(FlowReport &report)> finished;

    FlowReport run();

private:
    struct Stage {
        QString name;
        StageFn run;
        bool endsRun;
    };
    QVector<Stage> m_stages;
};

// What the one-click flow of a project needs, and how it meets the user.
struct AccountingFlowInputs {
    QString installPath;   // with trailing '/'
    QString projectKey;    // client + year key: DATA/<key>.db
    QString templateName;  // the project's template (lkjlcl_mbmc)

    // Hooks; the defaults run headless (messages go nowhere, statements of a
    // template that were never allowed are refused).
    std::function<void(const QString &)> message;
    // Asked before a template's statements first run on this installation.
    std::function<bool(const QString &mbmc, const QStringList &statements)> approveSql;
    // Runs a stage of SQL steps (the window shows the gauge); unset: headless.
    std::function<StageResult(int stage)> runSqlStage;
    // Run the ledger (and account) processing in a window; unset: headless.
    std::function<StageResult()> runLedger;
    std::function<StageResult()> runAccounts;
    // Asked when the conversion met values it could not read (the notes say
    // which); unset: the flow stops before the ledger.
    std::function<bool(const QStringList &notes)> acceptUnreadable;
    // Answer to the ledger's period warning when headless (1 调整, 2 忽略, 3 退出).
    int periodAnswer = 3;
    // What "调整" writes headless: the template's own periods (yyyymm) and
    // closing day; the step then repeats once.
    QString periodStart, periodEnd;
    int periodClosingDay = 0;
    std::function<void(int percent)> progress;
    // The template's external programs are shown to a user who works in
    // their windows; unset: headless, a program that needs a choice there
    // fails its step at once.
    bool programWindows = false;
    // Shows the conversion in its form; unset: headless.
    std::function<ConversionReport(db::Database &project, const ConversionTemplate &tpl, ClientSource &source)>
        showConversion;
    // The conversion names the source it reads and asks before it reads
    // another project's (ProjectConversion's hooks of these names).
    std::function<void(const QString &text)> sourceNamed;
    std::function<bool(const QString &question)> confirmSource;
    bool sourceConfirmed = false;
};

// The stages of the one-click flow, in order: 外部程序, 数据转换, 整理SQL（前）,
// 科目处理, 分类帐处理, 整理SQL（后）.
FlowRunner accountingFlow(const AccountingFlowInputs &inputs);

// The data part of a template's flow, as the step hub runs it: the external
// programs (when asked), the conversion, and the before-stage SQL steps
// (when asked). A failing conversion ends the run.
FlowRunner templateDataRun(const AccountingFlowInputs &inputs, bool programs, bool sql);

// Whether any target table of the template is marked for conversion.
bool hasTablesToConvert(db::Database &system, const QString &mbmc);

// Outcome of an SQL stage: failed when a statement failed or was refused.
StageResult sqlOutcome(const app::SqlBatchReport &report);

// The project database DATA/<key>.db with its ledger tables and the system
// database attached as "mhsys"; fails when the project file is missing.
db::DatabasePtr openFlowProject(const QString &installPath, const QString &projectKey);

// The voucher lines of PZK that no month of the ledger takes under the
// template's monthly-sums options (mhsys attached): how many, their sums and
// the first vouchers; empty when every line is taken.
QString voucherLinesLeftOut(db::Database &project, const QString &templateName, const QString &projectKey);

// Outcome of a ledger run: failed too when the monthly sums could not be
// built from the vouchers.
StageResult ledgerOutcome(const ledger::LedgerRunReport &report);

// Outcome of an account or ledger run (any report with prepared, failed,
// error and steps).
template <class Report>
StageResult stepsOutcome(const Report &r)
{
    if (!r.prepared)
        return StageResult::failed(QStringLiteral("没有定义科目长度"));
    if (r.failed)
        return StageResult::failed(r.error);
    return StageResult::ok(QStringLiteral("%1个步骤").arg(r.steps.size()));
}


} // namespace ad::import
