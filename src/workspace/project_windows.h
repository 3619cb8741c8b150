#pragma once

#include <QList>

class QWidget;

namespace ad::app {

// The windows that show the open project's data: tool windows listed in
// 窗口 or not (a voucher opened from a list), papers, viewers and windows
// left open; not the workspace's own forms, nor menus, tips, help or a
// modal window (it holds the program until it ends).
QList<QWidget *> projectWindows();

// One decision for all of them (a quit, a project switch): every changed
// paper and every window that saves on close is asked about first, while
// all is still open; a cancel at any question, or a save that fails, keeps
// every window as it was (false). Only then do the papers, the query
// results and the windows close. A request while another round is still
// asking (the manager's close during a switch's question) is refused: the
// first round decides.
bool closeAllProjectWindows();

// The same windows closed without a question, their changes dropped: the
// program's end when nobody is there to answer (a signal, a lost display).
void closeProjectWindowsUnasked();

} // namespace ad::app
