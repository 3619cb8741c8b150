/*
 * Runs small shell scripts for real through ExternalProgramRunner and the Tlrunexef form, and
 * checks what they leave in a log file, in the sjexe table and in the scripted dialogs. The
 * fixture gives each test its own in-memory database and temporary folder, and script() writes the
 * programs that the tests list. Lists are saved before they are run, since a line that is not
 * stored is skipped. Tests that stop a program or pick a file queue a timer first, because the
 * call they make next does not return until the window it opens is closed.
 */
#include "import/external_program_runner.h"
#include "import/import_test_support.h"
#include "testkit/event_wait.h"
#include "testkit/file_dialog_typing.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

class RunnerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so rows and log lines never carry over. The
    // log is only named here; the first script that reaches its echo creates it.
    void SetUp() override
    {
        system = db::Database::openMemory();
        test_support::createImportTables(*system);
        log = dir.path() + "/log.txt";
    }

    // A shell script that appends its name to the log and exits with `code`.
    QString script(const QString &relPath, int code, const QString &extra = {})
    {
        const QString path = dir.path() + "/" + relPath;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The extra text comes before the echo, so a script that is stopped there logs nothing.
        // With no arguments $* is empty and the blank before it stays, hence expected lines such
        // as "a.sh ".
        f.write(QStringLiteral("#!/bin/sh\n%1echo \"%2 $*\" >> '%3'\nexit %4\n")
                    .arg(extra, QFileInfo(path).fileName(), log)
                    .arg(code)
                    .toUtf8());
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }

    QStringList logLines()
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString log;
    db::DatabasePtr system;
    testkit::ScriptedDialogsGuard dialogs;
};

} // namespace

TEST_F(RunnerTest, MarksTheTemplateRunsListedProgramsInOrderAndReportsExitCodes)
{
    // Another template's row starts out marked, so the blank expected at the end shows that a run
    // clears marks outside its own template.
    system->exec(QStringLiteral("INSERT INTO sjexe (bh,exep,mbmc,mbrun) VALUES (0,'/x/other','别的模板','当前模板')"));
    ExternalProgramRunner runner(*system, QStringLiteral("模板'甲"));
    const QString first = script(QStringLiteral("工具 目录/step one.sh"), 0, "echo \"unattended=$AUDITDESK_UNATTENDED\"\n");
    // Printed to standard error, which shows that the kept output covers more than standard
    // output.
    const QString second = script("step2.sh", 3, QStringLiteral("echo 导出文件不存在 >&2\n"));
    ASSERT_TRUE(runner.save({first, second}));
    EXPECT_EQ(runner.load(), (QStringList{first, second})) << "an apostrophe in the template name is just a value";

    // The flow's step: the programs are told no one is at their windows,
    // what they print is kept, and no box is shown (the step shows it).
    const auto runs = runner.batrun();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(logLines(), (QStringList{"step one.sh ", "step2.sh "})) << "a path with blanks is one program";
    EXPECT_TRUE(runs[0].succeeded());
    EXPECT_EQ(runs[0].output, "unattended=1");
    EXPECT_EQ(runs[1].exitCode, 3);
    EXPECT_EQ(runs[1].output, QStringLiteral("导出文件不存在"));
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    // Shown to a user who works in their windows (the flow's window), they
    // are not told that no one is there.
    EXPECT_EQ(runner.batrun(kShowNormal).value(0).output, "unattended=");
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();

    // 执行 in 批量执行程序: a failure is said with what the program printed.
    runner.run(runner.load());
    // Both programs ran, yet one box is expected: exit code 0 gives no report, 3 does.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("返回代码 3"))) << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("导出文件不存在"))) << dialogs->last().toStdString();

    EXPECT_EQ(system->scalar(QStringLiteral("SELECT COUNT(*) FROM sjexe WHERE mbrun='当前模板' AND mbmc='模板''甲'")).toInt(), 2);
    EXPECT_EQ(system->scalar(QStringLiteral("SELECT mbrun FROM sjexe WHERE mbmc='别的模板'")).toString(), " ");
}

