/*
 * Talks to the X server directly, over Qt's own connection, for the launcher-related window
 * properties and messages set here, and passes the Wayland token through the environment. Off X11
 * the connection is null and the X11 steps are skipped. Property changes and client messages are
 * only queued by xcb, so each sequence ends with a flush.
 */
#include "ui/desktop/WindowActivation.hpp"

#include "ui/desktop/ActivationRequest.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                               &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void setTextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     const QByteArray& value)
{
    // Format 8 means the value is made of single bytes, so its length is the byte count.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8, static_cast<uint32_t>(value.size()),
                        value.constData());
}

// The startup-notification message, NUL included, in client messages of 20 bytes to the root window.
void sendStartupMessage(xcb_connection_t* connection, const QByteArray& message)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // The NUL tells the receiver where the message ends, so it must be sent as part of the text.
    const QByteArray text = message + '\0';
    // With a 30-byte id, "remove: ID=" (11 bytes), the id and the NUL make 42 bytes, sent as 20,
    // 20 and 2. The zero-initialised event leaves the rest of the last one zero.
    for (qsizetype sent = 0; sent < text.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        // The first piece has its own type, which lets a receiver tell a new message from the
        // continuation of one.
        event.type = sent == 0 ? begin : more;
        const auto length = static_cast<std::size_t>(std::min<qsizetype>(20, text.size() - sent));
        std::memcpy(event.data.data8, text.constData() + sent, length);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
}

void passStartupId(xcb_connection_t* connection, QWidget& window, const QByteArray& startupId)
{
    setTextProperty(connection, static_cast<xcb_window_t>(window.winId()), atom(connection, "_NET_STARTUP_ID"),
                    atom(connection, "UTF8_STRING"), startupId);
    sendStartupMessage(connection, "remove: ID=" + startupId);
    xcb_flush(connection);
}

} // namespace

void nameWindowAfterLauncherEntry(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    const QByteArray name = QGuiApplication::desktopFileName().toUtf8();
    // WM_CLASS holds two strings, instance and class, each ended by its own NUL; without the NULs
    // they would run together.
    setTextProperty(connection, static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                    name + '\0' + name + '\0');
    xcb_flush(connection);
}

void prepareActivation(QWidget& window, const ActivationRequest& request)
{
    // The platform decides which proof applies. An empty token or startup id changes nothing: the
    // environment and the window's properties stay as they are.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt's xdg-shell integration takes the token from here at the next activation, and clears it.
        if (const QByteArray token = request.waylandToken(); !token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token);
    } else if (xcb_connection_t* connection = x11Connection(); connection && !request.startupId.isEmpty()) {
        passStartupId(connection, window, request.startupId);
    }
}
