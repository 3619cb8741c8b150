#pragma once

#include "testkit/test_time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace ad::testkit {

// Runs the event loop until `done` holds or `ms` (scaled by the machine's
// load, see patience()) have passed; returns whether it held. A state seen
// once is not asked for again: what a condition reads (the X server's idea
// of a window, say) can move on between two reads.
inline bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    ms = patience(ms);
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() >= ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace ad::testkit
