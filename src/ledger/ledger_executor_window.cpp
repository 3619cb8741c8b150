/*
 * Runs the ledger job inside a modal window and shows its progress. The constructor builds one row
 * per ledger step and hands mhwork() to the base window as the job. mhwork() prepares the
 * executor, copies its settings into the widgets and runs it. The executor knows this window as
 * its Host and uses the overrides below to mark steps, move the gauge and ask the user. Everything
 * ends in finish(), with true for a normal end and false for a failure that stays on screen.
 */
#include "ledger/ledger_executor_window.h"

#include "ledger/period_settings_dialog.h"
#include "ledger/period_warning_dialog.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

namespace ad::ledger {

static Tflzmbf4::PeriodEditor &periodEditor()
{
    // Built on first use, so an editor can be installed at any point of program start. It starts
    // empty, which editPeriods() tests for.
    static Tflzmbf4::PeriodEditor editor;
    return editor;
}

void Tflzmbf4::setPeriodEditor(PeriodEditor editor)
{
    periodEditor() = std::move(editor);
}

Tflzmbf4::Tflzmbf4(db::Database &project, const LedgerExecutor::Inputs &inputs, QWidget *parent)
    : ui::JobWindow(QStringLiteral("分类帐处理"), parent), m_executor(project, inputs, this)
{
    setObjectName("flzmbf4");
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("科目长度：")));
    m_lengths = new QLineEdit;
    m_lengths->setObjectName("Edit1");
    m_lengths->setReadOnly(true);
    m_lengths->setMinimumWidth(220);
    row->addWidget(m_lengths);
    addHeader(box);
    const auto &steps = ledgerSteps();
    // The number list must hold an entry for each step. The fifth step (i = 4) becomes "Label5"
    // but "Panel9", so the two numbers can't be derived from each other.
    for (int i = 0; i < steps.size(); ++i)
        addStep(steps[i].caption, QStringLiteral("Label%1").arg(i + 1),
                QStringLiteral("Panel%1").arg(QList<int>{1, 2, 3, 4, 9, 7, 10, 11, 12}[i]));
    setJob([this] { mhwork(); });
}

void Tflzmbf4::mhwork()
{
    // Qt stacks override cursors, so each way out below has to restore exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool prepared = false;
    try {
        prepared = m_executor.prepare();
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        setStatus(QStringLiteral("不能开始分类帐处理：") + e.message(), true);
        finish(false);
        return;
    }
    // A false result is no error: there is nothing to run, so the window closes normally and
    // m_report keeps its defaults.
    if (!prepared) {
        QApplication::restoreOverrideCursor();
        finish(true);
        return;
    }
    m_lengths->setText(m_executor.levels().text());
    for (int i = 0; i < stepCount(); ++i)
        setStepSelected(i, m_executor.isSelected(i));
    refresh();

    m_report = m_executor.run();
    QApplication::restoreOverrideCursor();
    if (m_report.failed) {
        // failedStep counts from zero and the text from one, so 3 reads "第4步". A negative value
        // means that the failure came outside the steps, while registering.
        const QString step = m_report.failedStep >= 0
                                 ? QStringLiteral("第%1步“%2”")
                                       .arg(m_report.failedStep + 1)
                                       .arg(ledgerSteps()[m_report.failedStep].caption)
                                 : QStringLiteral("登记计算库");
        setStatus(step + QStringLiteral("失败，已撤销该步骤的改动，后续步骤未执行：\n") + m_report.error, true);
        finish(false);
        return;
    }
    finish(true);
}

void Tflzmbf4::stepStarted(int index)
{
    m_stepClock.start();
    setProgress(0);
    setStepState(index, Marker::Running);
    refresh();
}

void Tflzmbf4::stepFinished(int index, StepState state)
{
    // A failure shows at once. Otherwise a step that took 300 ms is held about 564 ms more under
    // the default of 864, with repaints between the short sleeps. The clock must have been started
    // by stepStarted().
    if (state != StepState::Failed) {
        // Every step stays on screen long enough to be seen.
        while (m_stepClock.elapsed() < m_minimumStepTime) {
            refresh();
            QThread::msleep(20);
        }
    }
    setStepState(index, state == StepState::Failed    ? Marker::Failed
                        : state == StepState::Skipped ? Marker::Skipped
                                                      : Marker::Done);
    refresh();
}

void Tflzmbf4::stepsDeselected(int fromIndex)
{
    for (int i = fromIndex; i < stepCount(); ++i)
        setStepSelected(i, false);
    refresh();
}

void Tflzmbf4::progress(int percent)
{
    setProgress(percent);
    refresh();
}

void Tflzmbf4::message(const QString &text)
{
    ui::Dialogs::information(text, {}, this);
}

int Tflzmbf4::periodWarning(const QString &bhsm)
{
    return TFLZMBF6::ask(bhsm, this);
}

void Tflzmbf4::editPeriods(const QString &templateName)
{
    // An installed editor takes precedence. It gets only the parent and the template name, while
    // the built-in dialog also needs the database and system schema.
    if (periodEditor())
        periodEditor()(this, templateName);
    else
        Tflzmbf2::edit(this, m_executor.database(), templateName, m_executor.inputs().systemSchema);
}

} // namespace ad::ledger
