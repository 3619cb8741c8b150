/*
 * Talks to the X server directly for what the toolkit does not offer: docking a window at the top
 * edge, reading back frames, positions and stacking, and asking the window manager to activate or
 * close a window. Most functions borrow the toolkit's connection and give an empty, null, zero or
 * false result when there is none. Two watchers listen for events: one opens a connection of its
 * own to hear close requests, the other filters the toolkit's events for clicks on a window
 * blocked by a modal one. Both belong to the widget they watch and run their callback later, from
 * the event loop.
 */
#include "app/x11_dock.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <optional>

namespace ad::app::x11 {

namespace {

// Null without an application object or when Qt runs on a platform other than xcb, so callers have
// to test for it.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Atoms keep their number as long as the server runs, so each name costs one round trip. A failed
// lookup is not stored and is tried again at the next call.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, key.size(), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    if (a != XCB_ATOM_NONE)
        known.insert(key, a);
    return a;
}

// The numbers of a CARDINAL/ATOM/WINDOW property (32-bit items).
QList<quint32> property32(xcb_connection_t *c, xcb_window_t w, const char *name, xcb_atom_t type,
                          quint32 most = 64)
{
    // The request is cut off at `most` items, so a longer property comes back incomplete without
    // any sign of it.
    QList<quint32> values;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, name), type, 0, most), nullptr);
    // A missing property has format 0, and one of another type arrives without data, so both end
    // as an empty list.
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes: twelve strut numbers make 48, and 48 / 4 = 12.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    std::free(reply);
    return values;
}

// Uses the first screen of the display.
xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

} // namespace

// The server counts device pixels; the program's geometry is in the
// toolkit's pixels, which differ on a scaled desktop.
static int toServer(const QWidget *window, int v)
{
    // At a ratio of 1.5 a height of 106 becomes 159 on the server, and fromServer turns 159 back
    // into 106.
    return qRound(v * window->devicePixelRatioF());
}

static int fromServer(const QWidget *window, int v)
{
    return qRound(v / window->devicePixelRatioF());
}

// False also when there was never an X connection, so true means one that broke.
bool displayLost()
{
    xcb_connection_t *c = connection();
    return c && xcb_connection_has_error(c) != 0;
}

bool running()
{
    return connection() != nullptr;
}

bool hasEwmhManager()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // A compliant manager names its check window on the root and on itself.
    const QList<quint32> check = property32(c, rootWindow(c), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.isEmpty() || check.first() == 0)
        return false;
    // The root's property can outlive a manager that crashed. Its check window is then gone or
    // belongs to someone else, and no longer names itself.
    const QList<quint32> self = property32(c, check.first(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return !self.isEmpty() && self.first() == check.first();
}

// Needs a window that already has its native handle. True means that the requests were sent, not
// that a manager has honoured them.
bool makeTopDock(QWidget *window, int height)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return false;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the start/end pairs of each edge.
    const int left = toServer(window, window->x());
    // The end coordinate is inclusive: a window at 0 that is 1000 wide ends at 999.
    const int right = left + toServer(window, window->width()) - 1;
    height = toServer(window, height);
    // Index 2 reserves the height at the top; indexes 8 and 9 limit it to the columns the window
    // covers, so a neighbouring monitor loses no space.
    const quint32 partial[12] = {0, 0, quint32(height), 0, 0, 0, 0, 0, quint32(left), quint32(right), 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        partial);
    // The older property holds just the first four numbers, so the same array serves for managers
    // that do not know the partial one.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, partial);
    // xcb only queues requests; without the flush they could wait until something else is sent.
    xcb_flush(c);
    return true;
}

QMargins frameExtents(const QWidget *window)
{
    xcb_connection_t *c = connection();
    // winId() creates a native window when there is none, so a mere query turns such widgets away
    // first.
    if (!c || !window || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const QList<quint32> e =
        property32(c, static_cast<xcb_window_t>(window->winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (e.size() != 4)
        return {};
    // The property runs left, right, top, bottom, but QMargins takes left, top, right, bottom. {1,
    // 1, 24, 2} thus becomes margins of 1, 24, 1 and 2.
    return QMargins(fromServer(window, int(e[0])), fromServer(window, int(e[2])), fromServer(window, int(e[1])),
                    fromServer(window, int(e[3])));
}

// Translates the window's own corner to the root, which stays right when a manager has put the
// window inside a frame. A failed reply gives (0, 0), the same as a window in the screen's corner.
QPoint serverPosition(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    xcb_translate_coordinates_reply_t *r = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()), rootWindow(c), 0, 0), nullptr);
    const QPoint p = r ? QPoint(fromServer(window, r->dst_x), fromServer(window, r->dst_y)) : QPoint();
    std::free(r);
    return p;
}

