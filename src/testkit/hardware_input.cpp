#include "testkit/hardware_input.h"
#include "app/x11_dock.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace ad::testkit {

namespace {

constexpr int kWait = 30000;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Counts the input events the toolkit reads from the server, XInput2 and
// core alike, before it handles them: a fake input is done once its last
// event has been read.
class InputSeen : public QAbstractNativeEventFilter {
public:
    static InputSeen &instance()
    {
        static InputSeen *seen = [] {
            auto *s = new InputSeen;
            QCoreApplication::instance()->installNativeEventFilter(s);
            return s;
        }();
        return *seen;
    }

    quint64 count(quint8 kind) const { return m_counts.value(kind); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *e = static_cast<const xcb_generic_event_t *>(message);
        quint8 kind = e->response_type & 0x7f;
        if (kind == XCB_GE_GENERIC) {
            const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(e);
            if (ge->extension != m_xinput)
                return false;
            // Each XInput2 event comes twice: from the device that made it
            // (the XTEST pointer) and from the master pointer that the
            // toolkit acts on, the latter naming the former as its source.
            // The device's may be read long before the master's on a busy
            // server: only the master's says the toolkit has the event.
            const auto *device = reinterpret_cast<const xcb_input_button_press_event_t *>(e);
            if (ge->event_type >= XCB_INPUT_KEY_PRESS && ge->event_type <= XCB_INPUT_MOTION
                && device->deviceid == device->sourceid)
                return false;
            switch (ge->event_type) {
            case XCB_INPUT_BUTTON_PRESS: kind = XCB_BUTTON_PRESS; break;
            case XCB_INPUT_BUTTON_RELEASE: kind = XCB_BUTTON_RELEASE; break;
            case XCB_INPUT_MOTION: kind = XCB_MOTION_NOTIFY; break;
            case XCB_INPUT_KEY_PRESS: kind = XCB_KEY_PRESS; break;
            case XCB_INPUT_KEY_RELEASE: kind = XCB_KEY_RELEASE; break;
            default: return false;
            }
        }
        if (kind >= XCB_KEY_PRESS && kind <= XCB_MOTION_NOTIFY)
            ++m_counts[kind];
        return false;
    }

private:
    InputSeen()
    {
        if (const xcb_query_extension_reply_t *xi = xcb_get_extension_data(connection(), &xcb_input_id); xi && xi->present)
            m_xinput = xi->major_opcode;
    }
    QHash<quint8, quint64> m_counts;
    quint8 m_xinput = 0;
};

// Counts the input events the toolkit hands to its windows: what it read
// from the server reaches a window on a later pass of its event loop.
class InputDelivered : public QObject {
public:
    static InputDelivered &instance()
    {
        static InputDelivered *delivered = [] {
            auto *d = new InputDelivered;
            QCoreApplication::instance()->installEventFilter(d);
            return d;
        }();
        return *delivered;
    }

    quint64 count(QEvent::Type type) const { return m_counts.value(type); }

    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        // Each event reaches its QWindow first, then the widget in it.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease)
            && receiver->isWindowType())
            ++m_counts[type];
        return false;
    }

private:
    QHash<int, quint64> m_counts;
};

std::optional<QEvent::Type> deliveredAs(quint8 kind)
{
    switch (kind) {
    case XCB_BUTTON_PRESS: return QEvent::MouseButtonPress;
    case XCB_BUTTON_RELEASE: return QEvent::MouseButtonRelease;
    case XCB_KEY_RELEASE: return QEvent::KeyRelease;
    default: return std::nullopt;
    }
}

bool haveXTest(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *e = xcb_get_extension_data(c, &xcb_test_id);
    return e && e->present;
}

// Sends the fake inputs, then waits until the toolkit has read `times`
// more events of kind `last` than before, or `enough` holds.
bool sendAndWait(const std::function<void(xcb_connection_t *)> &send, quint8 last,
                 const std::function<bool()> &enough = {}, quint64 times = 1)
{
    xcb_connection_t *c = connection();
    InputSeen &seen = InputSeen::instance();
    InputDelivered &delivered = InputDelivered::instance();
    const std::optional<QEvent::Type> handed = deliveredAs(last);
    const quint64 before = seen.count(last);
    const quint64 handedBefore = handed ? delivered.count(*handed) : 0;
    send(c);
    xcb_flush(c);
    if (!waitFor([&] { return seen.count(last) >= before + times || (enough && enough()); }, kWait))
        return false;
    // Read is not yet handled: the toolkit queues what it read and hands it
    // to its window on a later pass. A window that a modal one blocks never
    // gets it, so the passes are bounded.
    QCoreApplication::processEvents();
    for (int pass = 0; pass < 10 && handed && delivered.count(*handed) < handedBefore + times; ++pass)
        QCoreApplication::processEvents();
    return true;
}

quint8 buttonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 2;
    default: return 1;
    }
}

// The keyboard's map: keysym to keycode and whether Shift is needed.
struct KeyOf {
    xcb_keycode_t code;
    bool shift;
};

