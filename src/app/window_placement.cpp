#include "app/window_placement.h"
#include "app/shell.h"
#include "app/x11_dock.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ad::app::placement {

namespace {

constexpr int NominalBarHeight = 106;
constexpr int ToolGap = 10;

QWidget *visibleBar()
{
    QWidget *bar = shell().workspaceBar;
    return bar && bar->isVisible() ? bar : nullptr;
}

QScreen *screenOf(const QWidget *w)
{
    QScreen *s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

// The last decoration a window manager gave any of our windows: the best
// guess for a window it has not framed yet (the bar, a dock, has none).
QMargins &lastDecoration()
{
    static QMargins seen;
    return seen;
}

// An EWMH window manager runs (checked until one is seen).
bool windowManagerRuns()
{
    static bool seen = false;
    if (!seen)
        seen = x11::hasEwmhManager();
    return seen;
}

QMargins rememberedDecoration(const QMargins &m)
{
    if (!m.isNull())
        lastDecoration() = m;
    return m;
}

QMargins ownDecoration(const QWidget *w)
{
    // On X11 the manager says what it gives (and the toolkit's own measure
    // may predate it); elsewhere the toolkit's measure is all there is.
    if (windowManagerRuns())
        return w && w->windowHandle() ? rememberedDecoration(x11::frameExtents(w)) : QMargins();
    // On a bare X display nothing frames a window. The toolkit's measure
    // there is the window's size on the server less the size it has asked
    // for: while a resize is on its way, a margin as wide as the change,
    // which, remembered, would set later windows off centre.
    if (x11::running())
        return {};
    const QMargins m = w && w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    // Before the manager has said what decoration it gives, the toolkit
    // measures the frame window, which may still be the 1×1 one the manager
    // has just made: negative margins, which would size the window to the
    // screen and more. Not framed yet; the toolkit measures again once the
    // manager says.
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return {};
    return rememberedDecoration(m);
}

// The window manager has framed the window, or none will.
bool framedOrUnmanaged(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::FramelessWindowHint) || !windowManagerRuns() || !ownDecoration(w).isNull();
}

bool managedWindow(const QWidget *w)
{
    return w->windowType() == Qt::Window || w->windowType() == Qt::Dialog;
}

// Puts what a window shows into a scroll area, so that a window whose
// design is larger than the screen can be made smaller and still be used.
void makeScrollable(QWidget *w)
{
    if (w->property("_ad_scrollable").toBool())
        return;
    w->setProperty("_ad_scrollable", true);
    auto *scroll = new QScrollArea;
    scroll->setObjectName("fitScrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (auto *main = qobject_cast<QMainWindow *>(w)) {
        QWidget *central = main->takeCentralWidget();
        if (!central) {
            delete scroll;
            return;
        }
        scroll->setWidget(central);
        main->setCentralWidget(scroll);
    } else if (QLayout *layout = w->layout()) {
        auto *inner = new QWidget;
        inner->setLayout(layout);  // moves the layout and its widgets
        scroll->setWidget(inner);
        auto *outer = new QVBoxLayout(w);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
    } else {
        delete scroll;
        return;
    }
    w->setMinimumSize(0, 0);
}

// Sizes a window down to the area below the bar (decoration included),
// first making it scrollable when its layout would not let it shrink.
void fitIntoArea(QWidget *w)
{
    const QMargins e = decoration(w);
    const int roomHeight = usableBottom(w) - barBottom() - e.top() - e.bottom();
    const int roomWidth = screenWidth(w) - e.left() - e.right();
    if (roomHeight <= 0 || roomWidth <= 0)
        return;
    const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
    if (least.height() > roomHeight || least.width() > roomWidth)
        makeScrollable(w);
    if (w->minimumHeight() > roomHeight)
        w->setMinimumHeight(roomHeight);
    if (w->minimumWidth() > roomWidth)
        w->setMinimumWidth(roomWidth);
    if (w->height() > roomHeight || w->width() > roomWidth)
        w->resize(qMin(w->width(), roomWidth), qMin(w->height(), roomHeight));
}

// Follows the placed windows until the window manager has framed them where
// they belong (it may offset a frame or decorate it otherwise than the bar),
// and, when asked, keeps every other window's frame out of the bar.
class Placer : public QObject {
public:
    static Placer &instance()
    {
        static QPointer<Placer> placer;
        if (!placer) {
            placer = new Placer(qApp);
            qApp->installEventFilter(placer);
        }
        return *placer;
    }

