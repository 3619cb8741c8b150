#pragma once
// --show of the subcommands: the window of the same work, saved as a picture.

#include "command.h"

class QPixmap;
class QWidget;

namespace adtool {

// Shows the window, lets it lay itself out and saves it; says so on the
// error stream and returns false when the file cannot be written.
bool saveWindowShot(const Context &c, QWidget &window, const QString &png);

// Saves a window's picture (PNG) under the rule every written file follows
// (sys::OutputFile); false when it cannot be written.
bool savePicture(const QPixmap &picture, const QString &path);

} // namespace adtool
