/*
 * Drives JobWindow through exec(), so the real show, expose and timer path starts each job. One
 * test ends its job with finish(true) and checks what the job saw on the way; the other leaves
 * finish() out and closes through the button.
 */
#include "platform/ui/job_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using ad::ui::JobWindow;

TEST(JobWindow, RunsItsJobAfterShowingAndCannotBeClosedMeanwhile)
{
    JobWindow w(QStringLiteral("作业"));
    const int a = w.addStep(QStringLiteral("第一步"), "Label1", "Panel1");
    const int b = w.addStep(QStringLiteral("第二步"), "Label2", "Panel2");
    w.setStepSelected(a, true);
    bool visibleWhenStarted = false, closeRefused = false, buttonDisabled = false;
    // The locals are captured by reference, which holds because the job runs inside exec() below.
    w.setJob([&] {
        visibleWhenStarted = w.isVisible();
        buttonDisabled = !w.findChild<QPushButton *>("closeButton")->isEnabled();
        w.close();  // ignored while the job runs
        closeRefused = w.isVisible();
        w.setStepState(a, JobWindow::Marker::Running);
        // Beyond the gauge's range on purpose; the value is expected to be 100 afterwards.
        w.setProgress(140);
        w.setStepState(a, JobWindow::Marker::Done);
        w.finish(true);
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(visibleWhenStarted);
    EXPECT_TRUE(buttonDisabled);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(w.findChild<QProgressBar *>("Gauge1")->value(), 100);
    EXPECT_EQ(w.stepState(a), JobWindow::Marker::Done);
    EXPECT_EQ(w.stepMarker(a)->palette().color(QPalette::Window), JobWindow::markerColor(JobWindow::Marker::Done));
    EXPECT_FALSE(w.isStepSelected(b));
    EXPECT_FALSE(w.findChild<QLabel *>("Label2")->isEnabled());
}

TEST(JobWindow, AJobThatEndsWithoutClosingLeavesTheCloseButtonUsable)
{
    JobWindow w(QStringLiteral("作业"));
    w.addStep(QStringLiteral("唯一一步"));
    // Does not call finish(), so startJob has to end the job with finish(false).
    w.setJob([&] { w.setStatus(QStringLiteral("第1步失败"), true); });
    QObject::connect(&w, &JobWindow::jobEnded, &w, [&] {
        auto *close = w.findChild<QPushButton *>("closeButton");
        EXPECT_TRUE(close->isEnabled());
        // Ends exec(); without this click the window would stay open and the test would hang.
        close->click();
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_EQ(w.status(), QStringLiteral("第1步失败"));
}
