// A minimal system tray for an X server without a desktop: owns the tray selection, so Qt finds a
// tray, and takes in the icons that ask to dock at its top left corner. Prints "ready" once it owns the
// selection, "docked" for each icon and "popup" whenever a pop-up window (a menu) appears, so a test
// knows when it can type into it; runs until killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t requestDock = 0;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "tray host: no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t opcode = atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t manager = atom(connection, "MANAGER");

    // Out of a window manager's hands, as a panel is: it never takes the focus from the app's window.
    const xcb_window_t tray = xcb_generate_id(connection);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(connection, tray);
    const std::uint32_t watchMaps = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &watchMaps);
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);

    // Tells clients already waiting for a tray that one is here.
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = manager;
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = tray;
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            if (reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) std::printf("popup\n");
            std::fflush(stdout);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type != opcode || message->data.data32[1] != requestDock) continue;
        const xcb_window_t icon = message->data.data32[2];
        xcb_reparent_window(connection, icon, tray, 0, 0);
        xcb_map_window(connection, icon);
        xcb_flush(connection);
        std::printf("docked\n");
        std::fflush(stdout);
    }
    return 0;
}