QRect serverGeometry(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle() || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Only the size is taken from this reply: its position is relative to the parent, which may be
    // the manager's frame.
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const QSize size = g ? QSize(fromServer(window, g->width), fromServer(window, g->height)) : QSize();
    std::free(g);
    const QPoint at = serverPosition(window);
    return size.isValid() ? QRect(at, size) : QRect();
}

QStringList windowTypes(const QWidget *window)
{
    QStringList names;
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return names;
    for (quint32 a : property32(c, static_cast<xcb_window_t>(window->winId()), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)) {
        xcb_get_atom_name_reply_t *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        if (r)
            names << QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        std::free(r);
    }
    return names;
}

// The numbers stay in device pixels, unlike those of the geometry functions.
QList<quint32> strutPartial(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return {};
    return property32(c, static_cast<xcb_window_t>(window->winId()), "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
}

// Lists windows from the bottom to the top. With a manager its own list is used, because the
// root's children may then be frames rather than the clients' windows.
QList<WId> stackingOrder()
{
    QList<WId> order;
    xcb_connection_t *c = connection();
    if (!c)
        return order;
    const xcb_window_t root = rootWindow(c);
    if (hasEwmhManager()) {
        for (quint32 w : property32(c, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096))
            order << WId(w);
        return order;
    }
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return order;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        // Leaves out unmapped windows and those that bypass a manager, such as menus and tooltips.
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect)
            order << WId(children[i]);
        std::free(a);
    }
    std::free(tree);
    return order;
}

// True says only that the request went out; the manager decides whether the window is activated.
bool activateAsUser(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return false;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = static_cast<xcb_window_t>(window->winId());
    e.type = atom(c, "_NET_ACTIVE_WINDOW");
    e.data.data32[0] = 2;  // source: a pager, acting for the user
    e.data.data32[1] = XCB_CURRENT_TIME;
    // Goes to the root with the substructure masks, since that is where a manager listens for
    // requests about other windows.
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&e));
    xcb_flush(c);
    return true;
}

WId activeWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    const QList<quint32> active = property32(c, rootWindow(c), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : WId(active.first());
}

namespace {

// A connection of its own that selects the root's substructure events, the
// only way a client hears a request sent to the manager; the toolkit's
// connection keeps its own event mask on the root untouched.
class CloseRequestWatch : public QObject {
public:
    // As a child of the window, the watch ends with it at the latest.
    CloseRequestWatch(QWidget *window, std::function<void()> onRequest)
        : QObject(window), m_window(window), m_onRequest(std::move(onRequest))
    {
        m_c = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the destructor can disconnect in
        // either case. The notifier stays null, which is what working() reports.
        if (xcb_connection_has_error(m_c))
            return;
        m_closeAtom = atomOn(m_c, "_NET_CLOSE_WINDOW");
        // Any number of clients may select the notify mask, while the redirect mask is reserved
        // for a single one, the manager.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, rootWindow(m_c), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &CloseRequestWatch::read);
    }
    ~CloseRequestWatch() override
    {
        // The notifier has to go before the disconnect closes the descriptor it watches.
        delete m_notifier;
        xcb_disconnect(m_c);
    }
    bool working() const { return m_notifier != nullptr; }

private:
    // Asks on the watch's own connection and leaves the shared cache of atom() alone.
    static xcb_atom_t atomOn(xcb_connection_t *c, const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, qstrlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }

    void read()
    {
        bool asked = false;
        // Empties the whole queue, because events that xcb has already read from the socket would
        // not wake the notifier again. Several requests in one batch lead to a single callback.
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
            // Events sent by a client have the top bit set: a client message, 33, arrives as 161,
            // and the mask brings it back to 33.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
                asked = asked
                        || (m->type == m_closeAtom && m_window && m_window->testAttribute(Qt::WA_WState_Created)
                            && m->window == static_cast<xcb_window_t>(m_window->winId()));
            }
            std::free(e);
        }
        // A broken connection leaves its socket readable for good, and the notifier would fire
        // without end.
        if (xcb_connection_has_error(m_c))
            m_notifier->setEnabled(false);
        // From the event loop: the answer may open a modal question.
        if (asked)
            QTimer::singleShot(0, this, [this] { m_onRequest(); });
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_onRequest;
    xcb_connection_t *m_c = nullptr;
    xcb_atom_t m_closeAtom = XCB_ATOM_NONE;
    QSocketNotifier *m_notifier = nullptr;
};

// `to` receives the event and `about` is the window it concerns. The event has room for five
// numbers, which is the limit for `data`; those not given stay zero.
bool sendClientMessage(xcb_connection_t *c, xcb_window_t to, xcb_window_t about, xcb_atom_t type, quint32 mask,
                       std::initializer_list<quint32> data)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = about;
    e.type = type;
    int i = 0;
    for (quint32 d : data)
        e.data.data32[i++] = d;
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char *>(&e));
    xcb_flush(c);
    return true;
}

} // namespace

