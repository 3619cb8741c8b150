#pragma once

#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::ledger {

// The six account-processing steps in run order (captions as stored in KMMB1.BJ).
const QStringList &accountSteps();
constexpr int AccountStepCount = 6;

enum class AccountStepState { Done, Skipped, Failed };

struct AccountStepReport {
    int index = 0;
    QString caption;
    AccountStepState state = AccountStepState::Done;
    qint64 milliseconds = 0;
    qint64 accounts = 0;  // rows of KMK after the step
    QString note;
};

struct AccountRunReport {
    bool prepared = false;
    QString lengthsText;
    QVector<AccountStepReport> steps;
    bool failed = false;
    int failedStep = -1;
    QString error;
};

// Runs the account-processing steps of a conversion template on a project's
// chart of accounts (KMK), and through the code rewrites on its vouchers,
// openings and listed tables. The system database must be attached to the
// project connection. Each step runs in its own transaction: a failing or
// refused step leaves its tables as they were and ends the run.
class AccountProcessor {
public:
    struct Inputs {
        QString kmmb7_mbmc;    // template
        QString kmmb7_bz;      // caption of the one step to run; empty: the ticked steps
        QString kmmb7_xmmcnd;  // project key
        QString systemSchema = QStringLiteral("mhsys");
        // When not empty, exactly these steps (captions) run, ticked or not.
        QStringList chosen;
    };

    struct Host {
        virtual ~Host() = default;
        virtual void stepStarted(int index) {}
        virtual void stepFinished(int index, AccountStepState state) {}
        // A notice; the default shows an information box.
        virtual void message(const QString &text);
        // The lengths did not fit the accounts: lets the user define the
        // template's lengths ("定义科目长度") before the run goes on.
        virtual void defineLengths(const QString &templateName) {}
    };

    AccountProcessor(db::Database &project, Inputs inputs, Host *host = nullptr);

    // Reads the lengths, selects the steps, copies the lengths into the
    // project and checks them against the accounts. False after the message
    // "没有定义科目长度"; nothing else runs then.
    bool prepare();
    AccountRunReport run();
    AccountRunReport execute();

    bool isSelected(int index) const { return m_selected.value(index); }
    void setSelected(int index, bool on) { m_selected[index] = on; }
    const AccountLevels &levels() const { return m_levels; }
    const Inputs &inputs() const { return m_inputs; }

    // The steps; the caller holds the transaction. Each returns a note for
    // the user or nothing.
    QString mhwork1();  // 重新生成科目库
    QString mhwork2();  // 科目去分隔符
    QString mhwork3();  // 统长科目变级次科目
    QString mhwork4();  // 增加删除科目
    QString mhwork5();  // 去除重复科目
    QString mhwork8();  // 科目内容含多级

private:
    QString sys(const QString &table) const;
    QString stepParameter(const QString &step, const QString &field = QStringLiteral("BHSM"));
    bool reloadLengths();

    db::Database &m_db;
    Inputs m_inputs;
    Host m_defaultHost;
    Host *m_host;
    AccountLevels m_levels;
    QVector<bool> m_selected = QVector<bool>(AccountStepCount, false);
};

} // namespace ad::ledger
