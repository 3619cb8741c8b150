// Test support: with ADTOOL_KILL_AT_COMMIT=N the process kills itself just
// before the Nth commit of any of its SQLite connections, so a test can cut a
// run at each of its durable states in turn, the same way on every machine.
// With ADTOOL_COMMIT_COUNT_FILE=F the number of commits is written to F when
// the process exits normally.
#include <QByteArray>
#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sqlite3.h>

namespace {

std::atomic<long long> g_commits{0};
long long g_killAt = 0;

int countCommit(void *)
{
    const long long n = ++g_commits;
    if (g_killAt > 0 && n >= g_killAt)
        std::raise(SIGKILL);
    return 0;
}

int installHook(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    sqlite3_commit_hook(db, countCommit, nullptr);
    return SQLITE_OK;
}

void writeCount()
{
    QFile f(QString::fromLocal8Bit(qgetenv("ADTOOL_COMMIT_COUNT_FILE")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(g_commits.load()));
}

const bool g_installed = [] {
    g_killAt = qEnvironmentVariableIntValue("ADTOOL_KILL_AT_COMMIT");
    const bool count = qEnvironmentVariableIsSet("ADTOOL_COMMIT_COUNT_FILE");
    if (g_killAt <= 0 && !count)
        return false;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(installHook));
    if (count)
        std::atexit(writeCount);
    return true;
}();

} // namespace
