/*
 * Runs a long job on the interface thread behind a modal dialog that shows its steps, progress and
 * status. The caller adds steps and sets the job, then shows the window; once it is exposed, a
 * one-shot timer calls startJob, and the job reports through the setters until it calls finish.
 * m_running spans the job, and closeEvent, reject and askBeforeClosing consult it to refuse
 * closing. m_started and m_timerSet keep the job from being scheduled twice.
 */
#include "platform/ui/job_window.h"
#include "platform/ui/dialogs.h"

#include "platform/ui/text_fit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace ad::ui {

JobWindow::JobWindow(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setModal(true);
    // A gauge and its steps: no figures of the books, so no stale-ledger line.
    setProperty("showsNoFigures", true);
    auto *layout = new QVBoxLayout(this);
    m_headerLayout = new QVBoxLayout;
    layout->addLayout(m_headerLayout);
    m_stepLayout = new QVBoxLayout;
    m_stepLayout->setSpacing(8);
    layout->addLayout(m_stepLayout);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    layout->addWidget(m_gauge);
    m_status = new QLabel(this);
    m_status->setObjectName("statusLabel");
    m_status->setWordWrap(true);
    m_status->hide();
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName("closeButton");
    m_close->setEnabled(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so it grows with each step or header added and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Set last: the title change reaches changeEvent, which needs both the gauge and the layout to
    // exist.
    setWindowTitle(caption);
}

void JobWindow::addHeader(QWidget *widget)
{
    widget->setParent(this);
    m_headerLayout->addWidget(widget);
}

// Returns the step's position in m_steps, counted from 0. Steps are appended and not removed, so
// the index stays valid for the window's life.
int JobWindow::addStep(const QString &caption, const QString &labelName, const QString &markerName)
{
    auto *row = new QHBoxLayout;
    auto *marker = new QFrame(this);
    marker->setObjectName(markerName);
    marker->setFixedSize(14, 14);
    marker->setFrameShape(QFrame::Box);
    marker->setAutoFillBackground(true);
    auto *label = new QLabel(caption, this);
    label->setObjectName(labelName);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setEnabled(false);
    row->addWidget(marker);
    row->addSpacing(10);
    row->addWidget(label);
    row->addStretch();
    m_stepLayout->addLayout(row);
    m_steps.append({marker, label, Marker::Idle});
    // Paints the idle colour, and so also emits stepStateChanged for the new index before the
    // caller has received it.
    setStepState(m_steps.size() - 1, Marker::Idle);
    return m_steps.size() - 1;
}

// The index must be one that addStep returned; neither this nor the other step methods check it.
void JobWindow::setStepSelected(int index, bool selected)
{
    m_steps[index].label->setEnabled(selected);
    // Selection recolours the marker only before the step has run; a Running, Done, Skipped or
    // Failed marker keeps its colour and just the caption changes.
    if (m_steps[index].state == Marker::Idle || m_steps[index].state == Marker::Selected)
        setStepState(index, selected ? Marker::Selected : Marker::Idle);
}

bool JobWindow::isStepSelected(int index) const
{
    // The label's enabled flag is the only record of the selection, so it can still be read after
    // the marker has moved on to Running or Done.
    return m_steps[index].label->isEnabled();
}

QColor JobWindow::markerColor(Marker marker)
{
    switch (marker) {
    case Marker::Idle: return QColor(0xbf, 0xcd, 0xdb);      // inactive caption
    case Marker::Selected: return QColor(0x80, 0x80, 0x00);  // olive
    case Marker::Running: return QColor(0x00, 0xff, 0x00);   // lime
    case Marker::Done: return QColor(0x3a, 0x6e, 0xa5);      // desktop
    case Marker::Skipped: return QColor(0xc0, 0xc0, 0xc0);
    case Marker::Failed: return QColor(0xff, 0x00, 0x00);
    }
    return {};
}

void JobWindow::setStepState(int index, Marker marker)
{
    Step &s = m_steps[index];
    s.state = marker;
    QPalette p = s.marker->palette();
    p.setColor(QPalette::Window, markerColor(marker));
    s.marker->setPalette(p);
    // Painted at once, because a queued update would wait for the event loop while the job holds
    // the thread.
    s.marker->repaint();
    emit stepStateChanged(index, marker);
}

JobWindow::Marker JobWindow::stepState(int index) const
{
    return m_steps[index].state;
}

QLabel *JobWindow::stepLabel(int index) const
{
    return m_steps[index].label;
}

QFrame *JobWindow::stepMarker(int index) const
{
    return m_steps[index].marker;
}

void JobWindow::setProgress(int percent)
{
    // Clamped because QProgressBar ignores a value outside its range: 140 shows as 100, and -5 as
    // 0.
    m_gauge->setValue(qBound(0, percent, 100));
}

void JobWindow::setStatus(const QString &text, bool isError)
{
    m_status->setText(text);
    m_status->setStyleSheet(isError ? QStringLiteral("color: #b00000;") : QString());
    // An empty text hides the line, and the fixed-size layout then gives its room back.
    m_status->setVisible(!text.isEmpty());
}

QString JobWindow::status() const
{
    return m_status->text();
}

void JobWindow::refresh()
{
    repaint();
    // User input stays queued, so a click cannot start other work in the middle of the job; timers
    // and paint events are still handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void JobWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The size is the layout's, so the room for the whole title is the
    // gauge's: a window manager would elide a short window's title.
    if (event->type() == QEvent::WindowTitleChange && m_gauge) {
        const QMargins margins = layout()->contentsMargins();
        // The layout adds its side margins to the gauge, so they are taken off here: a title
        // needing 300 pixels with margins of 9 each side gives a gauge of at least 282.
        m_gauge->setMinimumWidth(windowTitleWidth(windowTitle(), font()) - margins.left() - margins.right());
    }
}

void JobWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window hidden and shown again does not run its job a second time.
    if (!m_started) {
        m_started = true;
        startWhenOnScreen();
    }
}