TEST_F(RunnerTest, OnlyStoredProgramsRunAndUnstartableOnesAreReported)
{
    ExternalProgramRunner runner(*system, "T");
    const QString stored = script("a.sh", 0);
    const QString unsaved = script("b.sh", 0);
    ASSERT_TRUE(runner.save({stored, "/no/such/program --flag"}));
    EXPECT_FALSE(runner.save({})) << "an empty list saves nothing";
    EXPECT_EQ(runner.load().size(), 2);

    const auto runs = runner.run({stored, unsaved, "/no/such/program --flag"});
    EXPECT_EQ(logLines(), QStringList{"a.sh "});
    // Three lines went in and two results come out: the skipped line gets no entry, so runs[1] is
    // the program that cannot start, not b.sh.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(runs[1].started);
    EXPECT_TRUE(dialogs->said(QStringLiteral("程序无法启动：/no/such/program --flag")) || dialogs->shown.size() == 2);
    EXPECT_TRUE(dialogs->last().contains(unsaved)) << "the unsaved line is named, not run";
}

TEST_F(RunnerTest, ArgumentsAreSplitWithQuotesWhenTheLineIsNotOneFile)
{
    const QString prog = script("echo args.sh", 0);
    EXPECT_EQ(splitProgramLine(prog), QStringList{prog});
    EXPECT_EQ(splitProgramLine("\"" + prog + "\" \"two words\" x"), (QStringList{prog, "two words", "x"}));
    ExternalProgramRunner runner(*system, "T");
    const QString line = "\"" + prog + "\" \"two words\"";
    runner.save({line});
    runner.batrun();
    // $* joins the arguments with blanks, so the log cannot show whether "two words" arrived as
    // one argument or two; the direct split above checks that.
    EXPECT_EQ(logLines(), QStringList{"echo args.sh two words"});
}

TEST_F(RunnerTest, TheWaitWindowStopsAProgramThatNeverEnds)
{
    ExternalProgramRunner runner(*system, "T");
    const QString slow = script("slow.sh", 0, "sleep 60\n");
    const QString after = script("after.sh", 0);
    runner.save({slow, after});
    // run() blocks while a program is going, so the click has to be queued beforehand and is
    // delivered by the event loop that runs during the wait. It is tried once, 300 ms in; the
    // sleep of 60 seconds leaves ample time for that.
    QTimer::singleShot(300, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProgramWaitWindow" && w->isVisible())
                if (auto *b = w->findChild<QPushButton *>("StopButton"))
                    b->click();
    });
    const auto runs = runner.run(runner.load());
    ASSERT_EQ(runs.size(), 1) << "programs after a stopped one do not run";
    EXPECT_TRUE(runs[0].stopped);
    // slow.sh logs after its sleep and after.sh would log at once, so an empty log shows that
    // neither got that far.
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("程序已被停止")));
}

TEST_F(RunnerTest, FormListsSavesAndDeletesLines)
{
    ExternalProgramRunner(*system, "T").save({"/bin/true"});
    Tlrunexef form(*system, "T");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("批量执行程序"));
    EXPECT_EQ(form.lines(), QStringList{"/bin/true"});
    form.addLine("/bin/false");
    form.Button5Click();
    EXPECT_EQ(ExternalProgramRunner(*system, "T").load(), (QStringList{"/bin/true", "/bin/false"}));
    form.Button2Click();  // nothing selected: nothing happens
    EXPECT_EQ(form.lines().size(), 2);
    auto *list = form.findChild<QListWidget *>("ListBox1");
    list->setCurrentRow(0);
    form.Button2Click();
    // After the first deletion the remaining line has moved up to row 0, and it is selected again
    // because a deletion needs a selection.
    list->setCurrentRow(0);
    form.Button2Click();
    form.Button5Click();
    EXPECT_EQ(ExternalProgramRunner(*system, "T").load().size(), 2) << "an emptied list is not saved";
    EXPECT_TRUE(dialogs->said(QStringLiteral("程序清单为空，没有保存。")));
}

