#pragma once
// A drag and drop made with the left mouse button on shown widgets, as a
// user makes it on a display with a window system.

#include <QPoint>

class QWidget;

namespace ad::testkit {

// Presses at `from` on `source`, moves until the drag starts, then moves to
// `to` on `target` and releases there. True once the release was made over
// the target (within `ms`).
bool dragAndDrop(QWidget *source, const QPoint &from, QWidget *target, const QPoint &to, int ms = 60000);

} // namespace ad::testkit