    struct Target {
        int left = 0, width = 0, gap = 0;
        bool pinned = false;  // put back whenever it moves (the wizard)
        bool settled = false; // its frame has been where it belongs
        int corrections = 0;  // made since it was framed
        int polls = 0;        // looks while not in place
        int bar = 0;          // the bar's bottom it was placed under
    };

    void place(QWidget *w, const Target &target)
    {
        if (!m_targets.contains(w))
            connect(w, &QObject::destroyed, this, [this, w] { m_targets.remove(w); });
        if (guarding)
            fitIntoArea(w);
        Target &t = m_targets[w] = target;
        t.bar = barBottom();
        correct(w, wanted(w, t));
        check(w, t);
    }

    bool guarding = false;
    bool has(const QWidget *w) const { return m_targets.contains(const_cast<QWidget *>(w)); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || !w->isWindow())
            return false;
        if (type == QEvent::Show && guarding && w != shell().workspaceBar && managedWindow(w))
            fitIntoArea(w);
        if (w == shell().workspaceBar || m_targets.contains(w)) {
            schedule();
            return false;
        }
        if (guarding && w->isVisible() && managedWindow(w)) {
            // Checked when shown and until the window manager has framed it.
            // A late move that puts its title bar under the bar (a busy
            // manager's, or the toolkit's) is checked again: no user can take
            // the window from there. Bounded, so nothing fights the manager.
            const bool shown = type == QEvent::Show;
            const bool lateUnderBar = type == QEvent::Move && w != shell().workspaceBar && visibleBar()
                                      && framedOrUnmanaged(w) && frame(w).top() < barBottom()
                                      && m_lateChecks.value(w) < 10;
            if ((shown || lateUnderBar) && !m_guarded.contains(w)) {
                // Whichever way it came in, a freed window leaves every list.
                if (!m_polls.contains(w) && !m_lateChecks.contains(w))
                    connect(w, &QObject::destroyed, this, [this, w] {
                        m_guarded.remove(w);
                        m_polls.remove(w);
                        m_lateChecks.remove(w);
                    });
                if (!shown)
                    ++m_lateChecks[w];
                m_guarded[w] = 0;
            }
            if (m_guarded.contains(w))
                schedule();
        }
        return false;
    }

private:
    using QObject::QObject;

    // The frame the target asks for, kept on the screen: callers compute a
    // width from the screen's and another window's sizes, and a frame one
    // pixel past the edge is a misplaced window.
    static QRect wanted(const QWidget *w, const Target &t)
    {
        const int top = barBottom() + t.gap;
        const int screen = screenWidth(w);
        const int left = qBound(0, t.left, qMax(0, screen - 1));
        const int width = qMax(1, qMin(t.width, screen - left));
        return QRect(left, top, width, usableBottom(w) - top);
    }

    // Asks for the frame `want`: by the window's own decoration once it is
    // framed, which makes the request the same however often it is made.
    static void correct(QWidget *w, const QRect &want)
    {
        const QMargins m = ownDecoration(w);
        if (!framedOrUnmanaged(w)) {
            // Not framed yet under a window manager: move() places the frame's
            // corner; the size allows for the decoration seen on the others.
            const QMargins e = decoration(w);
            w->resize(qMax(1, want.width() - e.left() - e.right()), qMax(1, want.height() - e.top() - e.bottom()));
            w->move(want.topLeft());
            return;
        }
        w->setGeometry(want.adjusted(m.left(), m.top(), -m.right(), -m.bottom()));
    }