namespace {

// Reads the toolkit's own events before it does: a press on a blocked
// window never reaches a widget. The pointer's presses come as XInput2
// events wherever the server has that extension (a mouse, a touch pad, a
// remote desktop's pointer alike) and as core events without it.
class BlockedClickWatch : public QObject, public QAbstractNativeEventFilter {
public:
    BlockedClickWatch(QWidget *target, std::function<void()> onClick)
        : QObject(target), m_target(target), m_onClick(std::move(onClick))
    {
        // The server assigns the extension's opcode at run time, so it has to be asked for. Zero
        // stands for no XInput and makes pressOf accept core presses only.
        if (const xcb_query_extension_reply_t *xi = xcb_get_extension_data(connection(), &xcb_input_id);
            xi && xi->present)
            m_xinput = xi->major_opcode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~BlockedClickWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // Returns false on every path, so the toolkit still handles each event as usual.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_target)
            return false;
        const auto *e = static_cast<const xcb_generic_event_t *>(message);
        if (const std::optional<Press> press = pressOf(e); press && press->button == XCB_BUTTON_INDEX_1)
            checkPress(*press);
        return false;
    }

private:
    // The common form of a core press and an XInput2 press, so that checkPress need not know which
    // one came.
    struct Press {
        quint32 button;
        xcb_window_t window;
        QPointF at;  // in the window, device pixels
        xcb_timestamp_t time;
    };

    std::optional<Press> pressOf(const xcb_generic_event_t *e) const
    {
        const quint8 kind = e->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS) {
            const auto *p = reinterpret_cast<const xcb_button_press_event_t *>(e);
            return Press{p->detail, p->event, QPointF(p->event_x, p->event_y), p->time};
        }
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(e);
        // The extension's fields mean something only in a generic event, so the kind is tested
        // first.
        if (kind != XCB_GE_GENERIC || m_xinput == 0 || ge->extension != m_xinput
            || ge->event_type != XCB_INPUT_BUTTON_PRESS)
            return std::nullopt;
        const auto *p = reinterpret_cast<const xcb_input_button_press_event_t *>(e);
        // XInput2 gives coordinates in 1/65536 of a pixel: 6586368 stands for 100.5.
        return Press{p->detail, p->event, QPointF(p->event_x / 65536.0, p->event_y / 65536.0), p->time};
    }

    void checkPress(const Press &press)
    {
        QWidget *window = m_target->window();
        QWidget *modal = QApplication::activeModalWidget();
        // Counts only presses on the target's own window while another window is modal. Without a
        // modal window the widget gets the click itself, and reacting here too would handle it
        // twice.
        if (!modal || modal == window || !window->isVisible() || !window->testAttribute(Qt::WA_WState_Created)
            || press.window != xcb_window_t(window->winId()))
            return;
        // A device seen both ways reports one press twice.
        if (m_lastTime != 0 && press.time == m_lastTime)
            return;
        // The press is in device pixels and the widget's rectangle in the toolkit's: at a ratio of
        // 1.5, 300 becomes 200 before it is mapped into the target.
        const QPointF at = press.at / window->devicePixelRatioF();
        if (!m_target->rect().contains(m_target->mapFrom(window, at.toPoint())))
            return;
        // Stored only for a hit; the second report of a miss misses again anyway.
        m_lastTime = press.time;
        // From the event loop: the answer may open a box.
        QTimer::singleShot(0, this, [this] { m_onClick(); });
    }

    QPointer<QWidget> m_target;
    std::function<void()> m_onClick;
    quint8 m_xinput = 0;
    xcb_timestamp_t m_lastTime = 0;
};

} // namespace

// The target owns the returned watch; deleting it earlier ends the watching.
QObject *watchBlockedClicks(QWidget *target, std::function<void()> onClick)
{
    if (!connection() || !target)
        return nullptr;
    return new BlockedClickWatch(target, std::move(onClick));
}

QObject *watchCloseRequests(QWidget *window, std::function<void()> onRequest)
{
    if (!connection() || !window)
        return nullptr;
    auto *watch = new CloseRequestWatch(window, std::move(onRequest));
    // A watch without a connection would never report anything, so the caller gets null instead.
    if (!watch->working()) {
        delete watch;
        return nullptr;
    }
    return watch;
}

// Takes the way through the manager, using the same message that CloseRequestWatch listens for on
// the root.
bool requestCloseAsPager(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return false;
    // Time, then the source: 2, a pager acting for the user.
    return sendClientMessage(c, rootWindow(c), static_cast<xcb_window_t>(window->winId()),
                             atom(c, "_NET_CLOSE_WINDOW"),
                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                             {XCB_CURRENT_TIME, 2});
}

bool sendDeleteWindow(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->windowHandle())
        return false;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // With an empty mask the server delivers the event to the client that created the window, so
    // this close request needs no manager.
    return sendClientMessage(c, w, w, atom(c, "WM_PROTOCOLS"), XCB_EVENT_MASK_NO_EVENT,
                             {atom(c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
}

} // namespace ad::app::x11
