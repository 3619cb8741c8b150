#pragma once
// A drag and drop made with the left mouse button on shown widgets, as a
// user makes it on a display with a window system.

#include <QPoint>

class QAction;
class QMenu;
class QScrollBar;
class QWidget;

namespace ad::testkit {

// Presses at `from` on `source`, moves until the drag starts, then moves to
// `to` on `target` and releases there. True once the release was made over
// the target (within `ms`).
bool dragAndDrop(QWidget *source, const QPoint &from, QWidget *target, const QPoint &to, int ms = 60000);

// The shown scroll bar's thumb pressed, dragged to `fraction` of its groove
// and let go there. True once the bar has the release.
bool dragThumb(QScrollBar *bar, double fraction);

// Clicks `item` of the shown `menu` as the mouse does: the pointer moved
// onto it, then, once the menu shows it highlighted, the click. On an X
// display the move reaches the menu from the server, late on a loaded
// machine; a click before it lands where the menu last saw the pointer.
// False, with no click, when the menu closed first (another window came to
// the front) or never showed the item highlighted.
bool clickMenuItem(QMenu *menu, QAction *item, int ms = 60000);

// A double click as the mouse makes it: press, release, a second press
// that arrives as the double click, release. The toolkit's own double
// click leaves the button held, and every later move of the pointer would
// then be a drag that never reaches the X server.
void doubleClick(QWidget *w, const QPoint &at);

// Moves the pointer to `at` on `w` and waits until the X server has it
// there, so that a menu opened next starts from that place.
void movePointer(QWidget *w, const QPoint &at, int ms = 60000);

} // namespace ad::testkit