    void check(QWidget *w, Target &t)
    {
        if (!w->isVisible())
            return;
        if (t.bar != barBottom()) {
            // The bar was framed or changed: what is placed under it follows.
            t.bar = barBottom();
            t.settled = false;
            t.corrections = 0;
            t.polls = 0;
        }
        const QRect want = wanted(w, t);
        const bool framed = framedOrUnmanaged(w);
        // The toolkit takes a move as done when it asks for it; until the
        // server has the window there the manager is still at work (a busy
        // one answers late, and an older request of ours may land after a
        // newer one was taken as done). Asking again would only queue more.
        if (framed && !serverHasIt(w))
            return;
        if (frame(w) == want && framed) {
            t.settled = true;
            t.corrections = 0;
            return;
        }
        // A settled window the user moved stays where the user put it, unless
        // its title bar went under the bar (a late move of the manager's
        // does that; no user can work it there). Only requests the framed
        // window ignored count against the bound: a busy manager may take
        // long to frame it, and that is no fight.
        const bool underBar = framed && frame(w).top() < barBottom();
        if ((t.settled && !t.pinned && !underBar) || (framed && ++t.corrections > 40))
            return;
        correct(w, want);
    }

    // Where the toolkit has the window is where the server has it (always,
    // off X11).
    static bool serverHasIt(const QWidget *w)
    {
        const QRect at = x11::serverGeometry(w);
        return at.isNull() || at == w->geometry();
    }

    // A placed window not yet where it belongs: look again, as nothing of the
    // window's own may announce the frame or the manager's move (bounded).
    static bool awaitingPlace(QWidget *w, Target &t)
    {
        return w->isVisible() && !t.settled && ++t.polls < 2000;
    }

    void guard(QWidget *w, int &tries)
    {
        QWidget *bar = visibleBar();
        if (!bar || w == bar || !w->isVisible())
            return;
        // Under a window manager nothing is moved before it has framed the
        // window: it places new windows outside the bar's rows itself, and
        // only the frame tells where a move would put the window.
        if (!framedOrUnmanaged(w))
            return;
        const QRect at = frame(w);
        if (inArea(w, at) || ++tries > 20)
            return;
        const int top = barBottom();
        const int room = usableBottom(w) - top;
        const int width = qMin(at.width(), screenWidth(w));
        const int height = qMin(at.height(), room);
        // Kept on the screen sideways too: a frame border left of x = 0 is lost.
        const int left = qMax(0, qMin(at.left(), screenWidth(w) - width));
        correct(w, QRect(left, qMax(top, qMin(at.top(), usableBottom(w) - height)), width, height));
    }

    static bool inArea(const QWidget *w, const QRect &frame)
    {
        return frame.top() >= barBottom() && frame.left() >= 0 && frame.bottom() < usableBottom(w)
               && frame.right() < screenWidth(w);
    }

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        // After the window system has delivered what goes with this event.
        QTimer::singleShot(30, this, [this] {
            m_pending = false;
            bool waiting = false;
            for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
                check(it.key(), *it);
                waiting = awaitingPlace(it.key(), *it) || waiting;
            }
            for (auto it = m_guarded.begin(); it != m_guarded.end();) {
                QWidget *w = it.key();
                const bool framed = framedOrUnmanaged(w);
                guard(w, *it);
                // Once framed (or after a few tries) the user's moves are the user's.
                if ((framed && inArea(w, frame(w))) || *it > 20 || !w->isVisible()) {
                    m_polls.remove(w);
                    it = m_guarded.erase(it);
                } else {
                    // The toolkit learns the frame without an event of the
                    // window's own: look again until it is known (bounded).
                    waiting = waiting || (!framed && ++m_polls[w] < 2000);
                    ++it;
                }
            }
            if (waiting)
                schedule();
        });
    }

    QHash<QWidget *, Target> m_targets;
    QHash<QWidget *, int> m_guarded;  // window → corrections so far
    QHash<QWidget *, int> m_polls;    // window → looks while not framed
    QHash<QWidget *, int> m_lateChecks; // window → late moves under the bar put back
    bool m_pending = false;
};

} // namespace

