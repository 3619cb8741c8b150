#include "app/window_registry.h"
#include "app/window_placement.h"
#include "platform/db/jet_functions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTime>
#include <QWidget>

namespace ad::app {

namespace {
const char *WindowProperty = "adWindow";

QWidget *windowFromItem(const QAction *a)
{
    return qobject_cast<QWidget *>(a->property(WindowProperty).value<QObject *>());
}
} // namespace

WindowRegistry::WindowRegistry(QMenu *menu, QObject *parent)
    : QObject(parent), m_menu(menu), m_group(new QActionGroup(this))
{
    m_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Below the items, which are inserted above it.
    m_closeSeparator = m_menu->addSeparator();
    m_closeAll = m_menu->addAction(QStringLiteral("全部关闭"));
    m_closeAll->setObjectName("closeAll");
    connect(m_closeAll, &QAction::triggered, this, &WindowRegistry::closeAllListed);
    connect(m_menu, &QMenu::aboutToShow, this, &WindowRegistry::refresh);
}

QList<QAction *> WindowRegistry::items() const
{
    QList<QAction *> list = m_menu->actions();
    list.removeAll(m_closeSeparator);
    list.removeAll(m_closeAll);
    return list;
}

void WindowRegistry::closeAllPapers()
{
    QList<QPointer<QWidget>> papers;
    for (QAction *a : items())
        if (a->property("hint").toString() == PaperKind)
            if (QWidget *w = windowFromItem(a))
                papers << w;
    // One at a time: a paper whose question the auditor cancels stays open.
    for (const QPointer<QWidget> &w : papers)
        if (w)
            w->close();
}

void WindowRegistry::closeAllListed()
{
    QList<QPointer<QWidget>> windows;
    QPointer<QWidget> frame;
    for (QAction *a : items())
        if (QWidget *w = windowFromItem(a)) {
            if (a->property("hint").toString() == ResultFrameKind)
                frame = w;
            else
                windows << w;
        }
    // Each as when closed alone: one whose question the auditor cancels stays.
    for (const QPointer<QWidget> &w : windows)
        if (w)
            w->close();
    // The result frame with its results: it goes from view (it never ends
    // while the program runs) once no result stays open.
    if (!frame)
        return;
    if (auto *results = frame->findChild<QMdiArea *>()) {
        QList<QPointer<QMdiSubWindow>> subs;
        for (QMdiSubWindow *sub : results->subWindowList())
            subs << sub;
        for (const QPointer<QMdiSubWindow> &sub : subs)
            if (sub)
                sub->close();
        for (QMdiSubWindow *sub : results->subWindowList())
            if (sub->isVisible())
                return;
    }
    frame->close();
}

void WindowRegistry::refresh()
{
    // Items whose window is gone or closed (freed a moment later) go, so
    // that the menu lists only what is open, whatever it held before.
    const QList<QAction *> list = items();
    for (int i = 1; i < list.size(); ++i) {
        const QWidget *w = windowFromItem(list[i]);
        if (!w || (!w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose)))
            dropItem(list[i]);
    }
}

QAction *WindowRegistry::zaddwindows(const QString &caption, QWidget *window, const QString &kind)
{
    auto *item = new QAction(caption, m_menu);
    item->setCheckable(true);
    item->setStatusTip(kind);
    item->setToolTip(kind);
    item->setProperty("hint", kind);
    item->setProperty(WindowProperty, QVariant::fromValue<QObject *>(window));
    item->setData(window ? QVariant(qulonglong(window->winId())) : QVariant(0));
    m_group->addAction(item);
    m_menu->insertAction(m_closeSeparator, item);
    connect(item, &QAction::triggered, this, [this, item] { xsl(item); });
    if (window)
        connect(window, &QObject::destroyed, item, [this, item] {
            // A freed window loses its item.
            item->setProperty(WindowProperty, QVariant());
            dropItem(item);
        });
    item->setChecked(true);
    return item;
}

