#pragma once
// --show of the subcommands: the window of the same work, saved as a picture.

#include "command.h"

class QWidget;

namespace adtool {

// Shows the window, lets it lay itself out and saves it; says so on the
// error stream and returns false when the file cannot be written.
bool saveWindowShot(const Context &c, QWidget &window, const QString &png);

} // namespace adtool
