#pragma once

#include "ledger/account_levels.h"
#include "ledger/journals.h"
#include "platform/db/database.h"

#include <QMap>
#include <QString>
#include <QVector>
#include <functional>

namespace ad::ledger {

class ReadAhead;

// The nine ledger steps in run order.
struct LedgerStep {
    QString caption;  // as stored in FLZMB1.BJ
    QString worker;   // mhwork1 …
};
const QVector<LedgerStep> &ledgerSteps();
constexpr int LedgerStepCount = 9;

enum class StepState { Idle, Selected, Running, Done, Skipped, Failed };

struct StepReport {
    int index = 0;
    QString caption;
    StepState state = StepState::Idle;
    qint64 milliseconds = 0;
    QVector<QPair<QString, qint64>> rows;  // table, row count after the step
    QString note;                           // message the step showed, or why it was skipped
};

struct LedgerRunReport {
    bool prepared = false;
    QString lengthsText;
    QVector<StepReport> steps;   // the steps that were selected, in run order
    bool failed = false;
    int failedStep = -1;         // index into ledgerSteps()
    QString error;               // Chinese message of the failure
    QString registrationNote;    // set when the query dictionary was not written
    // Why the monthly sums were not built from the vouchers (none in PZK, no
    // periods): the ledger is not theirs, and every reader keeps saying so.
    QString notBuilt;
};

// Runs the ledger steps of one conversion template on a project database.
// The system database must be attached to the project connection (as
// "mhsys" unless told otherwise). Each step runs in one transaction: a
// failing statement rolls its step back and ends the run.
class LedgerExecutor {
public:
    struct Inputs {
        QString flzmb4_mbmc;    // template
        QString flzmb4_bz;      // caption of the one step to run; empty: the ticked steps
        QString flzmb4_xmmcnd;  // project key (client + yyyymmyyyymm)
        QString workpath;       // project working folder, may be empty
        QString systemSchema = QStringLiteral("mhsys");
    };

    // What a run needs of its surroundings: the window shows markers and
    // asks the user; a headless run prints and answers from options.
    struct Host {
        virtual ~Host() = default;
        virtual void stepStarted(int index) {}
        virtual void stepFinished(int index, StepState state) {}
        // Steps from `index` on were deselected by a running step.
        virtual void stepsDeselected(int fromIndex) {}
        virtual void progress(int percent) {}
        // A step's notice ("没有会计年初数"); the default shows an information box.
        virtual void message(const QString &text);
        // The period warning; returns 1 调整, 2 忽略, 3 退出, 0 closed otherwise.
        virtual int periodWarning(const QString &bhsm) { return 3; }
        // The period editor of the template, shown modally after "调整".
        virtual void editPeriods(const QString &templateName) {}
    };


    LedgerExecutor(db::Database &project, Inputs inputs, Host *host = nullptr);

    // Reads the code lengths and selects the steps. False (after the message
    // "没有定义科目长度") when the template has no lengths; nothing else runs.
    bool prepare();
    // Runs the selected steps, registers the ledger tables in the query
    // dictionary and refreshes the month list.
    LedgerRunReport run();
    // prepare() and run().
    LedgerRunReport execute();

    bool isSelected(int index) const { return m_selected.value(index); }
    void setSelected(int index, bool on) { m_selected[index] = on; }
    const AccountLevels &levels() const { return m_levels; }  // flzmb4_kmcd
    const Inputs &inputs() const { return m_inputs; }
    db::Database &database() { return m_db; }
    Host &host() { return *m_host; }

    // The steps, callable one by one (each in its own transaction).
    void mhwork1();  // 各月发生额汇总
    void mhwork2();  // 年初数处理
    void mhwork3();  // 计算期末余额
    void mhwork4();  // 生成明细帐
    void mhwork6();  // 过数去录入余额表
    void mhwork5();  // 生成分类明细帐, then the journals
    void mhwork7();  // 产成品 (finished_goods_ledger.cpp)
    void mhwork51(); // 生成分类往来帐 (current_account_ledger.cpp)
    void mhwork8();  // 继承以前年度余额表

    // Bottom-level copy of the vouchers into pzk2 (drops parent lines that
    // only repeat a sub-account line of the same voucher).
    void zxjhset();

    // Month list of the workspace from flzyf, without marked months.
    static QStringList ledgerMonths(db::Database &db);

private:
    QString sys(const QString &table) const;
    QString pzkColumn(const QString &name);
    void note(const QString &text);
    void registerDictionary(LedgerRunReport &report);
    QVector<QPair<QString, qint64>> rowCounts(int index);
    bool buildMonthlySums(const QString &bhsm, int hy, bool committedVouchers);

    db::Database &m_db;
    Inputs m_inputs;
    Host m_defaultHost;
    Host *m_host;
    AccountLevels m_levels;
    QVector<bool> m_selected = QVector<bool>(LedgerStepCount, false);
    QVector<bool> m_ticked = QVector<bool>(LedgerStepCount, false);  // the template's steps
    QString m_stepNote;
    bool m_cutShort = false;  // the period warning ended the run after step 1
    QString m_notBuilt;       // step 1 found nothing to sum the ledger from
    qint64 m_detailRows = -1; // MXZ's rows as the last 生成明细帐 wrote them
    std::shared_ptr<JournalPrefetch> m_journalsAhead;  // read while the steps before run
    std::shared_ptr<ReadAhead> m_goodsAhead;           // 产成品's reads, taken so too
    std::shared_ptr<ReadAhead> m_unitsAhead;           // 生成分类往来帐's reads, taken so too
};

} // namespace ad::ledger
