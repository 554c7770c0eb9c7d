/*
 * Keeps track of whether the desktop has a tray, in two forms: a StatusNotifier host, found over
 * D-Bus, and an XEmbed tray, found as the owner of an X11 selection. The constructor reads the
 * starting state of both without emitting anything; from then on D-Bus signals and XFixes events
 * feed two setters, which emit changed() only when their value differs. The halves are
 * independent, so without a session bus or an X11 connection the other still works. X11 events
 * come in through a native event filter, which the destructor takes out again.
 */
#include "ui/desktop/TrayWatcher.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// The property Qt reads before it uses a StatusNotifierWatcher.
QDBusMessage hostQuestion()
{
    auto message = QDBusMessage::createMethodCall(watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return message;
}

bool saysYes(const QDBusMessage& reply)
{
    // The property comes wrapped in a D-Bus variant, so it is unwrapped before the conversion. An
    // error reply, as when no watcher runs, counts as no.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

// xcb hands over replies allocated with malloc, so they must go back through free, not delete.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name)
{
    // The 0 lets the server create the atom if it does not exist yet, so a tray that starts later
    // can be awaited by it.
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The root window of the display's default screen, which is where Qt looks for the tray too.
struct DefaultScreen {
    int number = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
};

DefaultScreen defaultScreen(xcb_connection_t* connection)
{
    DefaultScreen screen;
    char* host = nullptr;
    int display = 0;
    // DISPLAY=:0.1 gives screen 1, so the selection watched is _NET_SYSTEM_TRAY_S1.
    if (xcb_parse_display(nullptr, &host, &display, &screen.number) == 0) screen.number = 0;
    std::free(host);
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The root stays XCB_WINDOW_NONE when the display has no screen of this number; watchXEmbed
    // then gives up.
    for (int i = 0; roots.rem > 0; xcb_screen_next(&roots), ++i)
        if (i == screen.number) screen.root = roots.data->root;
    return screen;
}

} // namespace

TrayWatcher::TrayWatcher(QObject* parent) : QObject(parent)
{
    watchStatusNotifier();
    watchXEmbed();
}

TrayWatcher::~TrayWatcher()
{
    // The event number is set just where the filter is installed, so 0 means there is none to
    // remove.
    if (selectionNotifyEvent_ != 0) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayWatcher::watchStatusNotifier()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* services = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(services, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString&, const QString& owner) {
        // A new owner is another tray even when both have a host: the icon must register anew.
        setStatusNotifierHost(false);
        if (!owner.isEmpty()) askStatusNotifierHost();
    });
    // Both signals lead to a fresh question instead of a set value, since the host that left may
    // not have been the last.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcherService, watcherPath, watcherService, QString::fromLatin1(signal), this, SLOT(askStatusNotifierHost()));
    statusNotifierHost_ = saysYes(bus.call(hostQuestion()));
}

void TrayWatcher::askStatusNotifierHost()
{
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(hostQuestion()), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        setStatusNotifierHost(saysYes(answered->reply()));
    });
}

// XFixes reports every change of the selection's owner, also when the owner's window or client dies,
// on Qt's own connection; the events reach this filter before Qt looks at them.
void TrayWatcher::watchXEmbed()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers as an X11 one, but without a connection.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const DefaultScreen screen = defaultScreen(connection);
    if (!xfixes || !xfixes->present || screen.root == XCB_WINDOW_NONE) return;
    // XFixes wants the client's version before its other requests. The reply's content is not
    // needed, but it must be freed.
    std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
    traySelection_ = internAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen.number));
    // Events are selected before the owner is read below, so a change between the two is not
    // missed.
    xcb_xfixes_select_selection_input(connection, screen.root, traySelection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The server assigns an extension its event numbers, so this one is known only at run time.
    selectionNotifyEvent_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    xembedTray_ = selectionOwner(connection, traySelection_);
}

bool TrayWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client: with 87 as the number, such an event
    // arrives as 215, and the mask gives 87 again.
    if ((event->response_type & 0x7f) != selectionNotifyEvent_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != traySelection_) return false;
    // Not from inside Qt's event handling: the change may create a tray icon.
    QMetaObject::invokeMethod(this, [this, owner = notify->owner] { setXEmbedTray(owner); }, Qt::QueuedConnection);
    return false;
}

void TrayWatcher::setStatusNotifierHost(bool present)
{
    if (present == statusNotifierHost_) return;
    statusNotifierHost_ = present;
    Q_EMIT changed();
}

void TrayWatcher::setXEmbedTray(std::uint32_t owner)
{
    // The owner's window is compared, not just its presence, so one tray taking over from another
    // counts as a change.
    if (owner == xembedTray_) return;
    xembedTray_ = owner;
    Q_EMIT changed();
}
