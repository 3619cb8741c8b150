// 在外部程序中打开 clicked on a paper's tool bar on an X display (ctest's
// external_program_on_screen_* runs, under openbox at both screen sizes):
// the paper's status line says what is starting while the office program
// starts, and a failure names the program. A small script stands in for
// LibreOffice, so the test does not hang on its start-up time; with
// AD_EXTERNAL_PROGRAM naming the real soffice the same run checks it by hand.
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "testkit/event_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/scripted_dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// A stand-in soffice in its own folder put first on PATH: it runs until the
// test lets it go (however slow the machine), then says what it was given
// and ends with `code`.
class StandInOffice {
public:
    StandInOffice(const QString &folder, int code)
        : m_path(folder + "/soffice"), m_release(folder + "/release"), m_oldPath(qgetenv("PATH"))
    {
        QFile script(m_path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.1; done\n"
                                    "echo \"无法载入 $3\" >&2\nexit %2\n")
                         .arg(m_release)
                         .arg(code)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", folder.toUtf8() + ":" + m_oldPath);
    }
    ~StandInOffice()
    {
        release();
        qputenv("PATH", m_oldPath);
    }
    const QString &path() const { return m_path; }
    void release() const { QFile(m_release).open(QIODevice::WriteOnly); }

private:
    QString m_path;
    QString m_release;
    QByteArray m_oldPath;
};

class ExternalProgramOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = qEnvironmentVariable("AD_WINDOW_MANAGER_MISSING"); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        if (qEnvironmentVariable("AD_WINDOW_MANAGER").isEmpty())
            GTEST_SKIP() << "runs under scripts/with-window-manager (xvfb-run and openbox)";
        book = office::Workbook::create(folder.path() + "/往来底稿.xlsx");
        book->save();
        window = std::make_unique<office::PaperWindow>(book.get());
        window->resize(700, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    }
    // A click on the tool bar's 在外部程序中打开, as the user makes it.
    void clickOpenExternally()
    {
        auto *bar = window->findChild<QToolBar *>("paperToolBar");
        ASSERT_NE(bar, nullptr);
        QAction *external = nullptr;
        for (QAction *a : bar->actions())
            if (a->objectName() == "openExternally")
                external = a;
        ASSERT_NE(external, nullptr);
        QWidget *button = bar->widgetForAction(external);
        ASSERT_NE(button, nullptr);
        testkit::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Runs the event loop until `ms` have passed since `since` started.
    static void until(const QElapsedTimer &since, int ms)
    {
        testkit::waitFor([&] { return since.elapsed() >= ms; }, ms + 1000);
    }

    QTemporaryDir folder;
    testkit::ScriptedDialogsGuard dialogs;
    std::unique_ptr<office::Workbook> book;
    std::unique_ptr<office::PaperWindow> window;
};

// While the program starts, the status line names it and the file, at 0.7 s
// and at 3 s; it goes when the program is done, with no message.
TEST_F(ExternalProgramOnScreen, StatusLineWhileTheOfficeProgramStarts)
{
    const QString real = qEnvironmentVariable("AD_EXTERNAL_PROGRAM");
    std::unique_ptr<StandInOffice> office;
    if (real.isEmpty())
        office = std::make_unique<StandInOffice>(folder.path(), 0);
    const QString program = real.isEmpty() ? office->path() : real;
    QElapsedTimer clock;
    clock.start();
    clickOpenExternally();
    for (int at : {700, 3000}) {
        until(clock, at);
        EXPECT_TRUE(status().contains(program) && status().contains(QStringLiteral("往来底稿.xlsx")))
            << at << " ms: “" << status().toStdString() << "”";
    }
    if (!real.isEmpty())
        return;  // the real program stays open until the user closes it
    office->release();
    EXPECT_TRUE(testkit::waitFor([&] { return status().isEmpty(); }, 30000)) << status().toStdString();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}

// A program that ends with an error: a message naming it and what it said.
TEST_F(ExternalProgramOnScreen, AFailureNamesTheProgram)
{
    StandInOffice office(folder.path(), 81);
    clickOpenExternally();
    EXPECT_TRUE(status().contains(office.path())) << status().toStdString();
    office.release();
    ASSERT_TRUE(testkit::waitFor([&] { return !dialogs->shown.isEmpty(); }, 30000)) << "no message";
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("外部程序 %1 打开“往来底稿.xlsx”时出错（退出码 81）").arg(office.path())))
        << dialogs->last().toStdString();
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("无法载入"))) << dialogs->last().toStdString();
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
}

} // namespace
