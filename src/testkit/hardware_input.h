#pragma once
// Keys and mouse buttons pressed through the X server's XTEST extension, as
// a keyboard's and a mouse's input arrive: the server sends them to the
// window under the pointer or holding the focus, as XInput2 or core events,
// and the toolkit reads them as it reads a user's, a modal window's
// blocking included. Off an X display (offscreen) the toolkit's own test
// events stand in, there being no server to go through.

#include <QList>
#include <QPoint>
#include <QString>
#include <Qt>

class QLineEdit;
class QWidget;

namespace ad::testkit {

// True when the program runs on an X display whose server takes XTEST input.
bool pressesLikeHardware();

// A click of `button` at `at` on `w` (its centre when null): the pointer
// moved there, the button pressed and released. Returns once the toolkit
// has read the release (an event loop the click opens runs meanwhile);
// false when it never came (the spot is covered by a window of another
// program, say).
bool mouseClick(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {},
                QPoint at = {});
// Two clicks of the left button sent at once, which the toolkit takes for
// a double click whatever the load; on X only (false elsewhere).
bool mouseDoubleClick(QWidget *w, QPoint at = {});
bool mousePress(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {},
                QPoint at = {});
bool mouseRelease(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {},
                  QPoint at = {});
// The pointer moved to `at` on `w`; returns once the toolkit has read the move.
bool mouseMove(QWidget *w, QPoint at = {});

// Moves the pointer along `path` (global points in the toolkit's pixels,
// `ratio` device pixels to one) and releases the left button at its end,
// without waiting: for a loop of the toolkit's own (a drag's) to read.
void sendPointerPath(const QList<QPoint> &path, qreal ratio);

// A key pressed and released with `modifiers` held, sent to the window that
// has the keyboard: `w`'s window is brought to the keyboard first and `w`
// given the focus as a Tab would give it. Returns once the toolkit has read
// the release.
bool keyClick(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// Each character typed as its key (with Shift where the keyboard has it
// there). Characters no key makes (Chinese) go in as an input method
// commits them.
bool keyClicks(QWidget *w, const QString &text);

// Types `text` over what the line edit holds, as a user clicks into it,
// selects it all and types; true once it holds `text`. A user sees what the
// field shows and types again where a key went astray: so does this, where a
// loaded server delivered a key out of turn.
bool typeOver(QLineEdit *e, const QString &text);

} // namespace ad::testkit
