#pragma once

#include "platform/ui/closing_round.h"

#include <QDialog>
#include <QVector>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ad::ui {

// The window of a long job made of steps: one row per step (a small square
// marker and the step's caption, greyed until selected), a gauge, a status
// line and a close button that is usable once the job has ended. The job
// starts from a one-shot timer a moment after the window shows, so that the
// window paints first; it runs on the interface thread and keeps the window
// painted through refresh().
class JobWindow : public QDialog, public ChangeHolder {
    Q_OBJECT
public:
    enum class Marker { Idle, Selected, Running, Done, Skipped, Failed };

    explicit JobWindow(const QString &caption, QWidget *parent = nullptr);

    // A widget shown above the steps (for instance a read-only parameter box).
    void addHeader(QWidget *widget);
    int addStep(const QString &caption, const QString &labelName = {}, const QString &markerName = {});
    int stepCount() const { return m_steps.size(); }

    // A selected step's caption is enabled; an unselected one is greyed.
    void setStepSelected(int index, bool selected);
    bool isStepSelected(int index) const;
    void setStepState(int index, Marker marker);
    Marker stepState(int index) const;
    QLabel *stepLabel(int index) const;
    QFrame *stepMarker(int index) const;

    void setProgress(int percent);
    void setStatus(const QString &text, bool isError = false);
    QString status() const;

    // The job; run once, from the timer started when the window first shows.
    void setJob(std::function<void()> job) { m_job = std::move(job); }
    // How long the job waits once the window is on the screen (10 ms unless set).
    void setStartDelay(int ms) { m_startDelay = ms; }
    bool isRunning() const { return m_running; }

    // Ends the job: closes the window, or keeps it open with the close button
    // usable (after a failure, so that the message can be read).
    void finish(bool closeWindow);

    // Repaints the window while the job holds the interface thread.
    void refresh();

    static QColor markerColor(Marker marker);

    // A running job holds the program until it ends: closing with the other
    // windows says so and waits.
    bool askBeforeClosing() override;

signals:
    void stepStateChanged(int index, ad::ui::JobWindow::Marker marker);
    void jobEnded();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startJob();
    void startWhenOnScreen();

    struct Step {
        QFrame *marker;
        QLabel *label;
        Marker state;
    };
    QVBoxLayout *m_headerLayout;
    QVBoxLayout *m_stepLayout;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_status;
    QPushButton *m_close;
    QVector<Step> m_steps;
    std::function<void()> m_job;
    bool m_started = false;
    bool m_timerSet = false;
    bool m_running = false;
    int m_startDelay = 10;
};

} // namespace ad::ui
