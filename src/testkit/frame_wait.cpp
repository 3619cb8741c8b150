/*
 * Tells tests when a shown window's frame can be measured, and measures it, by setting the X
 * server's geometry against the toolkit's.
 */
#include "testkit/frame_wait.h"

#include "app/x11_dock.h"
#include "testkit/event_wait.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

namespace ad::testkit {

namespace {

// A window the manager decorates: there is one, and the window asks for a frame.
bool decorated(const QWidget *w)
{
    return app::x11::hasEwmhManager() && !w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace

bool managerHasFramed(const QWidget *w)
{
    if (!decorated(w))
        return true;
    return w->windowHandle() && !app::x11::frameExtents(w).isNull() &&
           app::x11::serverGeometry(w) == w->geometry();
}

bool waitForFrame(QWidget *w, int ms)
{
    return waitFor(
        [w] {
            // Looked up on each poll, as the handle may appear only after the wait begins.
            QWindow *handle = w->windowHandle();
            return w->isVisible() && handle && handle->isExposed() && managerHasFramed(w);
        },
        ms);
}

QRect managerFrame(const QWidget *w)
{
    if (!decorated(w))
        return w->frameGeometry();
    const QRect at = app::x11::serverGeometry(w);
    // A null server rectangle falls back to the toolkit's; a client area at (100, 100) with
    // margins 4 left and 24 top gives a frame at (96, 76).
    return (at.isNull() ? w->geometry() : at).marginsAdded(app::x11::frameExtents(w));
}

} // namespace ad::testkit
