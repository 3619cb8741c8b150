#include "testkit/adtool_run.h"
#include "testkit/process_end.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ad::testkit {

QString adtoolPath()
{
    return QDir::cleanPath(QStringLiteral(AD_BINARY_DIR) + QStringLiteral("/tools/adtool/adtool"));
}

ToolRun runAdtool(const QStringList &args)
{
    QProcess p;
    p.start(adtoolPath(), args);
    return finish(p);
}

ToolRun runAdtool(const QString &home, const QStringList &args)
{
    return runAdtool(QStringList{"--home", home} + args);
}

KilledRun runAdtoolKilledAt(const QStringList &args, qint64 killAt, const QString &countFile,
                            const QString &tempFolder)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (killAt > 0)
        env.insert("ADTOOL_KILL_AT_COMMIT", QString::number(killAt));
    if (!countFile.isEmpty())
        env.insert("ADTOOL_COMMIT_COUNT_FILE", countFile);
    env.insert("TMPDIR", tempFolder);
    run.setProcessEnvironment(env);
    run.start(adtoolPath(), args);
    run.waitForFinished(-1);
    // Killed on purpose at a commit, or not: never a memory fault.
    expectCleanEnd("adtool " + args.value(2), QString::fromUtf8(run.readAllStandardError()));
    return {run.exitStatus() == QProcess::CrashExit, run.exitCode(), QString::fromUtf8(run.readAllStandardOutput())};
}

QString adtool(const QString &home, const QStringList &args)
{
    const ToolRun r = runAdtool(home, args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return r.out;
}

BoundedRun runBounded(const QString &program, const QStringList &args, int addressMegabytes, int ceilingSeconds)
{
    BoundedRun run;
    // The hang guard, not a timing: a sanitized build runs up to ten times
    // slower where it allocates much (a large document's tree).
    if (sanitized())
        ceilingSeconds *= 10;
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath("out")), errPath = QFile::encodeName(dir.filePath("err"));
    QList<QByteArray> argv8{QFile::encodeName(program)};
    for (const QString &a : args)
        argv8 << a.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Under AddressSanitizer the bound is its cap on resident memory (the
    // address space it reserves is far beyond any bound): set before the
    // fork, where the environment may still be changed.
    const QByteArray asanBefore = qgetenv("ASAN_OPTIONS");
    if (sanitized())
        qputenv("ASAN_OPTIONS", asanBefore + (asanBefore.isEmpty() ? "" : ":") +
                                    QByteArray("hard_rss_limit_mb=") + QByteArray::number(int(residentBound(addressMegabytes))));
    const pid_t pid = fork();
    if (sanitized())
        qputenv("ASAN_OPTIONS", asanBefore);
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (!sanitized()) {
            const rlim_t bytes = rlim_t(addressMegabytes) * 1024 * 1024;
            const rlimit bound{bytes, bytes};
            setrlimit(RLIMIT_AS, &bound);
        }
        // A run that spins is stopped by the processor time it takes, which
        // a busy machine does not stretch as it stretches the wall clock.
        const rlimit cpu{rlim_t(ceilingSeconds), rlim_t(ceilingSeconds) + 5};
        setrlimit(RLIMIT_CPU, &cpu);
        const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    // A descriptor of the child's end, to wait for with a ceiling: one that
    // waits without working (a blocked read) is stopped at ten times the
    // ceiling on the wall clock.
    const int ends = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd fd{ends, POLLIN, 0};
    if (ends >= 0 && poll(&fd, 1, ceilingSeconds * 10 * 1000) == 0) {
        run.ended = false;
        kill(pid, SIGKILL);
    }
    if (ends >= 0)
        close(ends);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (signal == SIGXCPU || signal == SIGKILL)
        run.ended = false;
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    auto text = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    run.out = text(dir.filePath("out"));
    run.err = text(dir.filePath("err"));
    // The guard's own stop is no crash.
    expectCleanEnd(program + " " + args.join(' '), run.err, signal == SIGXCPU || signal == SIGKILL ? 0 : signal);
    return run;
}

BoundedRun runAdtoolBounded(const QStringList &args, int addressMegabytes, int ceilingSeconds)
{
    return runBounded(adtoolPath(), args, addressMegabytes, ceilingSeconds);
}

QVector<QMap<QString, QString>> tabTable(const QString &out, bool lowerCaseNames, QStringList *header)
{
    QVector<QMap<QString, QString>> rows;
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return rows;
    QStringList names = lines.first().split('\t');
    if (lowerCaseNames)
        for (QString &n : names)
            n = n.toLower();
    if (header)
        *header = names;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        QMap<QString, QString> r;
        for (int c = 0; c < names.size(); ++c)
            r[names[c]] = cells.value(c);
        rows << r;
    }
    return rows;
}

} // namespace ad::testkit
