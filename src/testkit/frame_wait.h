#pragma once
// Waiting for a shown window's frame: under a window manager the frame, and
// with it every measure of the window's room, comes some time after show(),
// later still on a busy machine.

class QRect;
class QWidget;

namespace ad::testkit {

// The window manager has framed `w`: it has said the decoration it gives
// (_NET_FRAME_EXTENTS) and has carried out every move and resize asked so
// far (the server has the window where the program put it). True without a
// manager and for frameless windows. The toolkit's own measure of the frame
// is no sign: it may have been taken of the manager's frame window before
// that was sized, and kept.
bool managerHasFramed(const QWidget *w);

// Runs the event loop until `w` is exposed and managerHasFramed(w); returns
// whether that happened within `ms` (a long ceiling: it ends as soon as the
// frame is there). Measure the frame then with managerFrame().
bool waitForFrame(QWidget *w, int ms = 60000);

// The window's frame as the window manager has it: the client area where the
// X server has it, grown by the decoration the manager says it gives. The
// toolkit's own frame geometry can keep a measure of the manager's frame
// window taken before that was sized (1×1) until the window is reframed.
// Without a manager (or off X11) the toolkit's frame geometry.
QRect managerFrame(const QWidget *w);

} // namespace ad::testkit
