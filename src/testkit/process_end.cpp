/*
 * Collects a program's output and turns a bad end into failures of the running gtest test. finish
 * waits, reads both channels and hands the error text to expectCleanEnd, which asks faultReport
 * for the first line matching a fault pattern. The checks are EXPECT ones, so the caller still
 * gets its ToolRun after a failure.
 */
#include "testkit/process_end.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace ad::testkit {

QString faultReport(const QString &err)
{
    // The sanitizers' headlines and glibc's heap checks ("double free or
    // corruption (out)", "malloc_consolidate(): unaligned fastbin chunk
    // detected", "corrupted double-linked list", "free(): invalid pointer").
    static const QRegularExpression fault(QStringLiteral(
        "AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|double free|"
        "corrupted (size|double-linked|top size|unsorted)|\\b(malloc|malloc_consolidate|free|realloc|munmap_chunk)\\(\\): |"
        "Segmentation fault|stack smashing detected"));
    for (const QString &line : err.split('\n'))
        if (fault.match(line).hasMatch())
            return line.trimmed();
    return {};
}

void expectCleanEnd(const QString &what, const QString &err, int signal, int expectedSignal)
{
    EXPECT_TRUE(signal == 0 || signal == expectedSignal)
        << what.toStdString() << " was ended by signal " << signal << "\n" << err.right(4000).toStdString();
    const QString fault = faultReport(err);
    EXPECT_TRUE(fault.isEmpty()) << what.toStdString() << ": " << fault.toStdString() << "\n"
                                 << err.right(8000).toStdString();
}

ToolRun finish(QProcess &p, int msecs)
{
    const bool ended = p.waitForFinished(msecs);
    if (!ended) {
        p.kill();
        // Lets the kill take effect before the output is read, so that what the program wrote
        // until then is included.
        p.waitForFinished();
    }
    ToolRun run;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    // A crash is passed on below as signal -1, which is neither 0 nor the default expected signal
    // and so fails the check. A run that did not end passes 0: it has already failed as not ended,
    // and the kill was made here.
    const bool normal = ended && p.exitStatus() == QProcess::NormalExit;
    run.code = normal ? p.exitCode() : -1;
    const QString what = QFileInfo(p.program()).fileName() + " " + p.arguments().join(' ');
    EXPECT_TRUE(ended) << what.toStdString()
                       << (p.error() == QProcess::FailedToStart ? " did not start" : " did not end");
    // QProcess does not say which signal: a crash is any end by one.
    expectCleanEnd(what, run.err, ended && !normal ? -1 : 0);
    return run;
}

} // namespace ad::testkit
