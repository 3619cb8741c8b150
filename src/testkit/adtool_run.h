#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ad::testkit {

// adtool as built beside the tests, run as a separate process.
QString adtoolPath();

struct ToolRun {
    int code = -1;
    QString out, err;
};

// Runs adtool with the arguments (add "--home", DIR where needed) and waits
// for it; a crash or a memory fault fails the test (see process_end.h).
ToolRun runAdtool(const QStringList &args);
// The same on the installation at `home`.
ToolRun runAdtool(const QString &home, const QStringList &args);
// A run on `home` that must succeed (else the test fails); its output.
QString adtool(const QString &home, const QStringList &args);

// adtool run to be killed just before its commit number `killAt` (0: run
// whole), counting its commits into `countFile` when given; its scratch
// files go to `tempFolder`, as a killed run cannot remove them.
struct KilledRun {
    bool crashed = false;
    int code = -1;
    QString out;
};
KilledRun runAdtoolKilledAt(const QStringList &args, qint64 killAt, const QString &countFile,
                            const QString &tempFolder);

// A program run under a bound on its address space, as a shell's
// `ulimit -v` sets it, and what it took. Under AddressSanitizer (see
// sanitized()) the bound is its cap on resident memory instead.
struct BoundedRun : ToolRun {
    double peakMegabytes = 0; // largest resident size
    bool ended = true;        // false: killed at the ceiling, a hang
};

// The tests run in a build with AddressSanitizer (scripts/sanitize): it
// reserves far more address space than any `ulimit -v` allows, so runs
// capped by one take ASan's own cap on resident memory instead.
constexpr bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// A bound on a run's resident memory, as this build sees it: under
// AddressSanitizer its shadow memory, freed-memory quarantine and redzones
// come on top of what the program itself holds.
constexpr double residentBound(double megabytes)
{
    return sanitized() ? 2 * megabytes + 256 : megabytes;
}

// Stops the program once it has taken ceilingSeconds of processor time, or
// ten times that on the wall clock: a guard against a hang, not a timing.
BoundedRun runBounded(const QString &program, const QStringList &args, int addressMegabytes,
                      int ceilingSeconds = 300);
BoundedRun runAdtoolBounded(const QStringList &args, int addressMegabytes = 2000, int ceilingSeconds = 300);

// adtool's tab-separated output (a header line, then rows) as rows of cells
// named by the header, in lower case when asked; `header` gets the names.
QVector<QMap<QString, QString>> tabTable(const QString &out, bool lowerCaseNames = false,
                                         QStringList *header = nullptr);

} // namespace ad::testkit
