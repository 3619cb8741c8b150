#include "testkit/mouse_drag.h"
#include "testkit/event_wait.h"
#include "testkit/hardware_input.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ad::testkit {

namespace {

// The drags alive: a QDrag lives (as a child of the widget that started it)
// while its loop runs, and a while after, until it is deleted.
QSet<QDrag *> liveDrags()
{
    QSet<QDrag *> drags;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QDrag *d : w->findChildren<QDrag *>())
            drags.insert(d);
    return drags;
}

} // namespace

// Through the X server: the button held from the press on, the moves past
// the start distance begin the drag, whose own loop then sees the pointer
// go to the target and the release there.
static bool dragAndDropByHardware(QWidget *source, const QPoint &from, QWidget *target, const QPoint &to, int ms)
{
    // A drag that ended before but is not deleted yet is not this one.
    const QSet<QDrag *> earlier = liveDrags();
    bool dropped = false;
    QTimer onceDragging;
    QObject::connect(&onceDragging, &QTimer::timeout, [&] {
        if (dropped || (liveDrags() - earlier).isEmpty())
            return;
        dropped = true;
        onceDragging.stop();
        const QPoint over = target->mapToGlobal(to);
        sendPointerPath({source->mapToGlobal(from + QPoint(20, 20)), over - QPoint(2, 2), over}, target->devicePixelRatioF());
    });
    onceDragging.start(10);
    mousePress(source, Qt::LeftButton, {}, from);
    // The server's motions may reach the toolkit folded into one, and an
    // item view starts its drag only on the move after the one that passed
    // the start distance: move to and fro, each move read, until it runs.
    // The move that starts it returns once the drop is made, the drag's
    // loop having read the path and the release.
    const int step = QApplication::startDragDistance() + 5;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; !dropped && clock.elapsed() < patience(ms); ++i) {
        mouseMove(source, from + QPoint(step * (1 + i % 2), step * (1 + i % 2)));
        waitFor([&] { return dropped; }, 200);
    }
    onceDragging.stop();
    if (!dropped)
        mouseRelease(source, Qt::LeftButton, {}, from + QPoint(step, step));
    return dropped;
}

bool dragAndDrop(QWidget *source, const QPoint &from, QWidget *target, const QPoint &to, int ms)
{
    if (pressesLikeHardware()) {
        const bool dropped = dragAndDropByHardware(source, from, target, to, ms);
        if (dropped)
            QCoreApplication::sendPostedEvents(target, QEvent::MouseButtonRelease);
        return dropped;
    }

    // A drag that ended before but is not deleted yet is not this one.
    const QSet<QDrag *> earlier = liveDrags();
    auto dragRunning = [&] { return !(liveDrags() - earlier).isEmpty(); };
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    // The drag runs its own event loop: the move onto the target and the
    // release have to come from inside it, once it runs. Released before,
    // the button would end no drag and drop nothing.
    bool dropped = false;
    QTimer inDrag;
    inDrag.setInterval(10);
    QObject::connect(&inDrag, &QTimer::timeout, source, [&] {
        if (dropped || !dragRunning())
            return;
        inDrag.stop();
        QTest::mouseMove(source, source->mapFromGlobal(target->mapToGlobal(to)));
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
        dropped = true;
    });
    inDrag.start();
    // An item view takes the first move past the start distance as the
    // beginning of a drag and starts it on a later one, when its events
    // have come through: the pointer moves on, to and fro past that
    // distance, until the drag runs (the move that starts it returns once
    // the drop is made).
    const int step = QApplication::startDragDistance() + 5;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; !dropped && clock.elapsed() < patience(ms); ++i) {
        QTest::mouseMove(source, from + QPoint(step * (1 + i % 2), step * (1 + i % 2)));
        waitFor([&] { return dropped || dragRunning(); }, 200);
    }
    waitFor([&] { return dropped; }, ms);
    inDrag.stop();
    // The drag hands the release on to the target only after its loop, as a
    // posted event. Left queued, it would be the first thing the next drag's
    // loop sees, and that drag would end before it began.
    if (dropped)
        QCoreApplication::sendPostedEvents(target, QEvent::MouseButtonRelease);
    return dropped;
}

bool dragThumb(QScrollBar *bar, double fraction)
{
    // Where the thumb and the groove are, as the bar paints itself.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
    const QPoint from = handle.center();
    const QPoint to = bar->orientation() == Qt::Vertical
        ? QPoint(from.x(), groove.top() + int(groove.height() * fraction))
        : QPoint(groove.left() + int(groove.width() * fraction), from.y());
    if (!mousePress(bar, Qt::LeftButton, {}, from))
        return false;
    for (int step = 1; step <= 8; ++step)
        mouseMove(bar, from + (to - from) * step / 8);
    return mouseRelease(bar, Qt::LeftButton, {}, to);
}

static bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void doubleClick(QWidget *w, const QPoint &at)
{
    if (pressesLikeHardware()) {
        mouseDoubleClick(w, at);
        return;
    }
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
    mouseMove(w, at);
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
    return mouseClick(menu, Qt::LeftButton, {}, at);
}

} // namespace ad::testkit
