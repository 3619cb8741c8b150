/*
 * Runs a template's account steps inside a job window and shows the state of each as it goes. The
 * job prepares the executor, copies its lengths and step selection into the window and then calls
 * run(), while the executor reports back through the Host callbacks implemented here. The
 * selection has to be counted before run(), because the progress gauge divides by it.
 */
#include "ledger/account_processing_window.h"

#include "ledger/code_lengths_dialog.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>

namespace ad::ledger {

Tkmmbf7::Tkmmbf7(db::Database &project, const AccountProcessor::Inputs &inputs, QWidget *parent)
    : ui::JobWindow(QStringLiteral("科目处理"), parent), m_db(project), m_executor(project, inputs, this)
{
    setObjectName("kmmbf7");
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("科目长度：")));
    m_lengths = new QLabel;
    m_lengths->setObjectName("Label8");
    row->addWidget(m_lengths, 1);
    addHeader(box);
    const QStringList &steps = accountSteps();
    for (int i = 0; i < steps.size(); ++i)
        addStep(steps[i], QStringLiteral("Label%1").arg(i + 1), QStringLiteral("Panel%1").arg(i + 1));
    setJob([this] { mhwork(); });
}

void Tkmmbf7::mhwork()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool prepared = false;
    try {
        prepared = m_executor.prepare();
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        setStatus(QStringLiteral("不能开始科目处理：") + e.fullText(), true);
        finish(false);
        return;
    }
    // A false result without an exception is not treated as an error: the window finishes as a
    // success and no step runs.
    if (!prepared) {
        QApplication::restoreOverrideCursor();
        finish(true);
        return;
    }
    // Read only after prepare(), since defineLengths() may have let the user change the lengths in
    // the meantime.
    m_lengths->setText(m_executor.levels().text());
    for (int i = 0; i < stepCount(); ++i) {
        setStepSelected(i, m_executor.isSelected(i));
        m_selectedSteps += m_executor.isSelected(i) ? 1 : 0;
    }
    refresh();

    m_report = m_executor.run();
    QApplication::restoreOverrideCursor();
    if (m_report.failed) {
        setStatus(QStringLiteral("第%1步“%2”未完成，该步骤的改动已撤销，后续步骤未执行：\n")
                          .arg(m_report.failedStep + 1)
                          .arg(accountSteps()[m_report.failedStep]) +
                      m_report.error,
                  true);
        finish(false);
        return;
    }
    finish(true);
}

void Tkmmbf7::stepStarted(int index)
{
    m_stepClock.start();
    setStepState(index, Marker::Running);
    refresh();
}

void Tkmmbf7::stepFinished(int index, AccountStepState state)
{
    // A failed step skips the wait, so its marker changes at once. For the others, refresh() in
    // the loop keeps the window painted while the time runs out.
    if (state != AccountStepState::Failed) {
        // Every step stays on screen long enough to be seen.
        while (m_stepClock.elapsed() < m_minimumStepTime) {
            refresh();
            QThread::msleep(20);
        }
    }
    setStepState(index, state == AccountStepState::Failed    ? Marker::Failed
                        : state == AccountStepState::Skipped ? Marker::Skipped
                                                             : Marker::Done);
    // The gauge counts finished steps.
    if (state != AccountStepState::Failed && m_selectedSteps > 0)
        setProgress(++m_finishedSteps * 100 / m_selectedSteps);
    refresh();
}

void Tkmmbf7::message(const QString &text)
{
    ui::Dialogs::information(text, {}, this);
}

void Tkmmbf7::defineLengths(const QString &templateName)
{
    // Called while mhwork() holds the wait cursor, which covers the whole application. It is
    // lifted so the user can work in the dialog, then set again so that the restore in mhwork()
    // still has its match.
    QApplication::restoreOverrideCursor();
    Tkmmbf2 dialog(m_db, templateName, this, m_executor.inputs().systemSchema);
    dialog.exec();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

} // namespace ad::ledger
