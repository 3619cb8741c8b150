// The README's first run, word for word, on a new account: the commands as
// printed, run by a shell in the build folder with a home of their own and
// no configuration at all, each ending well; and the help texts the tools
// print point only to commands that work as printed.
#include "testkit/adtool_run.h"
#include "testkit/process_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// The indented command lines below the README's paragraph on the first run.
QStringList readmeFirstRunCommands()
{
    QFile f(QStringLiteral(AD_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QStringList commands;
    bool inParagraph = false;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("A first run on a new account"))) {
            inParagraph = true;
            continue;
        }
        if (!inParagraph)
            continue;
        if (line.startsWith("    ")) {
            commands << line.trimmed();
        } else if (!commands.isEmpty() && !line.trimmed().isEmpty()) {
            break;
        }
    }
    return commands;
}

struct ShellRun {
    int code = -1;
    QString out, err;
};

ShellRun runInBuildFolder(const QString &command, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral(AD_BINARY_DIR));
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    // A ceiling against a hang, not a timing.
    const ad::testkit::ToolRun ran = ad::testkit::finish(p, 300000);
    return {ran.code, ran.out, ran.err};
}

} // namespace

TEST(ReadmeFirstRun, WorksWordForWordOnANewAccount)
{
    const QStringList commands = readmeFirstRunCommands();
    ASSERT_GE(commands.size(), 3) << "no first run found in the README";
    EXPECT_TRUE(commands.first().contains("adinstall")) << "the first run does not begin with the installation";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A new account: its own home, nothing recorded anywhere.
    env.insert("HOME", home.path());
    for (const char *name : {"AUDITDESK_CONFIG_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "offscreen");

    for (const QString &command : commands) {
        SCOPED_TRACE(command.toStdString());
        const QString program = command.section(' ', 0, 0);
        EXPECT_TRUE(QFileInfo(QStringLiteral(AD_BINARY_DIR "/") + program).isExecutable())
            << program.toStdString() << " is not built where the README says";
        // The program's own window is the README's last step, not run here.
        if (program.endsWith("/auditdesk"))
            continue;
        const ShellRun r = runInBuildFolder(command, env);
        ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        if (command.contains(" tb ")) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("1001"))) << r.out.toStdString();
        }
    }
    // Everything went to the new home.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/auditdesk/DATA/mhsys.db"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.config/mhsoft"));

    // A same-voucher sample on these books: 往来库 dates its vouchers by 日期
    // and gives whole vouchers; 科目余额库 has no voucher and says so.
    const QRegularExpression project(QStringLiteral("--project (\\S+)"));
    QString key;
    for (const QString &command : commands)
        if (const auto m = project.match(command); m.hasMatch())
            key = m.captured(1);
    ASSERT_FALSE(key.isEmpty());
    const QString sample = QStringLiteral("tools/adtool/adtool sample --project %1 --method pps --kind 0 --risk 5 "
                                          "--error 10 --seed 7 --same-voucher ")
                               .arg(key);
    ShellRun r = runInBuildFolder(sample + QStringLiteral("--target 往来库 --field 借方金额"), env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("样本对象=PPS抽样"))) << r.out.toStdString();
    r = runInBuildFolder(sample + QStringLiteral("--target 科目余额库 --field 年初借方余额"), env);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("科目余额库没有凭证日期、凭证编号字段，不能按同张凭证抽样"));
}

// Where a command's help names another command for more, that command
// prints its help and ends well.
TEST(ReadmeFirstRun, HelpTextsPointOnlyToCommandsThatWork)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const ad::testkit::ToolRun all = ad::testkit::runAdtool({"--help"});
    ASSERT_EQ(all.code, 0);
    static const QRegularExpression pointer(QStringLiteral("adtool ([a-z-]+(?: [a-z-]+)*) --help"));
    QStringList pointed;
    for (auto it = pointer.globalMatch(all.out); it.hasNext();)
        pointed << it.next().captured(1);
    pointed.removeDuplicates();
    for (const QString &command : pointed) {
        SCOPED_TRACE(command.toStdString());
        if (command == "CMD")
            continue;
        const ad::testkit::ToolRun r = ad::testkit::runAdtool(command.split(' ') + QStringList{"--help"});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.trimmed().isEmpty());
    }
    // Placeholders read in Chinese, as everywhere else.
    static const QRegularExpression english(QStringLiteral("\\b(KEY|PHASE|BOOK|SHEET|FOLDER|DIR|FILE|OUT|VALUE|ID)\\b"));
    const QStringList lines = all.out.split('\n');
    for (const QString &line : lines)
        EXPECT_FALSE(english.match(line).hasMatch()) << line.toStdString();
}