int barBottom()
{
    if (QWidget *bar = visibleBar())
        return frame(bar).bottom() + 1;
    return NominalBarHeight;
}

void openBesideItsResults(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setWindowModality(Qt::WindowModal);
    window->move(0, toolTop());
}

int wizardTop()
{
    return barBottom();
}

int toolTop()
{
    return barBottom() + ToolGap;
}

int usableBottom(const QWidget *window)
{
    QScreen *s = screenOf(window);
    return s ? s->availableGeometry().bottom() + 1 : 738;
}

int screenWidth(const QWidget *window)
{
    QScreen *s = screenOf(window);
    return s ? s->geometry().width() : 1024;
}

QMargins decoration(const QWidget *window)
{
    const QMargins own = ownDecoration(window);
    if (!own.isNull())
        return own;
    QWidget *bar = visibleBar();
    const QMargins barDecoration = bar && bar != window ? ownDecoration(bar) : QMargins();
    return barDecoration.isNull() ? lastDecoration() : barDecoration;
}

QRect frame(const QWidget *window)
{
    return window->geometry().marginsAdded(ownDecoration(window));
}

void placeBelowBar(QWidget *window, int left, int width, int gap, bool pinned)
{
    if (window)
        Placer::instance().place(window, {left, width, gap, pinned});
}

namespace {

void centreNow(QWidget *window)
{
    QScreen *s = screenOf(window);
    if (!window || !s)
        return;
    QRect outer(QPoint(), window->size().grownBy(decoration(window)));
    outer.moveCenter(s->availableGeometry().center());
    window->move(outer.topLeft());
}

// A window centred before it is shown was centred by a guessed decoration:
// once the manager has framed it, its own is known, so it is centred again
// by that. The toolkit learns the frame without an event of the window's
// own: look again until it is known (bounded).
class CentreOnShow : public QObject {
public:
    // Found again by name: the class has no meta-object of its own, so a
    // typed search would take any child for it.
    static constexpr const char *name = "centreOnShow";
    explicit CentreOnShow(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (!m_window || !m_window->isVisible() || ++m_polls > 250) {
                finish();
            } else if (framedOrUnmanaged(m_window)) {
                centreNow(m_window);
                finish();
            }
        });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && !m_poll.isActive()) {
            // Lists sized to their contents on first show have just asked
            // for more room: take it now, so that the window is centred by
            // the size it opens at before it reaches the screen.
            if (QLayout *layout = m_window->layout())
                layout->activate();
            centreNow(m_window);
            m_poll.start();
        } else if (e->type() == QEvent::Resize && m_poll.isActive()) {
            // Grown by a late layout before the manager framed it.
            centreNow(m_window);
        }
        return false;
    }

private:
    void finish()
    {
        if (m_window)
            m_window->removeEventFilter(this);
        m_poll.stop();
        deleteLater();
    }
    QPointer<QWidget> m_window;
    QTimer m_poll;
    int m_polls = 0;
};

} // namespace

void centreOnDesktop(QWidget *window)
{
    centreNow(window);
    if (window && !window->isVisible() && !window->findChild<QObject *>(QLatin1String(CentreOnShow::name), Qt::FindDirectChildrenOnly))
        new CentreOnShow(window);
}

bool isPlaced(const QWidget *window)
{
    return Placer::instance().has(window);
}

void keepWindowsBelowBar()
{
    Placer::instance().guarding = true;
}

} // namespace ad::app::placement