// 删除 and 执行 with nothing to act on say why, clicked on the shown form;
// a line whose selection a ctrl-click took off is not deleted.
TEST_F(RunnerTest, DeleteAndRunWithNothingChosenSayWhy)
{
    Tlrunexef form(*system, "T");
    form.show();
    auto click = [&](const char *name) {
        dialogs->shown.clear();
        QTest::mouseClick(form.findChild<QPushButton *>(name), Qt::LeftButton);
        return dialogs->last();
    };
    EXPECT_EQ(click("Button2"), QStringLiteral("请先选择要删除的程序"));
    EXPECT_EQ(click("Button4"), QStringLiteral("程序清单为空，请先增加要执行的程序"));
    form.addLine("/bin/true");
    auto *list = form.findChild<QListWidget *>("ListBox1");
    const QPoint on = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, on);
    // Ctrl-click clears the selection but leaves the row current, so a deletion that went by
    // currentRow() alone would take the line.
    ASSERT_EQ(list->currentRow(), 0);
    EXPECT_EQ(click("Button2"), QStringLiteral("请先选择要删除的程序"));
    EXPECT_EQ(form.lines().size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on);
    click("Button2");
    EXPECT_TRUE(form.lines().isEmpty());
}

// A line added with 增加 (typed into the file dialog) and not saved is
// asked about whichever way the form is closed: 是 saves and closes, 否
// closes without saving, 取消 keeps the form open with the line. A form
// whose list is as saved closes without a question.
TEST_F(RunnerTest, ClosingWithAnAddedLineNotSavedAsksFirst)
{
    struct Case {
        const char *way;  // "关闭" or "Escape"
        ui::Dialogs::Answer answer;
        // saved: the added line reaches the table. open: the form is still visible after the
        // attempt to close. In the cases below only Yes saves and only Cancel keeps the form open.
        bool saved, open;
    };
    const Case cases[] = {
        {"关闭", ui::Dialogs::Answer::Yes, true, false},
        {"关闭", ui::Dialogs::Answer::No, false, false},
        {"关闭", ui::Dialogs::Answer::Cancel, false, true},
        {"Escape", ui::Dialogs::Answer::Cancel, false, true},
        {"Escape", ui::Dialogs::Answer::No, false, false},
    };
    const QString program = script("added.sh", 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.way) + " " + std::to_string(int(c.answer)));
        // Puts the stored list back to one line, because the Yes case leaves two behind.
        ExternalProgramRunner(*system, "T").save({"/bin/true"});
        Tlrunexef form(*system, "T");
        form.show();
        // The click on Button1 opens a modal file dialog and returns when that closes, so the
        // typing is queued first and runs inside the dialog's event loop.
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = nullptr;
            testkit::waitFor([&] {
                dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                return dialog != nullptr;
            });
            // A failed ASSERT leaves just this lambda, not the test; the check of the lines after
            // the click stops the test if no file was added.
            ASSERT_NE(dialog, nullptr);
            testkit::typeFileName(dialog, program);
        });
        QTest::mouseClick(form.findChild<QPushButton *>("Button1"), Qt::LeftButton);
        ASSERT_EQ(form.lines(), (QStringList{"/bin/true", program}));

        dialogs->shown.clear();
        // The question comes up inside the closing click or key press, so its answer has to be set
        // before.
        dialogs->answer(c.answer);
        if (QString(c.way) == "Escape")
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(form.findChild<QPushButton *>("Button3"), Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QStringLiteral("程序清单已改动，是否保存？"));
        EXPECT_EQ(form.isVisible(), c.open);
        // One line was stored at the start; saving makes it two, while No and Cancel leave it at
        // one.
        EXPECT_EQ(ExternalProgramRunner(*system, "T").load().size(), c.saved ? 2 : 1);
        if (c.open)
            EXPECT_EQ(form.lines().size(), 2);
    }

    ExternalProgramRunner(*system, "T").save({"/bin/true"});
    Tlrunexef unchanged(*system, "T");
    unchanged.show();
    dialogs->shown.clear();
    QTest::mouseClick(unchanged.findChild<QPushButton *>("Button3"), Qt::LeftButton);
    EXPECT_FALSE(unchanged.isVisible());
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}
