/*
 * Builds and runs the chain of stages that turns a client's data into ledgers, and words the
 * result for the user. accountingFlow and templateDataRun wrap static stage functions in lambdas
 * and queue them on a FlowRunner, whose run() calls them in that order and turns thrown errors
 * into failed results. The stages pass no data to one another directly: they share the system
 * database and the project database, which each opens for itself by path. After the last stage the
 * finished hook reads those databases again to fill in the report's warnings, which
 * FlowReport::summary then puts into text.
 */
#include "flow/flow_runner.h"

#include "app/books_generation.h"
#include "app/sql_batch_runner.h"
#include "books/trial_balance.h"
#include "import/conversion_run.h"
#include "import/external_program_runner.h"
#include "import/template_library.h"
#include "ledger/account_processing.h"
#include "ledger/ledger_executor.h"
#include "ledger/ledger_schema.h"
#include "ledger/period_answer.h"
#include "platform/db/schema.h"


#include <QElapsedTimer>
#include <QFileInfo>

namespace ad::import {

QString outcomeText(StageOutcome outcome)
{
    // The switch has no default label, so a compiler that checks enum switches can point out an
    // outcome added later. The empty text after it serves only values outside the enum.
    switch (outcome) {
    case StageOutcome::Succeeded:
        return QStringLiteral("成功");
    case StageOutcome::Failed:
        return QStringLiteral("失败");
    case StageOutcome::Skipped:
        return QStringLiteral("跳过");
    case StageOutcome::NotRun:
        return QStringLiteral("未执行");
    }
    return {};
}

bool FlowReport::succeeded() const
{
    // This flag is set by the finished hook after the last stage, so inside that hook, before the
    // assignment, the answer still rests on the stages alone.
    if (convertedNotBooked)
        return false;
    // Skipped passes, since a template without programs or statements is complete without them. A
    // report with no stages counts as succeeded too.
    for (const auto &s : stages)
        if (s.result.outcome == StageOutcome::Failed || s.result.outcome == StageOutcome::NotRun)
            return false;
    return true;
}

QStringList FlowReport::failedStages() const
{
    QStringList out;
    for (const auto &s : stages)
        if (s.result.outcome == StageOutcome::Failed)
            out << s.name;
    return out;
}

// A finished run gives the headline, then warnings, then notes. An unfinished one lists failures
// first, then the stages not run. With stage 2 of three failing and ending the run, the lines read
// "失败：环节2，说明2" and "未执行：环节3".
QString FlowReport::summary() const
{
    QStringList notes;
    // Name and note go into one arg call, which replaces both places at once, so a percent sign
    // and digit inside a stage name is not taken for a placeholder. The notes are gathered before
    // the branch because both forms of the summary end with them.
    for (const auto &s : stages)
        for (const QString &n : s.result.notes)
            notes << QStringLiteral("提示：%1：%2").arg(s.name, n);
    QStringList warnings;
    for (const QString &w : {balanceNote, leftOutNote})
        if (!w.isEmpty())
            warnings << w;
    if (succeeded())
        return (QStringList{QStringLiteral("会计流处理完成")} + warnings + notes).join('\n');
    QStringList lines{QStringLiteral("会计流处理未全部完成")};
    for (const auto &s : stages)
        if (s.result.outcome == StageOutcome::Failed)
            lines << QStringLiteral("失败：%1%2").arg(s.name, s.result.message.isEmpty() ? QString() : "，" + s.result.message);
    QStringList notRun;
    for (const auto &s : stages)
        if (s.result.outcome == StageOutcome::NotRun)
            notRun << s.name;
    if (!notRun.isEmpty())
        lines << QStringLiteral("未执行：%1").arg(notRun.join(QStringLiteral("、")));
    if (convertedNotBooked)
        lines << app::convertedNotBookedMessage();
    if (!leftOutNote.isEmpty())
        lines << leftOutNote;
    return (lines + notes).join('\n');
}

void FlowRunner::addStage(const QString &name, StageFn run, bool endsRunOnFailure)
{
    m_stages.push_back({name, std::move(run), endsRunOnFailure});
}

QStringList FlowRunner::stageNames() const
{
    QStringList out;
    for (const auto &s : m_stages)
        out << s.name;
    return out;
}

// Gives one report entry per stage, in the order added, whether or not the stage ran, so an index
// in stages matches the index passed to the hooks.
FlowReport FlowRunner::run()
{
    FlowReport report;
    bool ended = false;
    for (int i = 0; i < m_stages.size(); ++i) {
        // This refers into m_stages, so a stage or hook must not call addStage on the same runner
        // during the run: the vector could move its elements.
        const Stage &s = m_stages[i];
        // A stage that is not run still reaches stageFinished, but without a stageStarted before
        // it. A listener must not count on the two coming in pairs.
        if (ended) {
            report.stages.push_back({s.name, {StageOutcome::NotRun, {}, 0, {}}});
            if (stageFinished)
                stageFinished(i, report.stages.last().result);
            continue;
        }
        if (stageStarted)
            stageStarted(i);
        QElapsedTimer clock;
        clock.start();
        StageResult r;
        // An exception of these two kinds costs only its own stage; whether the run goes on is
        // decided below, as for a returned failure. DbError has its own handler because its
        // message is already a QString, while what() gives bytes in the local encoding.
        try {
            r = s.run();
        } catch (const db::DbError &e) {
            r = StageResult::failed(e.message());
        } catch (const std::exception &e) {
            r = StageResult::failed(QString::fromLocal8Bit(e.what()));
        }
        // The time is set here for thrown and returned results alike, and replaces whatever the
        // stage put in the field.
        r.milliseconds = clock.elapsed();
        report.stages.push_back({s.name, r});
        if (stageFinished)
            stageFinished(i, r);
        if (r.outcome == StageOutcome::Failed && s.endsRun)
            ended = true;
    }
    // The hook gets the report by reference and may change what succeeded() answers. It is called
    // outside the try above, so an exception from it would leave run() and the report would be
    // lost.
    if (finished)
        finished(report);
    return report;
}

namespace {

struct Paths {
    QString system, project;
};

// The parts are joined without adding a separator, so installPath must end in '/': "/srv/books/"
// and key K give "/srv/books/DATA/K.db".
Paths pathsOf(const AccountingFlowInputs &in)
{
    return {in.installPath + "DATA/mhsys.db", in.installPath + "DATA/" + in.projectKey + ".db"};
}

// Runs the template's programs and succeeds only if each of them did. What they printed is added
// to the message in both cases, so a failure keeps the output that may explain it.
StageResult externalPrograms(const AccountingFlowInputs &in)
{
    auto system = db::Database::open(pathsOf(in).system);
    if (system->scalar("SELECT COUNT(*) FROM sjexe WHERE mbmc=?1", {in.templateName}).toInt() == 0)
        return StageResult::skipped(QStringLiteral("模板没有外部程序"));
    ExternalProgramRunner runner(*system, in.templateName);
    QStringList bad, said;
    const auto runs = runner.batrun(in.programWindows ? kShowNormal : kShowHidden);
    for (const ProgramRun &r : runs) {
        // A program's own error text is preferred; without one the exit code is shown, so code 3
        // reads "（返回码3）" after the program line.
        if (!r.succeeded())
            bad << (r.line + (r.error.isEmpty() ? QStringLiteral("（返回码%1）").arg(r.exitCode) : "（" + r.error + "）"));
        // What the program printed is all it can say when no one saw its window.
        if (!r.output.isEmpty())
            said << QFileInfo(splitProgramLine(r.line).value(0)).fileName() + QStringLiteral("：") + r.output;
    }
    const QString output = said.isEmpty() ? QString() : "\n" + said.join('\n');
    if (!bad.isEmpty())
        return StageResult::failed(QStringLiteral("未正常结束的程序：%1").arg(bad.join(QStringLiteral("；"))) + output);
    return StageResult::ok(QStringLiteral("%1个程序").arg(runs.size()) + output);
}

// Checks the template, runs the conversion, and decides whether unreadable values stop the flow.
// The converted flag is set on both results that follow a completed conversion, since the finished
// hook needs it to tell whether an outdated ledger comes from this run.
StageResult conversion(const AccountingFlowInputs &in)
{
    {
        // The inner block lets go of this database handle before the conversion starts its own
        // work.
        auto system = db::Database::open(pathsOf(in).system);
        if (const QString problem = missingTemplateProblem(*system, in.templateName); !problem.isEmpty())
            return StageResult::failed(QStringLiteral("请选正确模板：") + problem);
        if (system->scalar("SELECT COUNT(*) FROM SJLY WHERE MBMC=?1", {in.templateName}).toInt() == 0)
            return StageResult::failed(QStringLiteral("请选正确模板"));
    }
    ProjectConversion run;
    run.installPath = in.installPath;
    run.projectKey = in.projectKey;
    run.templateName = in.templateName;
    // The conversion reports a percentage and a text, while the flow's hook takes only the
    // percentage, so the text is dropped here. The hook is copied into the lambda.
    if (in.progress)
        run.progress = [p = in.progress](int percent, const QString &) { p(percent); };
    run.showConversion = in.showConversion;
    run.sourceNamed = in.sourceNamed;
    run.confirmSource = in.confirmSource;
    run.sourceConfirmed = in.sourceConfirmed;
    const ConversionReport report = run.run();
    // The order matters: a broken or empty conversion is reported before anyone is asked about
    // unreadable values, and those results leave converted unset.
    if (report.failed())
        return StageResult::failed(QStringLiteral("转换中断：") + report.messages().join(QStringLiteral("；")));
    if (report.noTargets)
        return StageResult::failed(QStringLiteral("无可转换库"));
    // With no hook to ask, unreadable values count as not accepted. The stage then fails although
    // its tables are in place, and as this stage ends the run, no ledger is built from them.
    if (report.hasUnreadable() && !(in.acceptUnreadable && in.acceptUnreadable(report.messages()))) {
        StageResult stopped =
            StageResult::failed(QStringLiteral("有值无法读取，未继续：") + report.messages().join(QStringLiteral("；")));
        stopped.converted = true;
        return stopped;
    }
    qint64 rows = 0;
    for (const auto &t : report.tables)
        rows += t.rows;
    // Two tables of 100 and 20 rows give "2张表，120行".
    StageResult done = StageResult::ok(QStringLiteral("%1张表，%2行").arg(report.tables.size()).arg(rows));
    done.converted = true;
    // The messages are kept twice on purpose: notes feed the summary, and message is what is shown
    // for this stage.
    done.notes = report.messages();
    if (!done.notes.isEmpty())
        done.message += QStringLiteral("；") + done.notes.join(QStringLiteral("；"));
    return done;
}

StageResult sqlStage(const AccountingFlowInputs &in, app::SqlStage stage)
{
    const Paths p = pathsOf(in);
    auto system = db::Database::open(p.system);
    // This counts the template's statements for both stages together. A template that has some,
    // but none for the stage asked for, gets past here and is skipped in sqlOutcome instead.
    if (system->scalar("SELECT COUNT(*) FROM SJUPSQL WHERE MBMC=?1", {in.templateName}).toInt() == 0)
        return StageResult::skipped(QStringLiteral("模板没有SQL语句"));
    // The skip above comes first, so the hook is not called for a template without statements.
    if (in.runSqlStage)
        return in.runSqlStage(int(stage));
    app::SqlBatchRunner runner(*system, p.project, in.installPath);
    // The approver holds a reference to the inputs, which is enough because the runner lives only
    // within this call. Without an approveSql hook the answer is no.
    runner.setApprover([&in](const QString &mbmc, const QVector<app::SqlStep> &steps) {
        if (!in.approveSql)
            return false;
        QStringList texts;
        for (const auto &s : steps)
            texts << s.sqlsen;
        return in.approveSql(mbmc, texts);
    });
    return sqlOutcome(runner.batSQL(in.templateName, stage));
}

StageResult ledgerStage(const AccountingFlowInputs &in)
{
    // A hook takes over the whole stage, including opening the project, so nothing below runs when
    // it is set.
    if (in.runLedger)
        return in.runLedger();
    auto project = openFlowProject(in.installPath, in.projectKey);
    // Connects the executor's callbacks to the flow's hooks and answers its questions from the
    // inputs, so that no window is needed. It keeps references to the inputs and the project
    // database, and both outlive it here.
    struct Host : ledger::LedgerExecutor::Host {
        const AccountingFlowInputs &in;
        db::Database &db;
        ledger::PeriodAnswer answer;
        int warnings = 0;
        Host(const AccountingFlowInputs &i, db::Database &d)
            : in(i), db(d), answer{i.periodAnswer, i.periodStart, i.periodEnd, i.periodClosingDay}
        {
        }
        void message(const QString &text) override
        {
            if (in.message)
                in.message(text);
        }
        // The count goes up before the call, so the first warning is answered as number 1 and the
        // next as number 2. That lets the answer differ when the warning comes back after an
        // adjustment.
        int periodWarning(const QString &) override { return answer.answerFor(++warnings); }
        void editPeriods(const QString &templateName) override { answer.adjust(db, templateName, "mhsys"); }
        void progress(int percent) override
        {
            if (in.progress)
                in.progress(percent);
        }
    } host(in, *project);
    ledger::LedgerExecutor ex(*project, {in.templateName, {}, in.projectKey, in.installPath + "WORK/" + in.projectKey + "/"},
                              &host);
    // A run that could not be prepared is given as an empty report, which stepsOutcome words as
    // missing account code lengths as long as prepared is unset by default.
    if (!ex.prepare())
        return stepsOutcome(ledger::LedgerRunReport{});
    return ledgerOutcome(ex.run());
}

StageResult accountStage(const AccountingFlowInputs &in)
{
    if (in.runAccounts)
        return in.runAccounts();
    struct Host : ledger::AccountProcessor::Host {
        const AccountingFlowInputs &in;
        explicit Host(const AccountingFlowInputs &i) : in(i) {}
        void message(const QString &text) override
        {
            if (in.message)
                in.message(text);
        }
    } host(in);
    auto project = openFlowProject(in.installPath, in.projectKey);
    ledger::AccountProcessor ap(*project, {in.templateName, {}, in.projectKey}, &host);
    if (!ap.prepare())
        return stepsOutcome(ledger::AccountRunReport{});
    return stepsOutcome(ap.run());
}

} // namespace

// The file is checked before it is opened, so a mistyped key ends in a message that explains how
// keys are formed. The attached name must stay "mhsys": the queries in voucherLinesLeftOut use it
// as a prefix.
db::DatabasePtr openFlowProject(const QString &installPath, const QString &projectKey)
{
    const QString path = installPath + "DATA/" + projectKey + ".db";
    if (!QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("项目数据库不存在：%1\n项目编号是项目名称加年度（如 甲公司202301202312），"
                                         "adtool project list 列出已登记项目的编号")
                              .arg(path));
    auto project = db::Database::open(path);
    db::ensureTables(*project, ledger::projectTables());
    project->attach(installPath + "DATA/mhsys.db", "mhsys");
    return project;
}

StageResult ledgerOutcome(const ledger::LedgerRunReport &report)
{
    // Only a run that was prepared and did not fail is judged by notBuilt. In the other cases
    // stepsOutcome gives the earlier cause, which says more.
    if (report.prepared && !report.failed && !report.notBuilt.isEmpty())
        return StageResult::failed(QStringLiteral("分类帐未生成：") + report.notBuilt);
    return stepsOutcome(report);
}

// A refusal is tested first, so that it is not mistaken for a stage without statements, which
// counts as skipped and lets the flow succeed.
StageResult sqlOutcome(const app::SqlBatchReport &report)
{
    if (report.refused)
        return StageResult::failed(report.refusal);
    QStringList bad;
    // The number shown is the statement's own bh, not its place in the list of failures.
    for (const auto &f : report.failures())
        bad << QStringLiteral("第%1条SQL非正常执行（%2）").arg(f.step.bh).arg(f.error);
    if (!bad.isEmpty())
        return StageResult::failed(bad.join(QStringLiteral("；")));
    if (report.steps.isEmpty())
        return StageResult::skipped(QStringLiteral("本阶段没有SQL语句"));
    return StageResult::ok(QStringLiteral("%1条SQL正常执行").arg(report.steps.size()));
}

namespace {

// Whether the project's ledger is older than its vouchers after a run.
bool ledgerLeftStale(const AccountingFlowInputs &in)
{
    const QString path = pathsOf(in).project;
    if (!QFileInfo::exists(path))
        return false;
    // Errors are swallowed here and in the two note functions below because they run from the
    // finished hook, where a throw would cost the caller the whole report. The price is that an
    // unreadable database gives no warning.
    try {
        auto project = db::Database::open(path);
        return app::ledgerIsStale(*project);
    } catch (const db::DbError &) {
        return false;
    }
}

// Whether this run's conversion put its tables in place: a ledger older
// than the vouchers is then this run's doing, and the summary says so.
bool converted(const FlowReport &report)
{
    for (const StageReport &s : report.stages)
        if (s.result.converted)
            return true;
    return false;
}

// What the trial balance would show at its foot after the run.
QString trialBalanceNote(const AccountingFlowInputs &in)
{
    try {
        auto project = db::Database::open(pathsOf(in).project);
        return books::unbalancedNote(*project);
    } catch (const db::DbError &) {
        return {};
    }
}

} // namespace

QString voucherLinesLeftOut(db::Database &project, const QString &templateName, const QString &projectKey)
{
    // A table or column that is missing means the question cannot be put, so the answer is the
    // same empty text as when nothing was left out.
    if (!project.tableExists("PZK"))
        return {};
    QStringList have;
    for (const QString &c : project.columns("PZK"))
        have << c.toUpper();
    for (const char *c : {"PZRQ", "KMBH", "JFJE", "DFJE"})
        if (!have.contains(QLatin1String(c)))
            return {};
    // The months the monthly sums form, as they form them: the project's
    // calendar months, or the template's own periods.
    const QVariantList options =
        project.rows("SELECT BHSM FROM mhsys.FLZMB1 WHERE MBMC = ?1 AND BJ = '各月发生额汇总'", {templateName}).value(0);
    // A missing row, an empty value or one that is not a whole number falls back to 1, the
    // calendar months. A whole number other than 1 or 2 is kept and ends in the empty answer
    // below.
    bool whole = false;
    int bhsm = options.value(0).toString().trimmed().toInt(&whole);
    if (!whole)
        bhsm = 1;
    QString outside, period;
    QVariantList params;
    if (bhsm == 1) {
        // The last twelve characters of the key are two yyyymm months: 甲公司202301202312 gives
        // 202301 and 202312, and so the bounds 20230101 and 20231231.
        const QString first = projectKey.size() >= 12 ? projectKey.mid(projectKey.size() - 12, 6) : QString();
        const QString last = projectKey.size() >= 12 ? projectKey.right(6) : QString();
        // The test for NULL is needed because NOT (NULL BETWEEN ...) is itself NULL, and WHERE
        // would drop the line. The other branch needs none: a NULL date matches no period, so NOT
        // EXISTS holds.
        outside = QStringLiteral("PZRQ IS NULL OR NOT (PZRQ BETWEEN ?1 AND ?2)");
        // Day 31 serves for every month, as it is only an upper bound to compare with and need not
        // be a real date.
        params << first + "01" << last + "31";
        period = QStringLiteral("会计期间 %1 至 %2 ").arg(first, last);
    } else if (bhsm == 2) {
        outside = QStringLiteral("NOT EXISTS (SELECT 1 FROM mhsys.FLZMB3 p WHERE p.MBMC = ?1 "
                                 "AND PZK.PZRQ BETWEEN p.STRQ AND p.ENDRQ)");
        params << templateName;
        period = QStringLiteral("模板定义的会计期间");
    } else {
        return {};  // no month forms at all, which the ledger step says
    }
    // PZLX and PZBH only name the voucher, so without them NULL takes their place and the query
    // keeps its seven columns. Lines are then grouped by what remains.
    const QString type = have.contains("PZLX") ? QStringLiteral("PZLX") : QStringLiteral("NULL");
    const QString number = have.contains("PZBH") ? QStringLiteral("PZBH") : QStringLiteral("NULL");
    // Each group of date, type and number counts as one voucher, and a line with both faults is
    // still counted once. total() gives 0.0 where sum() would give NULL, and sorting by length
    // before text puts number 9 ahead of 10.
    db::Statement st = project.prepare(
        QStringLiteral("SELECT PZRQ, %1, %2, count(*), total(JFJE), total(DFJE), "
                       "sum(KMBH IS NULL OR KMBH = '') FROM PZK WHERE %3 OR KMBH IS NULL OR KMBH = '' "
                       "GROUP BY PZRQ, %1, %2 ORDER BY PZRQ, %1, length(%2), %2")
            .arg(type, number, outside));
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    qint64 lines = 0, vouchers = 0, noCode = 0;
    double debit = 0, credit = 0;
    QStringList shown;
    while (st.next()) {
        const QVariantList r = st.row();
        ++vouchers;
        lines += r[3].toLongLong();
        debit += r[4].toDouble();
        credit += r[5].toDouble();
        noCode += r[6].toLongLong();
        // Only the first five vouchers are named, while the counts and sums go on over all rows.
        // With seven vouchers the text names five and ends in 等.
        if (shown.size() < 5) {
            const QString date = r[0].toString().isEmpty() ? QStringLiteral("无日期") : r[0].toString();
            const QString kind = r[1].toString().trimmed();
            shown << QStringLiteral("%1 %2第 %3 号 %4 行")
                         .arg(date, kind.isEmpty() ? QString() : kind + " ", r[2].toString())
                         .arg(r[3].toLongLong());
        }
    }
    if (lines == 0)
        return {};
    return QStringLiteral("有 %1 行凭证（%2 张）没有计入分类帐的任何月份（日期为空或不在%3内%4），"
                          "借方合计 %5，贷方合计 %6：%7%8")
        .arg(lines)
        .arg(vouchers)
        .arg(period, noCode > 0 ? QStringLiteral("，或没有科目编号") : QString())
        .arg(debit, 0, 'f', 2)
        .arg(credit, 0, 'f', 2)
        .arg(shown.join(QStringLiteral("；")), vouchers > shown.size() ? QStringLiteral("等") : QString());
}

namespace {

// The voucher lines the ledger just built left out, as the summary names them.
QString leftOutNote(const AccountingFlowInputs &in)
{
    try {
        auto project = openFlowProject(in.installPath, in.projectKey);
        return voucherLinesLeftOut(*project, in.templateName, in.projectKey);
    } catch (const db::DbError &) {
        return {};
    }
}

} // namespace

FlowRunner accountingFlow(const AccountingFlowInputs &in)
{
    FlowRunner flow;
    // The inputs are captured by value, here and in the stages, because the returned runner is
    // used after this call and the caller's object may be gone by then.
    flow.finished = [in](FlowReport &report) {
        report.convertedNotBooked = converted(report) && ledgerLeftStale(in);
        // The stage is found by its name, so this text must match the one given to addStage below.
        // Both notes describe a rebuilt ledger and would mislead if the ledger stage had failed or
        // not run.
        for (const StageReport &s : report.stages)
            if (s.name == QStringLiteral("分类帐处理") && s.result.outcome == StageOutcome::Succeeded) {
                report.balanceNote = trialBalanceNote(in);
                report.leftOutNote = leftOutNote(in);
            }
    };
    // The conversion would read what a failed program left unfinished.
    flow.addStage(QStringLiteral("外部程序"), [in] { return externalPrograms(in); }, true);
    flow.addStage(QStringLiteral("数据转换"), [in] { return conversion(in); }, true);
    // This stage and those after it do not end the run, so one bad statement still leaves the
    // ledger built and the other failures listed.
    flow.addStage(QStringLiteral("整理SQL（前）"), [in] { return sqlStage(in, app::SqlStage::Before); });
    flow.addStage(QStringLiteral("科目处理"), [in] { return accountStage(in); });
    flow.addStage(QStringLiteral("分类帐处理"), [in] { return ledgerStage(in); });
    flow.addStage(QStringLiteral("整理SQL（后）"), [in] { return sqlStage(in, app::SqlStage::After); });
    return flow;
}

FlowRunner templateDataRun(const AccountingFlowInputs &in, bool programs, bool sql)
{
    FlowRunner flow;
    // The ledger is not part of this run: only a failed run needs to say
    // that the data it converted stands without its ledger.
    flow.finished = [in](FlowReport &report) {
        // succeeded() is read before the flag is assigned and so reflects the stages only. The
        // stale ledger is looked up last, when the cheaper tests have passed.
        report.convertedNotBooked = !report.succeeded() && converted(report) && ledgerLeftStale(in);
    };
    if (programs)
        flow.addStage(QStringLiteral("外部程序"), [in] { return externalPrograms(in); }, true);
    flow.addStage(QStringLiteral("数据转换"), [in] { return conversion(in); }, true);
    if (sql)
        flow.addStage(QStringLiteral("整理SQL（前）"), [in] { return sqlStage(in, app::SqlStage::Before); });
    return flow;
}

bool hasTablesToConvert(db::Database &system, const QString &mbmc)
{
    // XZBH must be NULL to count; a row where it holds an empty string is left out.
    return system.scalar("SELECT count(*) FROM SJMB WHERE MBMC = ?1 AND XZBH IS NULL AND ZHYN = '是'", {mbmc}).toInt()
           > 0;
}

} // namespace ad::import
