#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <qwindowdefs.h>

#include <functional>

class QObject;
class QWidget;

namespace ad::app::x11 {

// True when the program runs on X11.
bool running();

// True when the program runs on X11 and an EWMH window manager is there to
// read what the functions below set.
bool hasEwmhManager();

// True when the program runs on X11 and its connection to the display is
// broken (the server ended), after which Qt's plugin ends the process.
bool displayLost();

// Marks a top-level window as a dock (_NET_WM_WINDOW_TYPE_DOCK) that keeps
// `height` rows at the top of the screen free of other windows
// (_NET_WM_STRUT_PARTIAL and _NET_WM_STRUT). The type must be set before the
// window is mapped: call from its showEvent. Returns false, changing nothing,
// when the platform is not X11.
bool makeTopDock(QWidget *window, int height);

// The decoration the window manager says it gives the window
// (_NET_FRAME_EXTENTS), or nothing when it has not said yet or is not X11.
QMargins frameExtents(const QWidget *window);

// Where the X server has the window's client area now (root coordinates),
// which lags behind what the program asked until the manager has done it;
// a null point when not X11.
QPoint serverPosition(const QWidget *window);
// The same with the client area's size; a null rectangle when not X11.
QRect serverGeometry(const QWidget *window);

// The window types currently set on the window (atom names), for tests.
QStringList windowTypes(const QWidget *window);
// The 12 numbers of _NET_WM_STRUT_PARTIAL on the window, for tests.
QList<quint32> strutPartial(const QWidget *window);

// The client windows from bottom to top as the manager stacks them
// (_NET_CLIENT_LIST_STACKING), or with no manager the root's mapped
// children in the server's order; for tests.
QList<WId> stackingOrder();
// The window the manager holds active (_NET_ACTIVE_WINDOW), 0 when none or
// no manager; for tests.
WId activeWindow();
// Asks the manager to bring the window to the front and activate it, as a
// click on its title bar or task-bar button does (a pager's request, which
// the manager's focus-stealing guard lets through); false when not X11. For
// tests, whose synthetic input leaves the program no user time.
bool activateAsUser(const QWidget *window);

// Calls `onRequest` whenever a pager or a tool such as wmctrl asks the
// window manager to close `window` (_NET_CLOSE_WINDOW on the root). A
// manager may leave that request unanswered for a window it does not
// decorate (a dock); the program answers it itself. The watch lives as a
// child of `window`; nothing (a null pointer) when not X11.
QObject *watchCloseRequests(QWidget *window, std::function<void()> onRequest);

// Calls `onClick` when the left button is pressed on `target` while a modal
// window blocks the window it lies in, the press as the X server hands it
// to the toolkit (XInput2 or core): the toolkit drops such a click without
// a word. The watch lives as a child of `target`; nothing (a null
// pointer) when not X11.
QObject *watchBlockedClicks(QWidget *target, std::function<void()> onClick);

// Asks the manager to close the window as a pager does (_NET_CLOSE_WINDOW),
// and sends the window WM_DELETE_WINDOW as a manager does; for tests. False
// when not X11.
bool requestCloseAsPager(const QWidget *window);
bool sendDeleteWindow(const QWidget *window);

} // namespace ad::app::x11
