// The window of textload as a user drives it.
#include "satellites/textload/textload_window.h"

#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "sampledata/sample_books.h"
#include "satellites/common/window_shot.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"


#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;

namespace {

TEST(TextloadWindow, OpensAtTheMarkedTemplatesFolderAndRunsTheThreeSteps)
{
    ad::testkit::TempInstall install;
    ad::testkit::ScriptedDialogsGuard dialogs;
    const QString folder = install.tempPath() + "/lc";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Langchao, folder);
    {
        // The database handle lives only in this block, so it is gone before the window is built.
        // The window is given no folder, so the path recorded and marked here is what it must open
        // at.
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner runner(*system, ad::import::delivered::Text);
        runner.save({"textload"});
        ad::import::DataLink(*system, ad::import::delivered::Text).recordPath(folder);
        runner.mark();
    }
    textload::Ttextloadf1 window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("浪潮5专门化处理"));
    EXPECT_EQ(window.browser()->folder(), folder);
    EXPECT_TRUE(window.browser()->fileNames().contains("LSTABLE.TXT"));

    // Button1 runs all three steps on the folder already shown. The same window is then asked for
    // its file names, without being reopened or given the folder again.
    window.findChild<QPushButton *>("Button1")->click();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("完成浪潮TXT会计数据导入至ACCESS库工作。"))) << dialogs->last().toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/LC5ACC.db"));
    EXPECT_TRUE(window.browser()->fileNames().contains("LSPZK0.TXT"));
    // The first step is pressed alone on the folder the full run has already worked on, so it must
    // also succeed over existing results.
    window.findChild<QPushButton *>("bsSkinButton1")->click();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("完成第一步"))) << dialogs->last().toStdString();

    // The picture is taken only when the variable names a folder; the pending events are handled
    // first, so that the shown window has been laid out and painted.
    if (const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !out.isEmpty()) {
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(saveWindowShot(window, out + "/textload_window.png"));
    }
}

} // namespace
