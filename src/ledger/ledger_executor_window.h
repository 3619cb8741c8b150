#pragma once

#include "ledger/ledger_executor.h"
#include "platform/ui/job_window.h"

#include <QElapsedTimer>
#include <functional>

class QLineEdit;

namespace ad::ledger {

// "分类帐处理": runs the ledger steps of a template on the open project a
// moment after it shows, with a marker per step and the gauge, then
// registers the ledger tables, refreshes the month list and closes. When a
// step fails the window says which and why and waits to be closed.
class Tflzmbf4 : public ui::JobWindow, private LedgerExecutor::Host {
    Q_OBJECT
public:
    Tflzmbf4(db::Database &project, const LedgerExecutor::Inputs &inputs, QWidget *parent = nullptr);

    // Each step stays visible at least this long (0.864 s by default).
    void setMinimumStepTime(int milliseconds) { m_minimumStepTime = milliseconds; }
    const LedgerRunReport &report() const { return m_report; }
    QLineEdit *lengthsBox() const { return m_lengths; }

    // The period editor of a template, opened after the answer "调整"; the
    // template editor installs it.
    using PeriodEditor = std::function<void(QWidget *parent, const QString &templateName)>;
    static void setPeriodEditor(PeriodEditor editor);

private:
    void mhwork();
    void stepStarted(int index) override;
    void stepFinished(int index, StepState state) override;
    void stepsDeselected(int fromIndex) override;
    void progress(int percent) override;
    void message(const QString &text) override;
    int periodWarning(const QString &bhsm) override;
    void editPeriods(const QString &templateName) override;

    LedgerExecutor m_executor;
    LedgerRunReport m_report;
    QLineEdit *m_lengths;
    QElapsedTimer m_stepClock;
    int m_minimumStepTime = 864;
};

} // namespace ad::ledger
