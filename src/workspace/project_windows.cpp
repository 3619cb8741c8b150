#include "workspace/project_windows.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/ui/closing_round.h"
#include "projects/office_servers.h"
#include "workspace/help_window.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QWidget>

namespace ad::app {

namespace {

bool workspaceForm(const QWidget *w)
{
    const Shell &s = shell();
    for (const QWidget *own : {s.workspaceBar, s.wizard, s.picturePane, s.projectTree,
                               static_cast<QWidget *>(s.resultFrame)})
        if (w == own)
            return true;
    return qobject_cast<const HelpWindow *>(w) != nullptr;
}

} // namespace

QList<QWidget *> projectWindows()
{
    QList<QWidget *> windows;
    auto take = [&windows](QWidget *w) {
        if (w && !windows.contains(w) && !workspaceForm(w))
            windows << w;
    };
    // Listed windows count even while hidden.
    if (WindowRegistry *registry = shell().registry)
        for (int i = 0; i < registry->count(); ++i)
            take(registry->windowOf(registry->item(i)));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // A modal window is the one asking for the switch (the registration
        // opens the project it registered) and goes when its own run ends.
        if (w->isVisible() && !w->isModal() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            take(w);
    }
    return windows;
}

namespace {

// Papers through their servers, which free their windows, then the rest,
// last opened first, as their owners come before them.
void closeListed(const QList<QPointer<QWidget>> &windows)
{
    projects::sharedAppbook().closeAll(office::Appbook::CloseMode::Discard);
    projects::sharedAppword().closeAll();
    if (shell().resultFrame)
        shell().resultFrame->N10Click();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QPointer<QWidget> w = *it;
        if (!w)
            continue;
        w->close();
        // A window that still refuses is of the old project all the same.
        if (w && w->isVisible()) {
            w->hide();
            w->deleteLater();
        }
    }
    if (shell().registry)
        shell().registry->closeAllToolWindows();
}

QList<QPointer<QWidget>> guarded(const QList<QWidget *> &windows)
{
    QList<QPointer<QWidget>> list;
    for (QWidget *w : windows)
        list << w;
    return list;
}

} // namespace

bool closeAllProjectWindows()
{
    static bool asking = false;
    if (asking)
        return false;
    QScopedValueRollback<bool> round(asking, true);
    office::Appbook &books = projects::sharedAppbook();
    office::Appword &documents = projects::sharedAppword();
    QList<ui::ChangeHolder *> holders{&books, &documents};
    const QList<QWidget *> windows = projectWindows();
    for (QWidget *w : windows)
        if (auto *holder = dynamic_cast<ui::ChangeHolder *>(w))
            holders << holder;
    const QList<QPointer<QWidget>> listed = guarded(windows);
    return ui::ClosingRound(holders).run([&] { closeListed(listed); });
}

void closeProjectWindowsUnasked()
{
    closeListed(guarded(projectWindows()));
}

} // namespace ad::app
