#pragma once
// Waiting for a shown window's frame: under a window manager the frame, and
// with it every measure of the window's room, comes some time after show(),
// later still on a busy machine.

class QWidget;

namespace ad::testkit {

// Runs the event loop until `w` is exposed and, when an EWMH window manager
// runs, the manager has said its decoration (_NET_FRAME_EXTENTS) and the
// toolkit's frame geometry carries it; returns whether that happened within
// `ms` (a long ceiling: it ends as soon as the frame is there).
bool waitForFrame(QWidget *w, int ms = 60000);

} // namespace ad::testkit
