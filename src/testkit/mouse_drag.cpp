#include "testkit/mouse_drag.h"
#include "testkit/event_wait.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ad::testkit {

bool dragAndDrop(QWidget *source, const QPoint &from, QWidget *target, const QPoint &to, int ms)
{
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    // The drag runs its own event loop: the move onto the target and the
    // release have to come from inside it.
    bool dropped = false;
    QTimer::singleShot(0, source, [&] {
        QTest::mouseMove(source, source->mapFromGlobal(target->mapToGlobal(to)));
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
        dropped = true;
    });
    // An item view takes the first move past the start distance as the
    // beginning of a drag and starts it on the next.
    const int step = QApplication::startDragDistance() + 5;
    for (int i = 1; i <= 3 && !dropped; ++i)
        QTest::mouseMove(source, from + QPoint(step * i, step * i));
    waitFor([&] { return dropped; }, ms);
    // The drag hands the release on to the target only after its loop, as a
    // posted event. Left queued, it would be the first thing the next drag's
    // loop sees, and that drag would end before it began.
    if (dropped)
        QCoreApplication::sendPostedEvents(target, QEvent::MouseButtonRelease);
    return dropped;
}

static bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void doubleClick(QWidget *w, const QPoint &at)
{
    const QPointer<QWidget> guard(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    if (guard)
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    // The double click may close the window it was made on.
    if (guard)
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    else
        QTestPrivate::qtestMouseButtons.setFlag(Qt::LeftButton, false);
}

void movePointer(QWidget *w, const QPoint &at, int ms)
{
    const QPoint global = w->mapToGlobal(at);
    QTest::mouseMove(w, at);
    if (onX())
        waitFor([&] { return QCursor::pos() == global; }, ms);
}

bool clickMenuItem(QMenu *menu, QAction *item, int ms)
{
    const QPoint at = menu->actionGeometry(item).center();
    if (onX()) {
        // A pointer warped onto a popup the server has not mapped yet
        // makes no motion inside it, and a menu highlights only on motion:
        // wait for the map, then nudge the pointer until the menu sees it.
        if (!waitFor([&] { return !menu->isVisible() || (menu->windowHandle() && menu->windowHandle()->isExposed()); }, ms))
            return false;
        QElapsedTimer t;
        t.start();
        for (int nudge = 0; menu->isVisible() && menu->activeAction() != item && t.elapsed() < ms; ++nudge) {
            movePointer(menu, at + QPoint(nudge % 2, 0), ms);
            waitFor([&] { return menu->activeAction() == item || !menu->isVisible(); }, 1000);
        }
        if (menu->activeAction() != item)
            return false;
    } else {
        movePointer(menu, at, ms);
    }
    if (!menu->isVisible())
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    return true;
}

} // namespace ad::testkit
