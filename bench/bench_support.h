#pragma once

#include <sys/resource.h>

#include "platform/db/database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace adbench {

// Peak resident memory of this process so far, in MB.
inline double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Voucher lines of the run: AD_BENCH_LINES, or the benchmark's own default.
inline qint64 benchLines(qint64 fallback)
{
    bool ok = false;
    const qint64 n = qEnvironmentVariable("AD_BENCH_LINES").toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

// Wall-clock seconds one call of f takes.
template <class F>
double timeSeconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of `clock` while f runs.
template <class F>
double clockSeconds(clockid_t clock, F &&f)
{
    auto now = [clock] {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double start = now();
    f();
    return now() - start;
}

// CPU seconds of this process (its helper threads included) while f runs:
// on a loaded machine the wall clock also counts the waits for a processor.
template <class F>
double cpuSeconds(F &&f)
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID, std::forward<F>(f));
}

// CPU seconds of the calling thread alone (the interface thread, not the
// reads beside it) while f runs.
template <class F>
double threadCpuSeconds(F &&f)
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID, std::forward<F>(f));
}

// The yardstick of the ledger benchmarks: one plain GROUP BY month, account
// scan of the vouchers.
inline const char *const kVoucherScanSql =
    "SELECT substr(PZRQ,1,6),KMBH,SUM(JFJE),SUM(DFJE) FROM PZK GROUP BY 1,2";

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Seconds of one run of sql on db, every row read to the end.
inline double querySeconds(ad::db::Database &db, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    auto st = db.prepare(sql);
    qint64 rows = 0;
    while (st.next())
        ++rows;
    benchmark::DoNotOptimize(rows);
    return t.nsecsElapsed() / 1e9;
}

// Seconds of one voucher scan, read to the end.
inline double voucherScanSeconds(ad::db::Database &db)
{
    return querySeconds(db, QString::fromLatin1(kVoucherScanSql));
}

// A plain statement timed twice over on the same file: in this process on
// the caller's connection, and in the sqlite3 shell with the same cache size.
// Both are warmed by one untimed run; each figure is the median of `runs`.
struct Yardstick {
    double seconds = 0;       // in process: what the ratios divide by
    double firstSeconds = 0;  // in process, the untimed warming run
    double shellSeconds = -1; // the sqlite3 shell; < 0 when it could not run
    QString shellNote;        // why the shell figure is missing
};

inline Yardstick measureYardstick(ad::db::Database &db, const QString &sql, int runs = 3)
{
    Yardstick y;
    y.firstSeconds = querySeconds(db, sql);
    std::vector<double> own;
    for (int i = 0; i < runs; ++i)
        own.push_back(querySeconds(db, sql));
    y.seconds = median(own);

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const char *file = sqlite3_db_filename(db.handle(), "main");
    if (shell.isEmpty()) {
        y.shellNote = QStringLiteral("sqlite3 shell not on PATH");
        return y;
    }
    if (!file || !*file) {
        y.shellNote = QStringLiteral("database has no file");
        return y;
    }
    QString script = QStringLiteral("PRAGMA cache_size = %1;\n.timer on\n")
                         .arg(db.scalar(QStringLiteral("PRAGMA main.cache_size")).toLongLong());
    for (int i = 0; i <= runs; ++i)
        script += sql + QStringLiteral(";\n");
    QProcess p;
    p.start(shell, {QStringLiteral("-readonly"), QStringLiteral("-batch"), QString::fromUtf8(file)});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        y.shellNote = QStringLiteral("sqlite3 shell failed: ") + QString::fromUtf8(p.readAllStandardError()).trimmed();
        return y;
    }
    // The shell's own timer ("Run Time: real S …") times the statement alone.
    std::vector<double> times;
    static const QRegularExpression real(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = real.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    if (times.size() < size_t(runs) + 1) {
        y.shellNote = QStringLiteral("sqlite3 shell printed no timings");
        return y;
    }
    times.erase(times.begin()); // the warming run
    y.shellSeconds = median(times);
    return y;
}

// Whether a ratio meets its goal from below (time / yardstick) or from
// above (yardstick / time).
enum class Direction { AtMost, AtLeast };

// Prints a yardstick's median in this process beside the shell's.
inline void reportYardstick(const char *name, const std::vector<Yardstick> &yardsticks, const char *sql)
{
    std::vector<double> own, shell;
    QString note;
    for (const auto &y : yardsticks) {
        own.push_back(y.seconds);
        if (y.shellSeconds >= 0)
            shell.push_back(y.shellSeconds);
        else
            note = y.shellNote;
    }
    std::fprintf(stderr, "%s: yardstick %s\n", name, sql);
    if (shell.empty())
        std::fprintf(stderr, "%s:   in process %.3f s; sqlite3 shell: no figure (%s)\n", name, median(own),
                     note.toUtf8().constData());
    else
        std::fprintf(stderr, "%s:   in process %.3f s, sqlite3 shell %.3f s (in process / shell %.2f)\n", name,
                     median(own), median(shell), median(own) / median(shell));
}

// Prints one benchmark's figures: the ratio's median beside its goal and the
// yardstick beside the shell's figure for the same statement.
inline void reportRatio(const char *name, const std::vector<double> &ratios, double goal,
                        const std::vector<Yardstick> &yardsticks, const char *sql,
                        Direction direction = Direction::AtMost)
{
    const double m = median(ratios);
    const bool met = direction == Direction::AtMost ? m <= goal : m >= goal;
    std::fprintf(stderr, "%s: ratio %.2f (median of %zu paired runs), goal %s %.2f: %s\n", name, m, ratios.size(),
                 direction == Direction::AtMost ? "<=" : ">=", goal, met ? "met" : "NOT met");
    reportYardstick(name, yardsticks, sql);
}

} // namespace adbench
