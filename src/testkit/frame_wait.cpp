#include "testkit/frame_wait.h"

#include "app/x11_dock.h"
#include "testkit/event_wait.h"

#include <QRect>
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
            // The manager has said the decoration it gives and has carried
            // out every move and resize asked so far. The toolkit's own
            // measure of the frame is no sign: it may have been taken of the
            // manager's frame window before that was sized, and kept.
            return !managed ||
                   (!app::x11::frameExtents(w).isNull() && app::x11::serverGeometry(w) == w->geometry());
        },
        ms);
}

QRect managerFrame(const QWidget *w)
{
    if (!app::x11::hasEwmhManager() || w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return w->frameGeometry();
    const QRect at = app::x11::serverGeometry(w);
    return (at.isNull() ? w->geometry() : at).marginsAdded(app::x11::frameExtents(w));
}

} // namespace ad::testkit
