// What a launcher watches on X11 to end its busy feedback: the startup-notification messages sent to
// the root window in pieces of 20 bytes. Prints "ready" once watching, then each whole message on a
// line of its own; runs until killed.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Creates the atom if nobody has used the name yet (the 0 argument), so the watch can start before
// any sender. Waits for the server's answer; without one the result is XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                               &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startup watch: no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Must be selected and flushed before "ready" is printed, or a message sent right after that
    // line could be missed.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    std::string message;
    // Null means the connection broke, which ends the loop.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The top bit marks events sent by another client, so it is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto* piece = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (piece->format != 8 || (piece->type != begin && piece->type != more)) continue;
        if (piece->type == begin) message.clear();
        const auto* bytes = reinterpret_cast<const char*>(piece->data.data8);
        // A full piece has no terminating zero, so the search stops at 20. Fewer than 20 means the
        // zero was found and the message is complete: 45 characters come as 20, 20 and 5, while 40
        // need a third piece of length 0.
        const std::size_t length = strnlen(bytes, 20);
        message.append(bytes, length);
        if (length < 20) {
            std::printf("%s\n", message.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
