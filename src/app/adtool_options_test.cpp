/*
 * Runs the real adtool program as child processes and checks its exit codes, stdout and stderr.
 * The command list is read from the tool's own help, so a newly listed command is covered without
 * editing the test. Runs are started together in a bare environment against a temporary
 * installation, and their results are matched to the arguments by position.
 */
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ad;

namespace {

// adtool as a cron job or a server would start it: no display, no session.
// The runs go in parallel and the results come back in order.
std::vector<testkit::ToolRun> bareRuns(const QList<QStringList> &argLists)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList &args : argLists) {
        // QProcess cannot be copied or moved, so the vector holds pointers.
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessEnvironment(env);
        running.back()->start(testkit::adtoolPath(), args);
        // Closes the child's stdin: a command that reads input gets end of file and does not wait
        // forever.
        running.back()->closeWriteChannel();
    }
    std::vector<testkit::ToolRun> out;
    for (auto &p : running)
        out.push_back(testkit::finish(*p));
    return out;
}

// Takes the first word of help lines indented by exactly two blanks; a deeper indent fails because
// the third character must not be blank.
QStringList subcommands()
{
    QStringList names;
    static const QRegularExpression line(QStringLiteral("^  (\\S+)"));
    for (const QString &l : testkit::runAdtool({"--help"}).out.split('\n'))
        if (auto m = line.match(l); m.hasMatch())
            names << m.captured(1);
    return names;
}

} // namespace

TEST(AdtoolOptions, EveryCommandHasHelpAndRefusesUnknownOptions)
{
    testkit::TempInstall install;
    const QStringList names = subcommands();
    // Guards against a help text that no longer parses: with an empty list the loop below would
    // pass without checking anything.
    ASSERT_TRUE(names.contains("passwords"));
    ASSERT_TRUE(names.contains("project"));
    QList<QStringList> runs;
    for (const QString &name : names)
        runs << QStringList{"--home", install.root(), name, "--help"}
             << QStringList{"--home", install.root(), name, "--no-such-option"};
    const auto results = bareRuns(runs);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        SCOPED_TRACE(name.toStdString());
        // Two runs were queued per command, so command 3 has its help at 6 and its bad option at
        // 7.
        const auto &help = results[2 * i];
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.startsWith("用法：adtool [--home 安装文件夹] " + name + " ")) << help.out.toStdString();
        EXPECT_EQ(help.err, "");

        // Nothing runs: the usage goes to stderr and the exit code is 2.
        const auto &bad = results[2 * i + 1];
        EXPECT_EQ(bad.code, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_TRUE(bad.err.startsWith("未知选项：--no-such-option\n用法：adtool [--home 安装文件夹] " + name + " "))
            << bad.err.toStdString();
    }
}

TEST(AdtoolOptions, SuccessWritesNothingToStderrWithoutASession)
{
    testkit::TempInstall install;
    const QList<QStringList> runs = {
        {"--home", install.root(), "project", "list"},
        {"--home", install.root(), "passwords", "list"},
        {"--home", install.root(), "sql", install.dataPath() + "mhsys.db", "SELECT COUNT(*) FROM zpassword"},
        // A real error still reaches stderr.
        {"--home", install.root(), "project", "delete", "999"},
    };
    const auto results = bareRuns(runs);
    // The first three runs must stay silent; index 3 is the deliberate failure checked below.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(runs[i].join(' ').toStdString());
        EXPECT_EQ(results[i].code, 0);
        EXPECT_EQ(results[i].err, "");
    }
    const auto &failed = results[3];
    EXPECT_NE(failed.code, 0);
    EXPECT_NE(failed.err, "");
}
