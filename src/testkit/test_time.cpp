#include "testkit/test_time.h"

#include <QFile>
#include <QThread>
#include <QtGlobal>
#include <climits>

#ifndef AD_BUILD_TIME_FACTOR
#define AD_BUILD_TIME_FACTOR 1
#endif

namespace ad::testkit {

namespace {

// Runnable tasks per core over the last minute, from /proc/loadavg.
double loadPerCore()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const double load = QString::fromLatin1(f.readLine()).section(' ', 0, 0).toDouble(&ok);
    return ok ? load / qMax(1, QThread::idealThreadCount()) : 0;
}

} // namespace

double timeFactor()
{
    // Read once: a wait's ceiling should not change while a test runs.
    static const double factor = [] {
        bool ok = false;
        double set = qEnvironmentVariable("AD_TEST_TIME_FACTOR").toDouble(&ok);
        if (!ok || set < 1)
            set = AD_BUILD_TIME_FACTOR;
        return set * qMax(1.0, loadPerCore());
    }();
    return factor;
}

int patience(int ms)
{
    const double scaled = ms * timeFactor();
    return scaled >= INT_MAX ? INT_MAX : int(scaled);
}

} // namespace ad::testkit
