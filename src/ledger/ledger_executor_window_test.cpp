/*
 * Runs the real window against books written into a temporary project, then checks markers, status
 * text and the resulting table. Since exec() blocks until the window closes, whatever must happen
 * during a run is set up beforehand, through a signal connection or a polling timer. The last test
 * checks the warning text alone, without a database or window.
 */
#include "ledger/ledger_executor_window.h"
#include "ledger/ledger_fixture.h"
#include "ledger/period_warning_dialog.h"

#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;
using Marker = ui::JobWindow::Marker;

namespace {

// These captions are the window's first four steps in order, so the tests address them as indices
// 0 to 3.
const QStringList kSpine = {QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"),
                            QStringLiteral("计算期末余额"), QStringLiteral("生成明细帐")};

// The two lines share date and number and form one voucher balanced at 30. The codes have 3 and 7
// digits, both among the lengths set here.
void writeBooks(LedgerFixture &fx)
{
    fx.setLengths("3,5,7");
    fx.tickSteps(kSpine);
    fx.addAccount("101", "现金");
    fx.addOpening("101", 100, 0);
    fx.addLine("20240110", "1", "1010101", 30, 0);
    fx.addLine("20240110", "1", "601", 0, 30);
}

// Polls until the window's job has ended, then clicks its close button.
void closeWhenEnded(Tflzmbf4 &w)
{
    auto *t = new QTimer(&w);
    QObject::connect(t, &QTimer::timeout, &w, [&w, t] {
        auto *close = w.findChild<QPushButton *>("closeButton");
        // Both conditions matter: the job must be over and the button usable. Stopping the timer
        // first keeps a later tick from clicking again.
        if (!w.isRunning() && close->isEnabled()) {
            t->stop();
            close->click();
        }
    });
    t->start(20);
}

LedgerExecutor::Inputs inputsOf(LedgerFixture &fx)
{
    // The values follow the field order of Inputs, with the second left at its default. The folder
    // path comes without a closing slash, so one is added.
    return {fx.templateName(), {}, fx.projectKey(), fx.folder() + "/"};
}

} // namespace

TEST(LedgerExecutorWindow, ShowsTheStepsWhileRunningAndClosesItself)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    writeBooks(fx);
    Tflzmbf4 w(fx.db(), inputsOf(fx));
    // Holds the four ticked steps for about 200 ms in total instead of nearly 3.5 s.
    w.setMinimumStepTime(50);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("分类帐处理"));

    QVector<QPair<int, Marker>> changes;
    QString lengthsSeen;
    bool selectedWhileRunning = false;
    QObject::connect(&w, &ui::JobWindow::stepStateChanged, &w, [&](int i, Marker m) {
        changes.append({i, m});
        // Sampled at the start of the third step, when mhwork() has already filled in the lengths
        // and the selection. Label4 belongs to the last ticked step and Label5 to the first
        // unticked one.
        if (i == 2 && m == Marker::Running) {
            lengthsSeen = w.lengthsBox()->text();
            selectedWhileRunning = w.findChild<QLabel *>("Label4")->isEnabled() &&
                                   !w.findChild<QLabel *>("Label5")->isEnabled();
            // A picture of the window in the middle of the run.
            const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
            QDir().mkpath(dir);
            w.grab().save(dir + "/ledger_executor_window.png");
        }
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_EQ(lengthsSeen, "3,5,7");
    EXPECT_TRUE(selectedWhileRunning);
    // The final state is Done, so the recorded changes are the only proof that each step was also
    // shown as running.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(changes.contains({i, Marker::Running}));
        EXPECT_EQ(w.stepState(i), Marker::Done);
    }
    EXPECT_EQ(w.stepState(4), Marker::Idle);
    EXPECT_GT(fx.db().scalar("SELECT COUNT(*) FROM MXZ").toInt(), 0);
}

TEST(LedgerExecutorWindow, AFailedStepIsNamedAndTheWindowCanBeClosed)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    writeBooks(fx);
    // Makes the fourth step fail on its first insert into MXZ. The text raised here has to reach
    // the window's status.
    fx.db().exec("CREATE TRIGGER block BEFORE INSERT ON MXZ BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
    Tflzmbf4 w(fx.db(), inputsOf(fx));
    w.setMinimumStepTime(0);
    // A failed run leaves the window open, so without this timer exec() would not return.
    closeWhenEnded(w);
    w.exec();
    EXPECT_EQ(w.stepState(3), Marker::Failed);
    EXPECT_TRUE(w.status().contains(QStringLiteral("第4步“生成明细帐”失败")));
    EXPECT_TRUE(w.status().contains(QStringLiteral("磁盘已满")));
    EXPECT_TRUE(w.report().failed);
}

TEST(LedgerExecutorWindow, PeriodWarningExitLeavesTheLaterStepsUnrun)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    writeBooks(fx);
    // Moves the vouchers to 2025 while the project key carries 202401 and 202412, the mismatch
    // that brings up the warning.
    fx.db().exec("UPDATE PZK SET PZRQ = '20250110'");
    Tflzmbf4 w(fx.db(), inputsOf(fx));
    w.setMinimumStepTime(0);
    QString warningText;
    auto *t = new QTimer(&w);
    QObject::connect(t, &QTimer::timeout, &w, [&] {
        // The ledger window is itself modal, so the cast yields null until the warning is on top.
        // The text is copied before the click ends the dialog.
        if (auto *warning = qobject_cast<TFLZMBF6 *>(QApplication::activeModalWidget())) {
            warningText = warning->findChild<QLabel *>("Label1")->text();
            warning->findChild<QPushButton *>("Button3")->click();
        }
    });
    t->start(20);
    // Leaving at the warning counts as a normal end, not a failure. The first step was already
    // done by then, and the later ones are deselected.
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(warningText.endsWith(QStringLiteral("4 您现在使用的是：标准会计期间")));
    EXPECT_EQ(w.stepState(0), Marker::Done);
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(w.isStepSelected(i));
        EXPECT_EQ(w.stepState(i), Marker::Idle);
    }
}

TEST(LedgerExecutorWindow, WithoutCodeLengthsItSaysSoAndCloses)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    fx.tickSteps(kSpine);
    // No lengths were set, so the run ends at preparation. The window closes by itself and needs
    // no timer.
    Tflzmbf4 w(fx.db(), inputsOf(fx));
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialogs->said(QStringLiteral("没有定义科目长度")));
    EXPECT_EQ(w.stepState(0), Marker::Idle);
}

TEST(PeriodWarning, TextNamesThePeriodKind)
{
    // Kind "2" gives the non-standard wording. The window test above sees the standard one because
    // tickSteps() stores "1" by default.
    EXPECT_TRUE(TFLZMBF6::warningText("2").endsWith(QStringLiteral("\r4 您现在使用的是：非标准会计期间")));
    EXPECT_TRUE(TFLZMBF6::warningText("1").startsWith(QStringLiteral("请注意，会计期间设置与凭证库中年度不符，请调整\r可能的原因：")));
}
