// adtool: the support and test tool. Each subcommand calls the same code as
// the program's windows.
#include "command.h"
#include "echoed_messages.h"
#include "stale_ledger.h"
#include "app/input_checks.h"
#include "import/odbc_setup.h"
#include "platform/db/database.h"
#include "platform/db/statement_log.h"
#include "platform/sys/heap_arenas.h"
#include "platform/sys/path_name.h"
#include "platform/sys/settings.h"
#include "platform/ui/guarded_application.h"
#include "platform/ui/style.h"
#include "reports/fetch_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

namespace adtool {

std::map<QString, Command> &commands()
{
    static std::map<QString, Command> table;
    return table;
}

std::map<QString, std::map<QString, Subcommand>> &subcommands()
{
    static std::map<QString, std::map<QString, Subcommand>> table;
    return table;
}

int runSubcommand(const QString &command, Context &c, const QStringList &args)
{
    if (args.isEmpty())
        return -1;
    const auto &actions = subcommands()[command];
    auto it = actions.find(args.first());
    if (it == actions.end())
        return -1;
    return it->second.run(c, args.mid(1));
}

QString subcommandUsage(const QString &command)
{
    QString out;
    for (const auto &[action, s] : subcommands()[command])
        out += " | " + action + (s.usage.isEmpty() ? QString() : " " + s.usage);
    return out;
}

QString Context::requireHome() const
{
    if (home.isEmpty())
        throw UsageError{QStringLiteral("未找到安装文件夹：请先运行 adinstall，或用 --home 指定")};
    return home;
}

QString projectDatabasePath(const Context &c, const QString &key)
{
    // The key names a file in DATA/; it must not reach outside that folder.
    if (key.contains('/') || key.contains('\\') || key.contains(".."))
        throw UsageError{QStringLiteral("项目名不能含路径：") + key};
    if (const QString problem = ad::sys::pathNameProblem(key, QStringLiteral("项目名")); !problem.isEmpty())
        throw UsageError{problem};
    const QString path = c.requireHome() + "DATA/" + key + ".db";
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("项目数据库不存在：%1\n项目编号是项目名称加年度（如 甲公司202301202312），"
                                        "adtool project list 列出已登记项目的编号")
                             .arg(path)};
    return path;
}

QString takeOption(QStringList &args, const QString &name)
{
    int i = args.indexOf(name);
    if (i < 0)
        return {};
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("选项 %1 缺少值").arg(name)};
    QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

DateRange takeDateRange(QStringList &args, bool required)
{
    DateRange r{takeOption(args, "--from"), takeOption(args, "--to")};
    if (required && (r.from.isEmpty() || r.to.isEmpty()))
        throw UsageError{QStringLiteral("缺少 --from 或 --to")};
    for (const auto &[name, value] : {std::pair{"--from", r.from}, std::pair{"--to", r.to}})
        if (!value.isEmpty() && !ad::app::dateProblem(value, QString()).isEmpty())
            throw UsageError{QStringLiteral("%1 “%2”不是日期（yyyymmdd）").arg(QLatin1String(name), value)};
    if (!r.from.isEmpty() && !r.to.isEmpty()) {
        if (const QString problem = ad::app::dateRangeProblem(r.from, r.to); !problem.isEmpty())
            throw UsageError{problem};
    }
    return r;
}

void refuseProblem(const QString &problem)
{
    if (!problem.isEmpty())
        throw UsageError{problem};
}

DateRange takeMonthRange(QStringList &args, bool required)
{
    DateRange r{takeOption(args, "--from"), takeOption(args, "--to")};
    if (required && (r.from.isEmpty() || r.to.isEmpty()))
        throw UsageError{QStringLiteral("缺少 --from 或 --to")};
    if (!r.from.isEmpty() && !r.to.isEmpty())
        refuseProblem(ad::app::monthRangeProblem(r.from, r.to));
    else if (!r.from.isEmpty())
        refuseProblem(ad::app::monthProblem(r.from, QStringLiteral("起始年月")));
    else if (!r.to.isEmpty())
        refuseProblem(ad::app::monthProblem(r.to, QStringLiteral("终止年月")));
    return r;
}

QString readSmallTextFile(const QString &path, const QString &what, qint64 maxBytes)
{
    refuseProblem(ad::app::inputFileProblem(path, what));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("读不到%1：%2").arg(what, path)};
    // Read one byte past the limit: the size a file states is not trusted.
    const QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        throw UsageError{QStringLiteral("%1“%2”超过 %3 MB，不像是%1").arg(what, path).arg(maxBytes / (1024 * 1024))};
    return QString::fromUtf8(bytes);
}

void refuseOutputFile(const QString &path, const QString &what)
{
    refuseProblem(ad::app::outputFileProblem(path, what));
}

QString takeShotOption(QStringList &args, const QString &name)
{
    const QString path = takeOption(args, name);
    if (!path.isEmpty())
        refuseOutputFile(path);
    return path;
}