// Shown is not yet on the screen: under a window manager the window appears
// once the manager has framed it, and a short job started before that ends
// (and closes the window) unseen. The delay counts from then.
void JobWindow::startWhenOnScreen()
{
    QWindow *window = windowHandle();
    // Without a native window there is no expose event to wait for, and an exposed one may not
    // send another, so the delay starts now.
    if (!window || window->isExposed()) {
        m_timerSet = true;
        QTimer::singleShot(m_startDelay, this, &JobWindow::startJob);
        return;
    }
    window->installEventFilter(this);
}

bool JobWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && !m_timerSet && watched == windowHandle()) {
        // Handled after the window's own answer to the event.
        QTimer::singleShot(0, this, [this] {
            // Several expose events may each have queued this call; the first to find the window
            // exposed starts the timer and the rest return. If it is not exposed yet, the filter
            // stays on for the next event.
            if (m_timerSet || !windowHandle() || !windowHandle()->isExposed())
                return;
            windowHandle()->removeEventFilter(this);
            m_timerSet = true;
            QTimer::singleShot(m_startDelay, this, &JobWindow::startJob);
        });
    }
    return QDialog::eventFilter(watched, event);
}

void JobWindow::startJob()
{
    // Set before refresh(), which handles events, so that a close request arriving there is
    // already refused.
    m_running = true;
    refresh();
    if (m_job)
        m_job();
    // The job calls finish(); a job that forgot still leaves a way out.
    if (m_running)
        finish(false);
}

void JobWindow::finish(bool closeWindow)
{
    // Cleared before jobEnded is emitted, so that a slot may close the window itself.
    m_running = false;
    m_close->setEnabled(true);
    emit jobEnded();
    if (closeWindow)
        accept();
}

void JobWindow::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// True lets the closing go on; false, after the message, holds it back while the job runs.
bool JobWindow::askBeforeClosing()
{
    if (!m_running)
        return true;
    Dialogs::warning(QStringLiteral("“%1”正在执行，请等它结束后再关闭。").arg(windowTitle()), {}, this);
    return false;
}

// Escape comes here without a close event, so it needs its own check on m_running.
void JobWindow::reject()
{
    if (!m_running)
        QDialog::reject();
}

} // namespace ad::ui
