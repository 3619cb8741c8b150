#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <functional>
#include <map>

namespace adtool {

struct Context {
    QString home;          // installation folder (trailing '/'), may be empty
    QStringList args;      // arguments after the subcommand name
    QTextStream &out;
    QTextStream &err;

    // Fails with a message when no installation folder is known.
    QString requireHome() const;
};

struct Command {
    QString name;
    QString usage;    // argument synopsis
    QString summary;  // one line, Chinese
    std::function<int(Context &)> run;
    // The command checks its own options and answers --help itself (its
    // options depend on its first argument).
    bool ownOptions = false;
};

std::map<QString, Command> &commands();

struct Registrar {
    explicit Registrar(Command c) { commands()[c.name] = std::move(c); }
};

// An action of a command ("adtool paper redo …") that lives in a file of its
// own: the command's dispatcher falls back to it, and its synopsis counts
// towards the command's known options and help.
struct Subcommand {
    QString command;
    QString action;
    QString usage;  // synopsis after the action name
    std::function<int(Context &, QStringList args)> run;
};

std::map<QString, std::map<QString, Subcommand>> &subcommands();

struct SubRegistrar {
    explicit SubRegistrar(Subcommand s) { subcommands()[s.command][s.action] = std::move(s); }
};

// Runs the registered action named by args[0] with the rest of args; -1
// when the command has no such action.
int runSubcommand(const QString &command, Context &c, const QStringList &args);
// " | action usage" of every registered action of a command, for messages.
QString subcommandUsage(const QString &command);

// Thrown by a command for a usage or input error: printed, exit code 2.
struct UsageError {
    QString message;
};

// DATA/<key>.db of the installation. Throws a UsageError when the key holds
// a path or the database does not exist.
QString projectDatabasePath(const Context &c, const QString &key);

// Takes "NAME value" out of args; empty when the option is absent.
QString takeOption(QStringList &args, const QString &name);

// Takes --from and --to (yyyymmdd) out of args: each a real date, the first
// not after the second. Empty when absent; required ones must be there.
struct DateRange {
    QString from, to;
};
DateRange takeDateRange(QStringList &args, bool required);

// Throws a UsageError with the problem, if there is one: the checks of
// input_checks.h answer a problem text.
void refuseProblem(const QString &problem);

// Takes --from and --to as months (yyyymm): each a real month, the first
// not after the second. Empty when absent; required ones must be there.
DateRange takeMonthRange(QStringList &args, bool required);

// Takes an option naming a picture to save (--show): a file in a folder that
// exists, never a folder, a device, a FIFO or a link to one, refused before
// any work is done.
QString takeShotOption(QStringList &args, const QString &name = QStringLiteral("--show"));

// The text (UTF-8) of a small input file named on the command line: an
// entry, a formula, a mapping or a list of pairs. Refused (UsageError,
// naming the file) when it is no regular readable file or larger than
// maxBytes, before anything is read.
QString readSmallTextFile(const QString &path, const QString &what, qint64 maxBytes = 4 * 1024 * 1024);

// Refuses (UsageError) an output file named on the command line that may
// not be written (app::outputFileProblem); call it before any work.
void refuseOutputFile(const QString &path, const QString &what = QStringLiteral("截图文件"));

// A value as one cell of tab-separated output: money with two decimals,
// tabs and line breaks of texts as blanks.
QString tsvCell(const QVariant &v);

} // namespace adtool

#define AD_CONCAT2(a, b) a##b
#define AD_CONCAT(a, b) AD_CONCAT2(a, b)
#define AD_COMMAND(...) static adtool::Registrar AD_CONCAT(adtoolRegistrar_, __LINE__)(adtool::Command{__VA_ARGS__})
#define AD_SUBCOMMAND(...) \
    static adtool::SubRegistrar AD_CONCAT(adtoolSubRegistrar_, __LINE__)(adtool::Subcommand{__VA_ARGS__})
