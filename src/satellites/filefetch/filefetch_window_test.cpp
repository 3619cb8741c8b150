// The window of filefetch: it runs by itself a moment after it shows.
#include "satellites/filefetch/filefetch_window.h"

#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "sampledata/sample_books.h"
#include "satellites/common/window_shot.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;

namespace {

// Runs the real window on a marked sample export and waits for finished() instead of a fixed time.
TEST(FilefetchWindow, CopiesAndClosesByItself)
{
    ad::testkit::TempInstall install;
    ad::testkit::ScriptedDialogsGuard dialogs;
    const QString folder = install.tempPath() + "/lc";
    sd::Options options;
    options.lines = sd::kTinyLines;
    sd::generateFolder(options, sd::Format::Langchao, folder);
    {
        // The connection is closed at the end of the block, before the window's job looks up the
        // marked template.
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner runner(*system, ad::import::delivered::Text);
        runner.save({"filefetch"});
        ad::import::DataLink(*system, ad::import::delivered::Text).recordPath(folder);
        runner.mark();
    }
    filefetch::Tlc5copyfilef window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("浪潮5.5"));
    const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    QEventLoop loop;
    // finished() is emitted after a failed job too, so the loop ends either way and succeeded()
    // tells the two apart.
    QObject::connect(&window, &filefetch::Tlc5copyfilef::finished, &loop, &QEventLoop::quit);
    window.show();
    // Due at 0 ms, well ahead of the window's own 1000 ms timer, so the picture is started while
    // the window is still open.
    if (!out.isEmpty())
        QTimer::singleShot(0, &window, [&] { saveWindowShot(window, out + "/filefetch_window.png"); });
    loop.exec();
    EXPECT_TRUE(window.succeeded());
    EXPECT_FALSE(window.isVisible());
    // A successful run must show no box, or the flow would wait for someone to close it.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    EXPECT_EQ(QDir(folder).entryList({"MHTMP_*"}, QDir::Files, QDir::Name),
              (QStringList{"MHTMP_LSKMZD0001.TXT", "MHTMP_LSPZK10001.TXT", "MHTMP_LSPZK10002.TXT"}));
}

} // namespace
