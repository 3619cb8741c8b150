#pragma once

#include "ledger/account_processing.h"
#include "platform/ui/job_window.h"

#include <QElapsedTimer>

class QLabel;

namespace ad::ledger {

// "科目处理": runs the account-processing steps of a template on the open
// project a moment after it shows, with a marker per step, and closes when
// the last step is done. When a step fails or is refused the window says
// which and why, the step's tables keep their contents, and the window waits
// to be closed.
class Tkmmbf7 : public ui::JobWindow, private AccountProcessor::Host {
    Q_OBJECT
public:
    Tkmmbf7(db::Database &project, const AccountProcessor::Inputs &inputs, QWidget *parent = nullptr);

    // Each step stays visible at least this long (0.864 s by default).
    void setMinimumStepTime(int milliseconds) { m_minimumStepTime = milliseconds; }
    const AccountRunReport &report() const { return m_report; }
    QLabel *lengthsLabel() const { return m_lengths; }

private:
    void mhwork();
    void stepStarted(int index) override;
    void stepFinished(int index, AccountStepState state) override;
    void message(const QString &text) override;
    void defineLengths(const QString &templateName) override;

    db::Database &m_db;
    AccountProcessor m_executor;
    AccountRunReport m_report;
    QLabel *m_lengths;
    QElapsedTimer m_stepClock;
    int m_minimumStepTime = 864;
    int m_selectedSteps = 0;
    int m_finishedSteps = 0;
};

} // namespace ad::ledger
