// A window manager that stands in for slow or partial ones:
//   standin_wm hold       maps windows at once but carries out each move or
//                         resize only 5 s after it was asked for
//   standin_wm frameless  announces itself and frames nothing, as sway's
//                         XWayland does: no frame, no frame extents, no work area
//   standin_wm recentre   frames nothing either, and puts a window it resizes
//                         in the middle of the screen, as sway does with
//                         floating windows
// Ends when its X server does.

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point due;
    xcb_configure_request_event_t request;
};

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// _NET_SUPPORTING_WM_CHECK on the root and on a window of our own, which
// bears our name: how a manager says it runs.
void announce(xcb_connection_t* x, xcb_screen_t* screen) {
    const xcb_window_t check = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, check, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t supporting = atom(x, "_NET_SUPPORTING_WM_CHECK");
    for (const xcb_window_t w : {screen->root, check})
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, w, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
    const std::string name = "standin";
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, check, atom(x, "_NET_WM_NAME"), atom(x, "UTF8_STRING"), 8,
                        static_cast<uint32_t>(name.size()), name.data());
}

void configure(xcb_connection_t* x, xcb_configure_request_event_t r, const xcb_screen_t* recentre_on) {
    if (recentre_on && (r.value_mask & (XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT))) {
        r.value_mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        r.x = static_cast<int16_t>((recentre_on->width_in_pixels - r.width) / 2);
        r.y = static_cast<int16_t>((recentre_on->height_in_pixels - r.height) / 2);
    }
    uint32_t values[7];
    int n = 0;
    uint16_t mask = 0;
    const auto add = [&](uint16_t bit, uint32_t value) {
        if (r.value_mask & bit) {
            mask |= bit;
            values[n++] = value;
        }
    };
    add(XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(r.x));
    add(XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(r.y));
    add(XCB_CONFIG_WINDOW_WIDTH, r.width);
    add(XCB_CONFIG_WINDOW_HEIGHT, r.height);
    add(XCB_CONFIG_WINDOW_BORDER_WIDTH, r.border_width);
    add(XCB_CONFIG_WINDOW_SIBLING, r.sibling);
    add(XCB_CONFIG_WINDOW_STACK_MODE, r.stack_mode);
    xcb_configure_window(x, r.window, mask, values);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool hold = mode == "hold";
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_request_check(x, xcb_change_window_attributes_checked(x, screen->root, XCB_CW_EVENT_MASK, &redirect))) {
        std::fprintf(stderr, "standin_wm: another manager runs\n");
        return 1;
    }
    announce(x, screen);
    xcb_flush(x);
    std::deque<Held> held;
    for (;;) {
        int timeout = -1;
        if (!held.empty())
            timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now()).count()) + 1;
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, timeout < 0 && !held.empty() ? 0 : timeout);
        while (!held.empty() && held.front().due <= Clock::now()) {
            configure(x, held.front().request, nullptr);
            held.pop_front();
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(x, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                const auto& request = *reinterpret_cast<xcb_configure_request_event_t*>(event);
                if (hold)
                    held.push_back({Clock::now() + std::chrono::seconds(5), request});
                else
                    configure(x, request, mode == "recentre" ? screen : nullptr);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(x)) return 0;
        xcb_flush(x);
    }
}
