/*
 * Drives the processing window through whole runs against a fixture database: a normal run, a
 * refused step, missing lengths and lengths that do not match the accounts. Each test ticks steps
 * in the template, adds accounts, runs exec() and then checks both the markers and the resulting
 * KMK rows. Because exec() blocks, anything a user would do meanwhile is done by timers that poll
 * from inside the event loop.
 */
#include "ledger/account_processing_window.h"
#include "ledger/ledger_fixture.h"

#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;
using Marker = ui::JobWindow::Marker;

namespace {

// Selects a step by its caption, which has to match the step's own text; bhsm carries the step's
// parameter, such as the separator "." to strip.
void tick(LedgerFixture &fx, const QString &caption, const QString &bhsm = {})
{
    fx.db().execute("INSERT INTO mhsys.KMMB1 (MBMC, BH, BJ, BJCHECK, BHSM) VALUES (?1, 1, ?2, '是', ?3)",
                    {fx.templateName(), caption, bhsm});
}

// Needed where a run ends in failure: the window then stays open and exec() would not return. The
// timer belongs to the window, so it cannot outlive it.
void closeWhenEnded(Tkmmbf7 &w)
{
    auto *t = new QTimer(&w);
    QObject::connect(t, &QTimer::timeout, &w, [&w, t] {
        auto *close = w.findChild<QPushButton *>("closeButton");
        if (!w.isRunning() && close->isEnabled()) {
            t->stop();
            close->click();
        }
    });
    t->start(20);
}

} // namespace

TEST(AccountProcessingWindow, MarksTheTickedStepsAndClosesItself)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    // The lengths fit the codes as they are once the dot is gone: 1001 has 4 characters and 100101
    // has 6.
    fx.setLengths("4,6");
    tick(fx, QStringLiteral("科目去分隔符"), ".");
    tick(fx, QStringLiteral("去除重复科目"));
    fx.addAccount("1001.01", "工行");
    fx.addAccount("1001", "银行");
    fx.addAccount("1001", "银行");

    Tkmmbf7 w(fx.db(), {fx.templateName(), {}, fx.projectKey()});
    w.setMinimumStepTime(10);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("科目处理"));
    QVector<QPair<int, Marker>> changes;
    bool untickedGrey = false;
    QObject::connect(&w, &ui::JobWindow::stepStateChanged, &w, [&](int i, Marker m) {
        if (m == Marker::Running || m == Marker::Done)
            changes.append({i, m});
        // Step indexes count from 0 and label names from 1, so step 1 is Label2. Label1 was not
        // ticked and must be grey, while Label5 is ticked and still waiting.
        if (i == 1 && m == Marker::Running) {
            untickedGrey = !w.findChild<QLabel *>("Label1")->isEnabled() &&
                           w.findChild<QLabel *>("Label5")->isEnabled();
            // A picture of the window in the middle of the run.
            const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
            QDir().mkpath(dir);
            w.grab().save(dir + "/account_processing_window.png");
        }
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(untickedGrey);
    EXPECT_EQ(w.lengthsLabel()->text(), "4,6");
    EXPECT_EQ(changes, (QVector<QPair<int, Marker>>{
                           {1, Marker::Running}, {1, Marker::Done}, {4, Marker::Running}, {4, Marker::Done}}));
    // 1001.01 has lost its dot and the two 1001 rows have become one.
    EXPECT_EQ(fx.db().scalar("SELECT group_concat(KMBH, ',') FROM (SELECT KMBH FROM KMK ORDER BY KMBH)").toString(),
              "1001,100101");
}

TEST(AccountProcessingWindow, ARefusedStepIsNamedAndTheWindowCanBeClosed)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    fx.setLengths("1,3");
    tick(fx, QStringLiteral("科目去分隔符"), ".");
    fx.addAccount("1.2", "甲");
    fx.addAccount("1.2.3", "乙");

    Tkmmbf7 w(fx.db(), {fx.templateName(), {}, fx.projectKey()});
    w.setMinimumStepTime(10);
    closeWhenEnded(w);
    w.exec();
    EXPECT_EQ(w.stepState(1), Marker::Failed);
    EXPECT_TRUE(w.status().contains(QStringLiteral("第2步“科目去分隔符”未完成"))) << w.status().toStdString();
    EXPECT_TRUE(w.status().contains("1.2.3"));
    // Both dotted codes are still there, so the refused step left no partial change behind.
    EXPECT_EQ(fx.db().scalar("SELECT COUNT(*) FROM KMK WHERE KMBH IN ('1.2', '1.2.3')").toInt(), 2);
}

TEST(AccountProcessingWindow, ClosesAtOnceWithoutLengths)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    // No lengths are set, so preparation ends the run before the ticked step starts and its marker
    // stays Idle.
    tick(fx, QStringLiteral("去除重复科目"));
    Tkmmbf7 w(fx.db(), {fx.templateName(), {}, fx.projectKey()});
    w.exec();
    EXPECT_EQ(dialogs->last(), QStringLiteral("没有定义科目长度"));
    EXPECT_EQ(w.stepState(4), Marker::Idle);
}

TEST(AccountProcessingWindow, LengthsThatDoNotFitOpenTheDefinitionDialogAndTheRunGoesOnWithTheNewOnes)
{
    testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    // The accounts below have codes of 4, 6 and 8 characters, so length 5 matches none of them.
    fx.setLengths("4,5,6,8");
    tick(fx, QStringLiteral("科目内容含多级"));
    fx.addAccount("1001", "银行");
    fx.addAccount("100101", "工行");
    fx.addAccount("10010101", "东城");

    Tkmmbf7 w(fx.db(), {fx.templateName(), {}, fx.projectKey()});
    w.setMinimumStepTime(10);
    QString offered;
    auto *t = new QTimer(&w);
    QObject::connect(t, &QTimer::timeout, &w, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "kmmbf2")
            return;
        // Stopped before the click, so that the poll does not fire again and handle the dialog
        // twice.
        t->stop();
        auto *entry = dialog->findChild<QLineEdit *>("Edit1");
        offered = entry->text();
        entry->setText("4,6");  // the user keeps two levels
        dialog->findChild<QPushButton *>("Button1")->click();
    });
    t->start(20);
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请注意，科目长度5与实际不符,实测结果是4,6,8请调整"));
    EXPECT_EQ(offered, "4,6,8");
    EXPECT_EQ(w.lengthsLabel()->text(), "4,6");
    EXPECT_EQ(AccountLevels::loadProject(fx.db()).text(), "4,6");
    // The name now carries its parent's name in front, which shows that the step ran after the
    // lengths were replaced.
    EXPECT_EQ(fx.db().scalar("SELECT KMMC FROM KMK WHERE KMBH = '100101'").toString(), QStringLiteral("银行-工行"));
}