std::optional<KeyOf> keyFor(xcb_connection_t *c, xcb_keysym_t sym)
{
    static QHash<xcb_keysym_t, KeyOf> known;
    if (known.isEmpty()) {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), quint8(count)), nullptr);
        if (!map)
            return std::nullopt;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        // The lowest keycode and column win, as on a real keyboard's map.
        for (int k = count - 1; k >= 0; --k)
            for (int col = std::min(per, 2) - 1; col >= 0; --col)
                if (syms[k * per + col] != 0)
                    known.insert(syms[k * per + col], KeyOf{xcb_keycode_t(first + k), col == 1});
        std::free(map);
    }
    if (auto it = known.constFind(sym); it != known.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<xcb_keysym_t> keysymOf(Qt::Key key)
{
    static const QHash<int, xcb_keysym_t> special{
        {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},    {Qt::Key_Escape, 0xff1b},
        {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08}, {Qt::Key_Delete, 0xffff},
        {Qt::Key_Home, 0xff50},     {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},     {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56}, {Qt::Key_End, 0xff57},      {Qt::Key_Insert, 0xff63},
        {Qt::Key_Space, 0x20},      {Qt::Key_Shift, 0xffe1},    {Qt::Key_Control, 0xffe3},
        {Qt::Key_Alt, 0xffe9},
    };
    if (auto it = special.constFind(key); it != special.constEnd())
        return *it;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key > 0x20 && key < 0x7f)
        return xcb_keysym_t(key);
    return std::nullopt;
}

QList<xcb_keysym_t> modifierSyms(Qt::KeyboardModifiers m)
{
    QList<xcb_keysym_t> syms;
    if (m & Qt::ControlModifier)
        syms << 0xffe3;
    if (m & Qt::ShiftModifier)
        syms << 0xffe1;
    if (m & Qt::AltModifier)
        syms << 0xffe9;
    return syms;
}

