// The window of acctchain with 路径自动寻找 on a template marked by the flow.
#include "satellites/acctchain/acctchain_window.h"

#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "sampledata/sample_books.h"
#include "satellites/common/window_shot.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;

namespace {

TEST(AcctchainWindow, FindsThePackageOfTheMarkedTemplate)
{
    // Declared first, so it is destroyed last: the package folder and the database used below both
    // lie in this installation.
    ad::testkit::TempInstall install;
    ad::testkit::ScriptedDialogsGuard dialogs;
    const QString package = install.tempPath() + "/jz";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Jiuzhang, package);
    {
        // The template reads the chained tables in ZHENG.
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner runner(*system, ad::import::delivered::Dbase);
        runner.save({"acctchain", "vouchchain"});
        // The template is pointed at ZHENG, yet the window is expected to show its parent: the
        // search has to step from the recorded folder up to the package.
        ad::import::DataLink(*system, ad::import::delivered::Dbase).recordPath(package + "/ZHENG");
        runner.mark();
    }
    acctchain::Tkmchuanf window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("科目串联"));
    EXPECT_TRUE(window.checkBox()->isChecked());
    EXPECT_EQ(window.browser()->folder(), package);
    window.browser()->setFolder(install.tempPath());  // ignored while the box is set
    // Found by the object name given in the window's constructor. The results are checked straight
    // after the click, so the run has to finish within it.
    window.findChild<QPushButton *>("Button1")->click();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("科目串联完成"))) << dialogs->last().toStdString();
    EXPECT_TRUE(QFile::exists(package + "/ZHENG/km.dbf"));
    EXPECT_TRUE(QFile::exists(package + "/ZHENG/BB112301.dbf"));

    // Taken just when the variable names a folder; an ordinary test run never shows the window.
    if (const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !out.isEmpty()) {
        window.browser()->setFolder(package);
        window.show();
        // Lets the pending show and paint events run, or the picture could be taken of a window
        // not yet drawn.
        QCoreApplication::processEvents();
        EXPECT_TRUE(saveWindowShot(window, out + "/acctchain_window.png"));
    }
}

} // namespace
