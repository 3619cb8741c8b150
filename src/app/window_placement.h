#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace ad::app {

// Where windows go on a desktop whose top is held by the always-on-top
// workspace bar. Every rectangle here is an outer frame (title bar and
// borders included), so that under a window manager nothing hides below the
// bar; without one the frame is the window itself.
namespace placement {

// The first row below the workspace bar's frame; 106 (the bar's own height)
// while no bar is shown.
int barBottom();
// The top of the audit wizard and of the windows beside it.
int wizardTop();
// The top of a registered tool window: ten rows below the bar.
int toolTop();
// The top of the task bar (the bottom of the usable area) of the window's screen.
int usableBottom(const QWidget *window);
int screenWidth(const QWidget *window);

// The decoration the window manager gives the window; before the window is
// framed, that of the workspace bar (same manager, same kind of window).
QMargins decoration(const QWidget *window);

// The window's outer frame: its geometry with the decoration the manager
// has given it, the window itself before that.
QRect frame(const QWidget *window);

// Puts the window's frame at `left`, `width`, from `gap` rows below the bar
// down to the task bar. The place is corrected once the window manager has
// framed the window and whenever the bar's frame changes; a user's later
// moves are left alone unless the window is `pinned` there.
void placeBelowBar(QWidget *window, int left, int width, int gap, bool pinned = false);

// Centres the window's frame on the usable area of its screen (of the
// primary screen before it has one). Call before showing: the window then
// keeps that place instead of opening over its parent.
void centreOnDesktop(QWidget *window);

// Whether placeBelowBar has placed the window.
bool isPlaced(const QWidget *window);

// For a dialog that stays open while what it makes opens in windows of its
// own (query results, print files), which must come above it and take
// input. A dialog of the workspace bar is kept above everything by the
// window manager (the bar is a dock), and an application-modal one blocks
// those windows. So this makes it a window of its own, modal to the
// workspace only (exec() keeps that), at the left below the bar, where a
// strip of it stays in view beside what it opened. Call before showing.
void openBesideItsResults(QWidget *window);

// From now on every other top-level window or dialog that shows with its
// frame reaching into the bar is moved down below it (and shortened to fit).
void keepWindowsBelowBar();

} // namespace placement
} // namespace ad::app