void fakeKey(xcb_connection_t *c, quint8 type, xcb_keysym_t sym)
{
    if (const std::optional<KeyOf> k = keyFor(c, sym))
        xcb_test_fake_input(c, type, k->code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

QPoint onScreen(QWidget *w, QPoint at)
{
    if (at.isNull())
        at = w->rect().center();
    return w->mapToGlobal(at) * w->devicePixelRatioF();
}

// A window just shown is still being placed (and moved) by the window
// manager: a click sent to where the toolkit thinks it is would land on
// whatever lies there meanwhile, as a user's would not, who sees it first.
void settled(QWidget *w)
{
    QWidget *window = w->window();
    // Menus and tips the manager never frames, nor a dock: for them it is
    // enough that the server has them where the toolkit put them.
    const Qt::WindowType type = window->windowType();
    const bool framed = type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen
                        && !app::x11::windowTypes(window).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
    if (framed) {
        waitForFrame(window, 10000);
        return;
    }
    waitFor([window] {
        return window->windowHandle() && window->windowHandle()->isExposed()
               && app::x11::serverGeometry(window) == window->geometry();
    }, 10000);
}

enum class Press { Down, Up, Both, Twice };

bool button(QWidget *w, Qt::MouseButton b, Qt::KeyboardModifiers modifiers, QPoint at, Press how)
{
    if (!pressesLikeHardware()) {
        if (how == Press::Down)
            QTest::mousePress(w, b, modifiers, at.isNull() ? w->rect().center() : at);
        else if (how == Press::Up)
            QTest::mouseRelease(w, b, modifiers, at.isNull() ? w->rect().center() : at);
        else if (how == Press::Both)
            QTest::mouseClick(w, b, modifiers, at.isNull() ? w->rect().center() : at);
        else
            return false;  // the caller makes the toolkit's own double click
        return true;
    }
    settled(w);
    const QPoint global = onScreen(w, at);
    // Another window of the program over the point (one opened or put in
    // front meanwhile, a tip left by the last move): a user brings the
    // window aimed at forward first, and clicks once it shows there.
    const auto over = [&]() -> QWidget * {
        QWidget *there = QApplication::widgetAt(global / w->devicePixelRatioF());
        return there && there->window() != w->window() ? there : nullptr;
    };
    if (over()) {
        QToolTip::hideText();
        QWidget *window = w->window();
        if (window->windowType() != Qt::Popup) {
            window->raise();
            window->activateWindow();
        }
        if (!waitFor([&] { return over() == nullptr; }, 3000)) {
            const auto name = [](const QWidget *x) {
                QStringList chain;
                for (; x; x = x->parentWidget())
                    chain << QString::fromLatin1(x->metaObject()->className()) + "(" + x->objectName() + ")";
                return chain.join(" < ");
            };
            qWarning("a click aimed at %s lands on %s", qPrintable(name(w)), qPrintable(name(over())));
        }
    }
    const quint8 number = buttonNumber(b);
    return sendAndWait(
        [&](xcb_connection_t *c) {
            const QList<xcb_keysym_t> mods = modifierSyms(modifiers);
            for (xcb_keysym_t m : mods)
                fakeKey(c, XCB_KEY_PRESS, m);
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(c), qint16(global.x()),
                                qint16(global.y()), 0);
            for (int i = 0; i < (how == Press::Twice ? 2 : 1); ++i) {
                if (how != Press::Up)
                    xcb_test_fake_input(c, XCB_BUTTON_PRESS, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                if (how != Press::Down)
                    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            }
            for (auto it = mods.crbegin(); it != mods.crend(); ++it)
                fakeKey(c, XCB_KEY_RELEASE, *it);
        },
        how == Press::Down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, {}, how == Press::Twice ? 2 : 1);
}

// The keyboard goes to the window that has the focus: `w`'s. A popup
// shown (a completion list, a menu) has it already.
bool toKeyboard(QWidget *w)
{
    if (QApplication::activePopupWidget())
        return true;
    QWidget *window = w->window();
    if (!window->isActiveWindow()) {
        window->raise();
        window->activateWindow();
        if (!waitFor([window] { return window->isActiveWindow(); }, kWait))
            return false;
    }
    if (!w->hasFocus())
        w->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace

bool pressesLikeHardware()
{
    xcb_connection_t *c = connection();
    return c && haveXTest(c);
}

bool mouseClick(QWidget *w, Qt::MouseButton b, Qt::KeyboardModifiers modifiers, QPoint at)
{
    return button(w, b, modifiers, at, Press::Both);
}

bool mouseDoubleClick(QWidget *w, QPoint at)
{
    return button(w, Qt::LeftButton, {}, at, Press::Twice);
}

bool mousePress(QWidget *w, Qt::MouseButton b, Qt::KeyboardModifiers modifiers, QPoint at)
{
    return button(w, b, modifiers, at, Press::Down);
}

bool mouseRelease(QWidget *w, Qt::MouseButton b, Qt::KeyboardModifiers modifiers, QPoint at)
{
    return button(w, b, modifiers, at, Press::Up);
}

bool mouseMove(QWidget *w, QPoint at)
{
    if (!pressesLikeHardware()) {
        QTest::mouseMove(w, at.isNull() ? w->rect().center() : at);
        return true;
    }
    settled(w);
    const QPoint global = onScreen(w, at);
    // Over no window of the program the move reaches it as no event: the
    // server's pointer then says it is done.
    const auto there = [&] { return QCursor::pos(w->screen()) * w->devicePixelRatioF() == global; };
    if (there())
        return true;
    return sendAndWait(
        [&](xcb_connection_t *c) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(c), qint16(global.x()),
                                qint16(global.y()), 0);
        },
        XCB_MOTION_NOTIFY, there);
}

void sendPointerPath(const QList<QPoint> &path, qreal ratio)
{
    xcb_connection_t *c = connection();
    if (!c || path.isEmpty())
        return;
    for (const QPoint &p : path) {
        const QPoint at = p * ratio;
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootWindow(c), qint16(at.x()), qint16(at.y()), 0);
    }
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

bool keyClick(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!pressesLikeHardware()) {
        QTest::keyClick(w, key, modifiers);
        return true;
    }
    const std::optional<xcb_keysym_t> sym = keysymOf(key);
    xcb_connection_t *c = connection();
    const std::optional<KeyOf> k = sym ? keyFor(c, *sym) : std::nullopt;
    if (!k || !toKeyboard(w))
        return false;
    if (k->shift)
        modifiers |= Qt::ShiftModifier;
    return sendAndWait(
        [&](xcb_connection_t *c) {
            const QList<xcb_keysym_t> mods = modifierSyms(modifiers);
            for (xcb_keysym_t m : mods)
                fakeKey(c, XCB_KEY_PRESS, m);
            xcb_test_fake_input(c, XCB_KEY_PRESS, k->code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, k->code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            for (auto it = mods.crbegin(); it != mods.crend(); ++it)
                fakeKey(c, XCB_KEY_RELEASE, *it);
        },
        XCB_KEY_RELEASE);
}

bool keyClicks(QWidget *w, const QString &text)
{
    if (!pressesLikeHardware()) {
        QTest::keyClicks(w, text);
        return true;
    }
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == ' ' || (u > 0x20 && u < 0x7f)) {
            const Qt::Key key = ch.isLetter() ? Qt::Key(Qt::Key_A + (ch.toLower().unicode() - 'a')) : Qt::Key(u);
            if (!keyClick(w, key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier))
                return false;
            continue;
        }
        if (!toKeyboard(w))
            return false;
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &commit);
    }
    return true;
}

bool typeOver(QLineEdit *e, const QString &text)
{
    if (!e)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        mouseClick(e, Qt::LeftButton, {}, e->rect().center());
        keyClick(e, Qt::Key_A, Qt::ControlModifier);
        keyClick(e, Qt::Key_Delete);
        keyClicks(e, text);
        // The last keys may still be on their way.
        if (QTest::qWaitFor([&] { return e->text() == text; }, 1000))
            return true;
    }
    return false;
}

} // namespace ad::testkit
