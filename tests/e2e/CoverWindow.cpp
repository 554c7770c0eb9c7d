// Another application's window over the whole screen, holding the keyboard focus: what a second start
// of the app must bring its window in front of. Prints "covering" once mapped and focused; then, for
// each line read, "app above" or "app below" as the top-level window named "Tarnwick Pair" is stacked
// above or below it (or "app missing"). Ends when its input closes.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

const std::string appTitle = "Tarnwick Pair";
const std::string coverTitle = "Cover";

std::string title(xcb_connection_t* connection, xcb_window_t window)
{
    Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr),
        &std::free);
    if (!reply) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

bool viewable(xcb_connection_t* connection, xcb_window_t window)
{
    Owned<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

Owned<xcb_query_tree_reply_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    return {xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free};
}

// Whether the window, or one inside it, is named `name`: a window manager puts each top-level window
// into a frame of its own.
bool holds(xcb_connection_t* connection, xcb_window_t window, const std::string& name)
{
    if (title(connection, window) == name) return true;
    const auto tree = childrenOf(connection, window);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (holds(connection, children[i], name)) return true;
    return false;
}

// The root's children come bottom first.
std::string appPlace(xcb_connection_t* connection, xcb_window_t root)
{
    const auto tree = childrenOf(connection, root);
    if (!tree) return "app missing";
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    bool coverSeen = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!viewable(connection, children[i])) continue;
        if (holds(connection, children[i], coverTitle)) coverSeen = true;
        else if (holds(connection, children[i], appTitle)) return coverSeen ? "app above" : "app below";
    }
    return "app missing";
}

} // namespace

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cover window: no X server\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The app's window must be on screen first (a window manager maps it a moment after the app asks),
    // or it would come up over the cover by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (appPlace(connection, screen->root) == "app missing") {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "cover window: the app's window is not on screen\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const xcb_window_t cover = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, cover, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(coverTitle.size()), coverTitle.c_str());
    xcb_map_window(connection, cover);
    xcb_flush(connection);
    // Focus can only go to a window once it is on screen.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, cover, XCB_CURRENT_TIME);
    Owned<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
                                             &std::free);
    if (!focus || focus->focus != cover) {
        std::fprintf(stderr, "cover window: could not take the focus\n");
        return 1;
    }
    std::printf("covering\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::printf("%s\n", appPlace(connection, screen->root).c_str());
        std::fflush(stdout);
    }
    xcb_disconnect(connection);
    return 0;
}
