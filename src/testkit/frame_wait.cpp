#include "testkit/frame_wait.h"

#include "app/x11_dock.h"
#include "testkit/event_wait.h"

#include <QWidget>
#include <QWindow>

namespace ad::testkit {

bool waitForFrame(QWidget *w, int ms)
{
    const bool managed = app::x11::hasEwmhManager() && !w->windowFlags().testFlag(Qt::FramelessWindowHint);
    return waitFor(
        [w, managed] {
            QWindow *handle = w->windowHandle();
            if (!w->isVisible() || !handle || !handle->isExposed())
                return false;
            return !managed || (!app::x11::frameExtents(w).isNull() && handle->frameMargins().top() > 0);
        },
        ms);
}

} // namespace ad::testkit
