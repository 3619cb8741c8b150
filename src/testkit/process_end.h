#pragma once

// How a program a test started (adtool, the workspace, a satellite, a
// reader) ended. Every runner of the test kit checks it, and so does every
// test that starts a program itself: a crash or a memory fault fails the
// test whatever exit code the test expects.
#include "testkit/adtool_run.h"

#include <QString>

class QProcess;

namespace ad::testkit {

// The line of `err` where a sanitizer or the C library reports a memory
// fault (use after free, double free, a corrupted heap, an overflow,
// undefined behaviour) or a crash, or nothing.
QString faultReport(const QString &err);

// Fails the running test when the program was ended by a signal (`signal`
// non-zero, other than `expectedSignal`) or its error output reports a fault.
void expectCleanEnd(const QString &what, const QString &err, int signal = 0, int expectedSignal = 0);

// Waits for a started process (without a limit when `msecs` is -1), takes
// its output and checks its end; `code` is -1 when it did not end normally
// or did not end in time (it is killed then).
ToolRun finish(QProcess &p, int msecs = -1);

} // namespace ad::testkit
