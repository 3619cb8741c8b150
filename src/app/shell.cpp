/*
 * Opens, registers and closes the tool windows of a project and holds the one Shell object through
 * which tools reach the long-lived windows. openToolWindow() checks the project, looks for a
 * window to reuse, and otherwise creates one, registers it and shows it. Registration gives the
 * window its menu item and an event filter that reports later activations to the registry. The
 * code copes with a Shell whose pointers and hooks are still empty.
 */
#include "app/shell.h"
#include "app/app_state.h"
#include "app/stale_ledger_line.h"
#include "app/window_registry.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace ad::app {

Shell &shell()
{
    static Shell s;
    return s;
}

bool closeProjectWindows()
{
    // The hook replaces the fallback below entirely, and only the hook can answer false.
    if (shell().closeProjectWindows)
        return shell().closeProjectWindows();
    if (shell().registry)
        shell().registry->closeAllToolWindows();
    return true;
}

bool projectGuard()
{
    if (state().projectOpen)
        return true;
    ui::Dialogs::warning(QStringLiteral("请建立并选择相应的项目！"));
    return false;
}

void ownedByBar(QWidget *window)
{
    // The window is also the context object of the connection, so if it is deleted first the
    // connection goes with it and nothing is deleted twice.
    if (QWidget *bar = shell().workspaceBar; bar && window)
        QObject::connect(bar, &QObject::destroyed, window, [window] { delete window; });
}

namespace {

// Keeps a tool window's 窗口 item in step with the window.
class RegistryFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Valid because the filter is installed on widgets only, in registerToolWindow().
        auto *w = static_cast<QWidget *>(watched);
        WindowRegistry *registry = shell().registry;
        if (!registry)
            return false;
        if (event->type() == QEvent::WindowActivate)
            registry->zsetactivewindows(w);
        // The event is only observed; true would keep it from the window.
        return false;
    }
};

} // namespace

void registerToolWindow(QWidget *window, const ToolKind &kind)
{
    if (!window)
        return;
    // The window must be on the heap, and pointers to it are invalid once it has closed.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    // The filter is a child of the window it watches and is freed with it.
    window->installEventFilter(new RegistryFollower(window));
    if (WindowRegistry *registry = shell().registry) {
        QString caption = state().xmmcnd + kind.middleText + WindowRegistry::timeStamp();
        window->setWindowTitle(kind.title.isEmpty() ? caption : state().xmmcnd + "-" + kind.title);
        // The item goes away with the window (freed on close).
        registry->zaddwindows(caption, window, kind.kind);
    }
}

QWidget *openToolWindow(const ToolKind &kind, const std::function<QWidget *()> &create, bool modal, bool guard)
{
    if (guard && !projectGuard())
        return nullptr;
    // Searched without the time stamp, because the caption of an open window ends in the time it
    // was opened.
    if (kind.reactivates && shell().registry) {
        if (QWidget *open = shell().registry->findmenuw(state().xmmcnd + kind.middleText, kind.kind, true))
            return open;
    }
    // A warning of the ledger gate while the window is made is the window's.
    OpeningToolWindow opening;
    QWidget *w = create();
    if (!w)
        return nullptr;
    // Done before show(), so that the filter already sees the first activation.
    registerToolWindow(w, kind);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (modal) {
        // Modality must be set before the window is shown to take effect. show() does not block,
        // so the caller gets the window back while it is still open.
        w->setWindowModality(Qt::ApplicationModal);
        QApplication::restoreOverrideCursor();
        w->show();
    } else {
        w->show();
        // Finds the new window's own menu item by its pointer, as captions may repeat, and hands
        // it to xsl().
        if (WindowRegistry *registry = shell().registry)
            for (int i = 0; i < registry->count(); ++i)
                if (registry->windowOf(registry->item(i)) == w)
                    registry->xsl(registry->item(i));
        QApplication::restoreOverrideCursor();
    }
    opening.made(w);
    return w;
}

} // namespace ad::app
