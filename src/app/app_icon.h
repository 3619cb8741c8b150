#pragma once

#include <QIcon>

namespace ad::app {

// The program's icon, shown on every window, its title bar, the task bar and
// the result frame's maximised result windows (in place of Qt's logo).
QIcon applicationIcon();

} // namespace ad::app