void WindowRegistry::zsetactivewindows(QWidget *window)
{
    for (QAction *a : items())
        if (window && windowFromItem(a) == window) {
            a->setChecked(true);
            return;
        }
}

void WindowRegistry::zclosewin(QWidget *window)
{
    if (!window)
        return;
    for (QAction *a : items())
        if (windowFromItem(a) == window) {
            dropItem(a);
            return;
        }
}

QWidget *WindowRegistry::findmenuw(const QString &text, const QString &kind, bool activate)
{
    for (QAction *a : items()) {
        if (a->property("hint").toString() != kind)
            continue;
        if (a->text().chopped(qMin<qsizetype>(8, a->text().size())) == text) {
            QWidget *w = windowFromItem(a);
            if (activate)
                xsl(a);
            return w;
        }
    }
    return nullptr;
}

void WindowRegistry::xsl(QAction *item)
{
    if (!item)
        return;
    item->setChecked(true);
    QWidget *w = windowFromItem(item);
    if (!w)
        return;
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    place(w);
}

void WindowRegistry::place(QWidget *w)
{
    // Left edge and width are those of the frame, as a user sees the window.
    const QRect current = placement::frame(w);
    w->showNormal();
    namespace where = ad::app::placement;
    const QRect r = placement(where::screenWidth(w), where::usableBottom(w), current, where::toolTop());
    where::placeBelowBar(w, r.left(), r.width(), where::toolTop() - where::barBottom());
    w->raise();
    w->activateWindow();
}

void WindowRegistry::dropItem(QAction *item)
{
    m_menu->removeAction(item);
    m_group->removeAction(item);
    item->deleteLater();
}

QRect WindowRegistry::placement(int screenWidth, int bottom, const QRect &current, int top)
{
    int f = roundHalfEven(screenWidth / 5.0);
    int g = roundHalfEven(screenWidth - screenWidth / 5.0);
    if (current.width() < g)
        return QRect(f, top, screenWidth - f, bottom - top);
    // A wide window keeps its left edge and width as far as the screen lets it.
    const int width = qMin(current.width(), screenWidth);
    const int left = qBound(0, current.left(), screenWidth - width);
    return QRect(left, top, width, bottom - top);
}

int WindowRegistry::roundHalfEven(double value)
{
    return int(db::jet::roundHalfEven(value));
}

QString WindowRegistry::timeStamp()
{
    return QTime::currentTime().toString("hh:mm:ss");
}

void WindowRegistry::closeAllToolWindows()
{
    QList<QAction *> list = items();
    for (int i = list.size() - 1; i >= 1; --i) {
        QAction *a = list[i];
        QPointer<QWidget> w = windowFromItem(a);
        if (w && a->property("hint").toString() == PaperKind) {
            // A paper belongs to its office server, which frees its window
            // and asks only about unsaved changes; one the auditor keeps
            // stays open and listed.
            w->close();
            if (w && w->isVisible())
                continue;
        } else if (w) {
            w->hide();
            w->deleteLater();
        }
        dropItem(a);
    }
}

void WindowRegistry::closeAllToolWindowsGracefully()
{
    QList<QAction *> list = items();
    for (int i = list.size() - 1; i >= 1; --i)
        if (QWidget *w = windowFromItem(list[i]))
            w->close();
}

int WindowRegistry::count() const
{
    return int(items().size());
}

QAction *WindowRegistry::item(int index) const
{
    auto list = items();
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

QAction *WindowRegistry::findByCaption(const QString &caption) const
{
    for (QAction *a : items())
        if (a->text() == caption)
            return a;
    return nullptr;
}

QAction *WindowRegistry::checkedItem() const
{
    return m_group->checkedAction();
}

QWidget *WindowRegistry::windowOf(QAction *item) const
{
    return item ? windowFromItem(item) : nullptr;
}

} // namespace ad::app
