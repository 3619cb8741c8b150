#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ad::app {

class WindowRegistry;
class Tmhdgworkf;

// The long-lived parts of the shell that tools reach: the window registry
// (the workspace bar's 窗口 menu), the result frame, the workspace bar and the
// audit wizard. Set by the program start; empty in tests that do not need them.
struct Shell {
    WindowRegistry *registry = nullptr;
    Tmhdgworkf *resultFrame = nullptr;  // mhdgworkf
    QWidget *workspaceBar = nullptr;    // mhwinf1
    QWidget *wizard = nullptr;          // frm_mhxm
    QWidget *picturePane = nullptr;     // xbjf
    QWidget *projectTree = nullptr;     // frm_xmtree

    // Sets the workspace caption ("当前审计项目为：…").
    std::function<void(const QString &)> setCaption;
    // Refills the 当前月份 menu from the state's month list.
    std::function<void()> refreshMonths;
    // Asks about every change the open project's windows hold, then closes
    // them all; false, with every window left as it was, when the auditor
    // cancelled. Set by the program start.
    std::function<bool()> closeProjectWindows;
};

Shell &shell();

// Before a project is switched, closed or deleted and before the program
// ends: the windows of the open project go, asked about first (without the
// program's hook, in tests, the registered tool windows go unasked). False
// when the auditor cancelled: the project stays open as it was.
bool closeProjectWindows();

// The project guard: false, after the warning "请建立并选择相应的项目！",
// when no project is open.
bool projectGuard();

// Ties a top-level window's life to the workspace bar's, as the bar's own
// windows are, without making it the bar's child: a window transient for the
// bar, a dock, would be kept above every other window.
void ownedByBar(QWidget *window);

// How a command opens a registered tool window.
struct ToolKind {
    QString kind;        // hint of the 窗口 item, e.g. "余额表"
    QString middleText;  // e.g. "-余额表-"
    bool reactivates = false;
    // The window's own caption, shown after the project label; empty: the
    // window is titled with its 窗口 item's caption.
    QString title = {};
};

// The one opener every tool command uses: guard, re-activate an open window
// of the same kind for the project, otherwise create, register and show.
// Returns the window (the existing one when re-activated), or nullptr when the
// guard refused or the factory made nothing.
QWidget *openToolWindow(const ToolKind &kind, const std::function<QWidget *()> &create,
                        bool modal = false, bool guard = true);

// Registers an already created tool window: its 窗口 item follows activation
// and disappears when the window closes (the window is freed on close).
void registerToolWindow(QWidget *window, const ToolKind &kind);

} // namespace ad::app
