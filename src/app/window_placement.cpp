#include "app/window_placement.h"
#include "app/shell.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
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

QMargins ownDecoration(const QWidget *w)
{
    return w && w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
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
        int corrections = 0;
        int bar = 0;          // the bar's bottom it was placed under
    };

    void place(QWidget *w, const Target &target)
    {
        if (!m_targets.contains(w))
            connect(w, &QObject::destroyed, this, [this, w] { m_targets.remove(w); });
        Target &t = m_targets[w] = target;
        t.bar = barBottom();
        correct(w, wanted(w, t));
        check(w, t);
    }

    bool guarding = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || !w->isWindow())
            return false;
        if (w == shell().workspaceBar || m_targets.contains(w)) {
            schedule();
            return false;
        }
        if (guarding && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
            // Checked when shown and until the window manager has framed it.
            if (type == QEvent::Show && !m_guarded.contains(w)) {
                m_guarded[w] = 0;
                connect(w, &QObject::destroyed, this, [this, w] { m_guarded.remove(w); });
            }
            if (m_guarded.contains(w))
                schedule();
        }
        return false;
    }

private:
    using QObject::QObject;

    static QRect wanted(const QWidget *w, const Target &t)
    {
        const int top = barBottom() + t.gap;
        return QRect(t.left, top, t.width, usableBottom(w) - top);
    }

    // Asks for the frame `want`: by the window's own decoration once it is
    // framed, which makes the request the same however often it is made.
    static void correct(QWidget *w, const QRect &want)
    {
        const QMargins m = ownDecoration(w);
        if (m.isNull() && !decoration(w).isNull() && !w->windowFlags().testFlag(Qt::FramelessWindowHint)) {
            // Not framed yet under a window manager: as the bar is framed.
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
        }
        const QRect want = wanted(w, t);
        if (w->frameGeometry() == want) {
            t.settled = true;
            t.corrections = 0;
            return;
        }
        // A settled window the user moved stays where the user put it.
        if ((t.settled && !t.pinned) || ++t.corrections > 12)
            return;
        correct(w, want);
    }

    void guard(QWidget *w, int &tries)
    {
        QWidget *bar = visibleBar();
        if (!bar || w == bar || !w->isVisible())
            return;
        const QRect frame = w->frameGeometry();
        const int top = barBottom();
        if (frame.top() >= top || ++tries > 4)
            return;
        const int room = usableBottom(w) - top;
        // Kept on the screen sideways too: a frame border left of x = 0 is lost.
        const int left = qMax(0, qMin(frame.left(), screenWidth(w) - frame.width()));
        correct(w, QRect(left, top, frame.width(), qMin(frame.height(), room)));
    }

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        // After the window system has delivered what goes with this event.
        QTimer::singleShot(30, this, [this] {
            m_pending = false;
            for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
                check(it.key(), *it);
            for (auto it = m_guarded.begin(); it != m_guarded.end();) {
                QWidget *w = it.key();
                const bool managed = visibleBar() && !ownDecoration(visibleBar()).isNull();
                const bool framed = !managed || !ownDecoration(w).isNull();
                guard(w, *it);
                // Once framed (or after a few tries) the user's moves are the user's.
                if ((framed && w->frameGeometry().top() >= barBottom()) || *it > 4 || !w->isVisible())
                    it = m_guarded.erase(it);
                else
                    ++it;
            }
        });
    }

    QHash<QWidget *, Target> m_targets;
    QHash<QWidget *, int> m_guarded;  // window → corrections so far
    bool m_pending = false;
};

} // namespace

int barBottom()
{
    if (QWidget *bar = visibleBar())
        return qMax(bar->frameGeometry().bottom() + 1, bar->geometry().bottom() + 1 + decoration(bar).bottom());
    return NominalBarHeight;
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
    return bar && bar != window ? ownDecoration(bar) : QMargins();
}

void placeBelowBar(QWidget *window, int left, int width, int gap, bool pinned)
{
    if (window)
        Placer::instance().place(window, {left, width, gap, pinned});
}

void keepWindowsBelowBar()
{
    Placer::instance().guarding = true;
}

} // namespace ad::app::placement
