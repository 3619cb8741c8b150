// The program's own databases beside a file dialog on DATA, the readers of
// client files, and adtool run beside the program: SQLite's locks stay,
// adtool deletes no live write-ahead log, and every committed change is
// still there after a restart.
#include "import/template_library.h"
#include "platform/sources/data_source.h"
#include "platform/sources/sqlite_source.h"
#include "platform/sys/client_file.h"
#include "platform/ui/file_dialogs.h"
#include "testkit/adtool_run.h"
#include "testkit/database_locks.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

using namespace ad;
namespace locks = testkit::locks;

namespace {

// Runs `open`, which shows a file dialog and blocks until it closes; once
// the dialog's list has typed `files` of `folder` (or has loaded the
// folder when no files are named), `look` sees it, then it is cancelled.
bool whileFileDialog(const std::function<void()> &open, const QString &folder, const QStringList &files,
                     const std::function<void(QFileDialog *)> &look)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (seen || !dialog || !dialog->isVisible())
            return;
        seen = true;
        poll.stop();
        const QPointer<QFileDialog> shown(dialog);
        EXPECT_TRUE(testkit::waitFor([&] {
            return !shown || (files.isEmpty() ? shown->findChild<QFileSystemModel *>() != nullptr
                                              : locks::typed(shown, folder, files));
        }, 60000)) << locks::typesOf(shown, folder, files).toStdString();
        if (shown)
            look(shown);
        if (shown)
            shown->reject();
    });
    poll.start(20);
    open();
    poll.stop();
    return seen;
}

class LiveDatabaseLocks : public app::StartedProgram {};

} // namespace

TEST_F(LiveDatabaseLocks, FileDialogsAndReadersKeepTheLocksAndAdtoolBesideLosesNothing)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const QString key = openNewProject(QStringLiteral("甲公司"));
    const QString data = install.dataPath();
    const QString system = data + "mhsys.db", project = data + key + ".db";
    db::DatabasePtr mh = app::dataModule().database("mh");
    db::DatabasePtr own = app::dataModule().database(app::state().xmalias);
    ASSERT_EQ(QFileInfo(own->path()).canonicalFilePath(), QFileInfo(project).canonicalFilePath());
    own->scalar("SELECT COUNT(*) FROM sqlite_master");
    ASSERT_GT(locks::held(system), 0) << "the program holds no lock on mhsys.db to begin with";
    ASSERT_GT(locks::held(project), 0) << "the program holds no lock on the project to begin with";
    // A descriptor of the file closed outside SQLite drops every lock the
    // process holds on it. How many SQLite holds varies with what its
    // connections are doing, so only "none left" is a fault.
    const auto expectLocksKept = [&](const char *after) {
        EXPECT_GT(locks::held(system), 0) << "mhsys.db after " << after;
        EXPECT_GT(locks::held(project), 0) << "the project after " << after;
    };

    // Every dialog of the program is one of these four, here on DATA with
    // the live databases in view.
    const QStringList live{QStringLiteral("mhsys.db"), QFileInfo(project).fileName()};
    struct Dialog {
        const char *name;
        std::function<void()> open;
        bool listsFiles;
    };
    const Dialog dialogs[] = {
        {"open", [&] { ui::FileDialogs::getOpenFileName(bar, QStringLiteral("路径浏览"), system, QStringLiteral("数据库文件 (*.db *.DB)")); }, true},
        {"open several", [&] { ui::FileDialogs::getOpenFileNames(bar, QStringLiteral("选择文件"), data); }, true},
        {"save", [&] { ui::FileDialogs::getSaveFileName(bar, QStringLiteral("保存"), data + "new.db"); }, true},
        {"folder", [&] { ui::FileDialogs::getExistingDirectory(bar, QStringLiteral("文件路径"), data); }, false},
    };
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(whileFileDialog(d.open, data, d.listsFiles ? live : QStringList{}, [&](QFileDialog *dialog) {
            if (d.listsFiles)
                // Typed by name; a type read from the content means the file was opened.
                EXPECT_EQ(locks::typesOf(dialog, data, live),
                          QStringLiteral("mhsys.db=数据库文件, %1=数据库文件").arg(live[1]));
            expectLocksKept(d.name);
        })) << "no dialog showed";
    }

    // The readers of client files, pointed at the program's own databases.
    EXPECT_TRUE(sources::SqliteSource::isSqliteFile(system));
    expectLocksKept("isSqliteFile");
    {
        QFile file;
        QString why;
        EXPECT_FALSE(sys::openClientFile(file, project, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("本程序正在使用的数据库"))) << why.toStdString();
    }
    expectLocksKept("openClientFile");
    // A write-ahead log beside it made the reader copy the file by bytes.
    ASSERT_GT(QFileInfo(system + "-wal").size(), 0);
    {
        auto source = sources::openSource(sources::Kind::Access, system);
        EXPECT_TRUE(source->tables().contains(QStringLiteral("SJXMK"), Qt::CaseInsensitive));
    }
    expectLocksKept("reading mhsys.db as a client source");

    // adtool beside the program: reads, then a change by the program.
    testkit::adtool(install.root(), {"project", "list"});
    testkit::adtool(install.root(), {"template", "list"});
    EXPECT_EQ(locks::deletedBeside(system), QStringList{});
    EXPECT_EQ(locks::deletedBeside(project), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(system + "-wal"));
    expectLocksKept("adtool");
    import::TemplateLibrary(*mh).copy(QStringLiteral("标准SQLite格式"), QStringLiteral("锁后复制的模板"));
    own->exec("CREATE TABLE kept_after_adtool (x INTEGER); INSERT INTO kept_after_adtool VALUES (7)");
    EXPECT_TRUE(testkit::adtool(install.root(), {"template", "list"}).contains(QStringLiteral("锁后复制的模板")))
        << "adtool does not see what the program committed";

    // Restart: every connection closed, the files opened afresh.
    mh.reset();
    own.reset();
    program.reset();
    auto reopenedSystem = db::Database::open(system);
    EXPECT_TRUE(import::TemplateLibrary(*reopenedSystem).exists(QStringLiteral("锁后复制的模板")));
    auto reopenedProject = db::Database::open(project);
    EXPECT_EQ(reopenedProject->scalar("SELECT x FROM kept_after_adtool").toInt(), 7);
}
