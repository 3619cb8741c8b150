// The window of vouchchain with 路径自动寻找 on a template marked by the flow.
#include "satellites/vouchchain/vouchchain_window.h"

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

TEST(VouchchainWindow, ChainsTheVoucherFolderOfTheMarkedTemplate)
{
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
        // The recorded path already ends in ZHENG, while startFolder() adds ZHENG to the folder it
        // finds. The window must therefore show package/ZHENG, not ZHENG twice.
        ad::import::DataLink(*system, ad::import::delivered::Dbase).recordPath(package + "/ZHENG");
        runner.mark();
    }
    // The start folder is worked out during construction, so the template has to be marked before
    // this line.
    vouchchain::Tkmchuanf window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("凭证串联"));
    EXPECT_TRUE(window.checkBox()->isChecked());
    EXPECT_EQ(window.browser()->folder(), package + "/ZHENG");
    window.browser()->setFolder(install.tempPath());  // ignored while the box is set
    window.findChild<QPushButton *>("Button2")->click();
    EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("凭证串联完成"))) << dialogs->last().toStdString();
    // The closing message is the same when nothing was chained, so only these files prove that the
    // run took the package's folder and not the one just set.
    for (const char *chain : {"SKPZ.DBF", "FKPZ.DBF", "ZZPZ.DBF"})
        EXPECT_TRUE(QFile::exists(package + "/ZHENG/" + chain)) << chain;

    if (const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !out.isEmpty()) {
        // Puts the voucher folder back for the picture, as the browser was turned to the temporary
        // folder above.
        window.browser()->setFolder(package + "/ZHENG");
        window.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(saveWindowShot(window, out + "/vouchchain_window.png"));
    }
}

// A chosen folder without voucher files: the notice, then the run's end.
TEST(VouchchainWindow, AFolderWithoutVoucherFilesAsksForThePathAndEnds)
{
    ad::testkit::TempInstall install;
    ad::testkit::ScriptedDialogsGuard dialogs;
    vouchchain::Tkmchuanf window;
    // With the box cleared the run takes the browser's folder. Left set, it would look for a
    // marked template, which this installation does not have.
    window.checkBox()->setChecked(false);
    window.browser()->setFolder(install.tempPath());
    window.findChild<QPushButton *>("Button2")->click();
    QStringList said;
    // The texts of all dialogs are gathered, since last() would give only the closing one and miss
    // the notice and its place before it.
    for (const auto &m : dialogs->shown)
        said << m.text;
    EXPECT_EQ(said, QStringList({QStringLiteral("请指定凭证路径"), QStringLiteral("凭证串联完成")}));
}

} // namespace
