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
            // The toolkit's idea of the frame is the manager's: before the
            // manager says, the toolkit measures a frame window it may not
            // have sized yet.
            const QMargins said = app::x11::frameExtents(w);
            return !managed || (!said.isNull() && handle->frameMargins() == said);
        },
        ms);
}

} // namespace ad::testkit