QString tsvCell(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString().replace('\t', ' ').replace('\n', ' ');
}

// The options a command accepts are the ones its synopsis names.
static QSet<QString> optionsOf(const Command &c)
{
    QSet<QString> names;
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z0-9-]*"));
    const QString synopsis = c.usage + subcommandUsage(c.name);
    for (auto it = option.globalMatch(synopsis); it.hasNext();)
        names.insert(it.next().captured());
    return names;
}

static void printCommandHelp(QTextStream &out, const Command &c)
{
    out << "用法：adtool [--home 安装文件夹] " << c.name << " " << c.usage << subcommandUsage(c.name) << "\n\n"
        << c.summary << "\n";
}

// "--help" prints the command's usage; an option the command does not know
// is refused with its usage before anything runs. Returns -1 to go on.
static int checkArguments(const Command &c, const QStringList &args, QTextStream &out, QTextStream &err)
{
    static const QRegularExpression optionLike(QStringLiteral("^--[a-z][a-z0-9-]*$"));
    const QSet<QString> known = optionsOf(c);
    // A command with options of its own per first argument is checked up to
    // that argument only; it checks the rest itself.
    const QStringList checked = c.ownOptions ? args.mid(0, 1) : args;
    for (const QString &a : checked) {
        if (a == "--help" || a == "-h") {
            printCommandHelp(out, c);
            return 0;
        }
    }
    for (const QString &a : checked) {
        if (optionLike.match(a).hasMatch() && !known.contains(a)) {
            err << "未知选项：" << a << "\n";
            printCommandHelp(err, c);
            return 2;
        }
    }
    return -1;
}

static void printHelp(QTextStream &out)
{
    out << "用法：adtool [--home 安装文件夹] 子命令 [参数…] [--stale-ok]\n\n"
        << "--stale-ok：账簿早于凭证（凭证已重新转换）时仍按现有账簿输出；不给时读账簿的子命令退出码为 1\n\n子命令：\n";
    for (const auto &[name, c] : commands())
        out << "  " << name << " " << c.usage << subcommandUsage(name) << "\n      " << c.summary << "\n";
}

} // namespace adtool

int main(int argc, char **argv)
{
    ad::sys::boundHeapArenas();
    // Some subcommands touch widgets-based code; never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (a server, cron) Qt would warn about the missing
    // runtime folder on every run: give it a private one for this run.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/adtool-runtime-XXXXXX");
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    // Qt would take options of its own out of the arguments (with xcb,
    // "--name" of structure from-table): it sees only the program name.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    ad::ui::GuardedApplication app(qtArgc, argv);
    // Windows shown for --show carry the program's Chinese buttons.
    ad::ui::loadToolkitTranslations(app);
    ad::reports::installFetchHooks();
    QTextStream out(stdout), err(stderr);
    QString home;
    while (!args.isEmpty() && args.first().startsWith("--")) {
        QString opt = args.takeFirst();
        if (opt == "--help") {
            adtool::printHelp(out);
            return 0;
        }
        if (opt == "--home" && !args.isEmpty()) {
            home = ad::sys::withTrailingSlash(QDir(args.takeFirst()).absolutePath());
        } else {
            err << "未知选项：" << opt << "\n";
            return 2;
        }
    }
    if (args.isEmpty() || args.first() == "help") {
        adtool::printHelp(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    if (home.isEmpty())
        home = ad::sys::Settings::installPath();
    ad::import::odbc_setup::useProgramConfig();
    QString name = args.takeFirst();
    auto it = adtool::commands().find(name);
    if (it == adtool::commands().end()) {
        err << "未知子命令：" << name << "（adtool --help 列出全部）\n";
        return 2;
    }
    adtool::useStaleLedgerOption(args, err);
    if (int rc = adtool::checkArguments(it->second, args, out, err); rc >= 0)
        return rc;
    adtool::Context ctx{home, args, out, err};
    // Nobody is at a box adtool's windows would show: its text goes to the
    // error stream, a question is answered no, and a warning or an error
    // ends the command non-zero.
    adtool::EchoedMessages unattended(ctx, false);
    const ad::db::Doing doing("adtool " + name);
    try {
        int rc = it->second.run(ctx);
        out.flush();
        return rc == 0 && unattended.problems() > 0 ? 1 : rc;
    } catch (const adtool::UsageError &e) {
        out.flush();
        err << e.message << "\n";
        adtool::printCommandHelp(err, it->second);
        return 2;
    } catch (const ad::db::DbError &e) {
        out.flush();
        err << e.fullText() << "\n";
        return 1;
    } catch (const std::bad_alloc &) {
        // Reading a file names the file itself; this is for the rest.
        out.flush();
        err << QStringLiteral("内存不足，命令未能完成。") << "\n";
        return 1;
    } catch (const std::exception &e) {
        out.flush();
        err << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}
