/*
 * Holds query results as MDI children and runs the 编辑, 窗口 and 排列 menus over them. addResultWindow
 * takes a result in and gives it a 窗口 item that carries a pointer to its subwindow; that pointer
 * ties the two together when an item is clicked, when the menu is rebuilt on opening and when an
 * item is removed by hand. The copy and send commands find the current child through activeResult
 * and hand its grid, dataset and database to Tzcopyandfsf. Closing only hides the frame until
 * state().tcbz is 1.
 */
#include "app/result_frame.h"

#include <QPointer>
#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/copy_and_send_forms.h"
#include "app/result_child.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/text_fit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

namespace ad::app {

Tmhdgworkf::Tmhdgworkf(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("mhdgworkf");
    // named as the 窗口 item that shows it
    setWindowTitle(QStringLiteral("查询结果"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("MdiArea");
    setCentralWidget(m_mdi);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("编辑"));
    edit->setObjectName("N1");
    auto add = [this](QMenu *menu, const char *name, const QString &text, void (Tmhdgworkf::*slot)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    add(edit, "N5", QStringLiteral("复制"), &Tmhdgworkf::N5Click);
    add(edit, "N6", QStringLiteral("另存中间库"), &Tmhdgworkf::N6Click);
    add(edit, "N7", QStringLiteral("发送至底稿"), &Tmhdgworkf::N7Click);
    add(edit, "N8", QStringLiteral("另存临时底稿"), &Tmhdgworkf::N8Click);
    add(edit, "N9", QStringLiteral("当前窗口全选"), &Tmhdgworkf::N9Click);
    add(edit, "N10", QStringLiteral("全部窗口全清"), &Tmhdgworkf::N10Click);
    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口"));
    m_windowMenu->setObjectName("N11");
    connect(m_windowMenu, &QMenu::aboutToShow, this, &Tmhdgworkf::rebuildWindowMenu);
    ui::greyWhileEmpty(m_windowMenu);
    QMenu *arrange = menuBar()->addMenu(QStringLiteral("排列"));
    arrange->setObjectName("N2");
    add(arrange, "N3", QStringLiteral("平铺"), &Tmhdgworkf::N3Click);
    add(arrange, "N4", QStringLiteral("层叠"), &Tmhdgworkf::N4Click);

    // The timeout is delivered by the event loop, not from this constructor, so showWorkspace can
    // still be set after the frame is built.
    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer1");
    m_timer->setSingleShot(true);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &Tmhdgworkf::Timer1Timer);
    m_timer->start();  // FormCreate arms the timer
}

// The frame is shown and hidden again before it is registered, and showWorkspace runs last, when
// the registry already knows the frame. The bar, the registry and the callback are each optional.
void Tmhdgworkf::Timer1Timer()
{
    // The method is public: a direct call stops a timer still pending, so the start does not run
    // twice.
    m_timer->stop();
    show();
    hide();
    if (shell().workspaceBar)
        shell().workspaceBar->hide();
    if (shell().registry)
        shell().registry->zaddwindows(QStringLiteral("查询结果"), this, QStringLiteral("查询结果"));
    if (showWorkspace)
        showWorkspace();
}

QMdiSubWindow *Tmhdgworkf::addResultWindow(QWidget *result, const QString &caption)
{
    // The caption must be set first, since addWindowItem takes the item's text from the result's
    // title.
    result->setWindowTitle(caption);
    QMdiSubWindow *sub = m_mdi->addSubWindow(result);
    // Closing destroys the subwindow together with the result inside it, and that destruction is
    // what removes the 窗口 item.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    addWindowItem(sub)->setChecked(true);
    sub->show();
    return sub;
}

QAction *Tmhdgworkf::addWindowItem(QMdiSubWindow *sub)
{
    QAction *item = m_windowMenu->addAction(sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle());
    item->setCheckable(true);
    // One group serves the whole menu, made on first need and found again by name. Action groups
    // are exclusive by default, so checking one item unchecks the others.
    auto *group = m_windowMenu->findChild<QActionGroup *>("windowGroup");
    if (!group) {
        group = new QActionGroup(m_windowMenu);
        group->setObjectName("windowGroup");
    }
    group->addAction(item);
    // The item knows its window itself: two results opened in the same
    // second carry the same caption.
    item->setData(QVariant::fromValue<QObject *>(sub));
    connect(item, &QAction::triggered, this, [this, item] { zcomboboxclick(item); });
    // The result window's close removes its item. Not through `this`: while
    // the frame itself is being destroyed its windows go after its members.
    QPointer<QMenu> menu = m_windowMenu;
    // The item is the connection's context: if it is deleted before its window, the connection
    // goes with it and the lambda never touches a dead item.
    connect(sub, &QObject::destroyed, item, [menu, item] {
        if (menu)
            menu->removeAction(item);
        item->deleteLater();
    });
    return item;
}

void Tmhdgworkf::rebuildWindowMenu()
{
    // One item per open result, in the order they opened, whatever the
    // menu held before; an item that still stands for its window stays.
    const QList<QMdiSubWindow *> open = m_mdi->subWindowList(QMdiArea::CreationOrder);
    QList<QAction *> kept;
    for (QAction *a : m_windowMenu->actions()) {
        auto *sub = qobject_cast<QMdiSubWindow *>(a->data().value<QObject *>());
        // Entries that carry no window, separators among them, are dropped here along with those
        // whose window is no longer open.
        if (!sub || !open.contains(sub) || a->isSeparator()) {
            m_windowMenu->removeAction(a);
            a->deleteLater();
            continue;
        }
        kept << a;
    }
    QList<QAction *> items;
    for (QMdiSubWindow *sub : open) {
        QAction *item = nullptr;
        for (QAction *a : kept)
            if (a->data().value<QObject *>() == sub)
                item = a;
        if (!item)
            item = addWindowItem(sub);
        // The title may have changed since the item was made, so the text is taken again at each
        // opening.
        if (sub->widget())
            item->setText(sub->widget()->windowTitle());
        item->setChecked(sub == m_mdi->activeSubWindow());
        items << item;
    }
    // In the results' order.
    for (QAction *a : items) {
        // Removing and adding again moves an item to the end, so one pass in opening order sorts
        // the menu: C A B becomes C B A, then C A B, then A B C.
        m_windowMenu->removeAction(a);
        m_windowMenu->addAction(a);
    }
}

void Tmhdgworkf::zcomboboxclick(QAction *item)
{
    if (!item)
        return;
    item->setChecked(true);
    // The stored pointer is only compared with the open windows, so an item whose window is not
    // among them activates nothing.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (item->data().value<QObject *>() == sub) {
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
            return;
        }
}

// Takes away the active window's item but leaves the window open; if it is still open when the
// menu next opens, rebuildWindowMenu gives it a new item.
void Tmhdgworkf::zdelwindowitem()
{
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    if (!sub)
        return;
    for (QAction *a : m_windowMenu->actions())
        if (a->data().value<QObject *>() == sub) {
            m_windowMenu->removeAction(a);
            a->deleteLater();
            return;
        }
}

// Returns the widget inside the subwindow, or null. The emptiness test comes before
// projectGuard(), so a command on an empty frame ends without consulting the guard.
QWidget *Tmhdgworkf::activeResult(bool guard) const
{
    if (m_mdi->subWindowList().isEmpty())
        return nullptr;
    if (guard && !projectGuard())
        return nullptr;
    QMdiSubWindow *sub = m_mdi->activeSubWindow();
    // There may be results and yet no active one; the last in the list, which by default is in
    // creation order, then stands in.
    if (!sub)
        sub = m_mdi->subWindowList().last();
    return sub ? sub->widget() : nullptr;
}

// Prefers the view named DBGridEh1 and otherwise falls back to an item view found among the
// descendants; null only when there is neither, or no result.
QAbstractItemView *Tmhdgworkf::gridOf(QWidget *result)
{
    if (!result)
        return nullptr;
    if (auto *grid = result->findChild<QAbstractItemView *>("DBGridEh1"))
        return grid;
    return result->findChild<QAbstractItemView *>();
}

ResultChild *Tmhdgworkf::activeResultChild() const
{
    // ResultChild is not a QObject, so qobject_cast cannot reach it; dynamic_cast crosses from the
    // widget to the interface and gives null for a result that lacks it.
    return dynamic_cast<ResultChild *>(activeResult(true));
}

void Tmhdgworkf::N5Click()
{
    if (ResultChild *r = activeResultChild())
        Tzcopyandfsf(r->resultGrid(), r->resultDataset(), r->resultDatabase()).zcopy();
}

void Tmhdgworkf::N6Click()
{
    if (ResultChild *r = activeResultChild())
        Tzcopyandfsf(r->resultGrid(), r->resultDataset(), r->resultDatabase())
            .zinsert2k(r->resultDataset(), r->resultGrid());
}

void Tmhdgworkf::N7Click()
{
    if (ResultChild *r = activeResultChild())
        Tzcopyandfsf(r->resultGrid(), r->resultDataset(), r->resultDatabase()).sendToPaper();
}

void Tmhdgworkf::N8Click()
{
    if (ResultChild *r = activeResultChild()) {
        // The hook is optional; without it the phase is passed as an empty string. The name
        // carries the time to the second, so two dumps within one second share a name.
        const auto &phase = copyAndSendHooks().currentPhase;
        Tzcopyandfsf(r->resultGrid(), r->resultDataset(), r->resultDatabase())
            .DumpDatasetToExcel(r->resultDataset(), r->resultGrid(),
                                QStringLiteral("查询结果") + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"),
                                phase ? phase() : QString());
    }
}

// Needs no ResultChild, unlike copy and send: a ui::DataGrid is asked first, then whatever item
// view gridOf finds. Both branches do nothing when there is no result.
void Tmhdgworkf::N9Click()
{
    QWidget *r = activeResult(true);
    if (auto *dataGrid = r ? r->findChild<ui::DataGrid *>() : nullptr) {
        dataGrid->selectWholeGrid();  // copy and send then take the whole grid
        dataGrid->view()->viewport()->update();
    } else if (QAbstractItemView *grid = gridOf(r)) {
        grid->selectAll();
        grid->viewport()->update();
    }
}

void Tmhdgworkf::N10Click()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        sub->close();
    state().cxcs = 0;
    // The closed windows are destroyed later, from the event loop, so the menu is emptied here at
    // once instead of waiting for their destroyed signals.
    for (QAction *a : m_windowMenu->actions()) {
        m_windowMenu->removeAction(a);
        a->deleteLater();
    }
}

void Tmhdgworkf::N3Click()
{
    m_mdi->tileSubWindows();
}

void Tmhdgworkf::N4Click()
{
    m_mdi->cascadeSubWindows();
}

void Tmhdgworkf::changeEvent(QEvent *event)
{
    // This event comes on losing activation as well as on gaining it; isActiveWindow() lets only
    // the gain through to the registry.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && shell().registry)
        shell().registry->zsetactivewindows(this);
    QMainWindow::changeEvent(event);
}

void Tmhdgworkf::closeEvent(QCloseEvent *event)
{
    if (state().tcbz != 1) {
        // The frame never closes while the program runs. It hides rather than
        // minimises, so that it leaves the desktop's window list; 窗口 →
        // 查询结果 brings it back.
        event->ignore();
        hide();
        return;
    }
    // Exit confirmed: tool windows get their close handling so that what they
    // save on close is not lost, then the wizard and the picture pane go.
    if (shell().registry)
        shell().registry->closeAllToolWindowsGracefully();
    for (QWidget *w : {shell().wizard, shell().picturePane})
        if (w)
            w->close();
    event->accept();
}

} // namespace ad::app
