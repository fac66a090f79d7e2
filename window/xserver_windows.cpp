// What the X server has of our windows, as it said last: asked anew together on every change, read by placement from the mirror.
#include <algorithm>

#include <xcb/xcb.h>

#include "xserver.hpp"
#include "xserver_replies.hpp"

XServer::Mirrored* XServer::mirrored(uint32_t window) {
    const auto at = std::find_if(windows_.begin(), windows_.end(), [window](const Mirrored& w) { return w.id == window; });
    return at == windows_.end() ? nullptr : &*at;
}

const XServer::Mirrored* XServer::mirrored(uint32_t window) const {
    return const_cast<XServer*>(this)->mirrored(window);
}

bool XServer::known(uint32_t window) const {
    const Mirrored* w = mirrored(window);
    return w && w->read;
}

// Every request of one window goes out together; a callback finds its
// window anew by its id, the list may have grown meanwhile.
void XServer::ask_window(Mirrored& w) {
    if (!atoms_in_) {
        windows_wanted_ = true;
        return;
    }
    const uint32_t id = w.id;
    ask(xcb_get_window_attributes(x_, id).sequence, [this, id](const void* reply) {
        if (Mirrored* m = mirrored(id))
            m->viewable = reply && as<xcb_get_window_attributes_reply_t>(reply)->map_state == XCB_MAP_STATE_VIEWABLE;
    });
    ask(xcb_get_geometry(x_, id).sequence, [this, id](const void* reply) {
        Mirrored* m = mirrored(id);
        if (!m) return;
        m->sized = reply != nullptr;
        if (reply) m->client = {m->client.x, m->client.y, as<xcb_get_geometry_reply_t>(reply)->width,
                                as<xcb_get_geometry_reply_t>(reply)->height};
    });
    ask(xcb_translate_coordinates(x_, id, root_, 0, 0).sequence, [this, id](const void* reply) {
        Mirrored* m = mirrored(id);
        if (!m) return;
        m->placed = reply != nullptr;
        if (reply) m->client = {as<xcb_translate_coordinates_reply_t>(reply)->dst_x,
                                as<xcb_translate_coordinates_reply_t>(reply)->dst_y, m->client.width, m->client.height};
    });
    ask(xcb_get_property(x_, 0, id, extents_atom_, XCB_ATOM_CARDINAL, 0, 4).sequence, [this, id](const void* reply) {
        if (Mirrored* m = mirrored(id)) m->extents = cardinals_of(reply);
    });
    if (w.hints_wanted) {
        // Qt's gravity for a window changes only with its size hints, which
        // say so by a property change.
        w.hints_wanted = false;
        ask(xcb_get_property(x_, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18).sequence,
            [this, id](const void* reply) {
                // Flags first, the gravity last, of 18.
                const std::vector<uint32_t> hints = cardinals_of(reply);
                constexpr uint32_t has_gravity = 1u << 9;
                if (Mirrored* m = mirrored(id))
                    m->static_gravity =
                        hints.size() == 18 && (hints[0] & has_gravity) && hints[17] == XCB_GRAVITY_STATIC;
            });
    }
    climb(id, id, 0);
}

// Up the tree from our window to the child of the root that holds it,
// where the manager says nothing of its frame.
void XServer::climb(uint32_t id, uint32_t from, int depth) {
    ask(xcb_query_tree(x_, from).sequence, [this, id, from, depth](const void* reply) {
        Mirrored* m = mirrored(id);
        if (!m) return;
        m->read = true;
        const auto* tree = as<xcb_query_tree_reply_t>(reply);
        const bool top = tree && (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE);
        // The extents' reply came before: where they are set, they say the frame.
        if (!tree || m->extents.size() == 4 || (top && from == id) || (!top && depth >= 16)) {
            m->outer.reset();
            return;
        }
        if (!top) return climb(id, tree->parent, depth + 1);
        listen_to(from);  // a frame that holds ours whole once it grows round it
        ask(xcb_get_geometry(x_, from).sequence, [this, id](const void* geometry) {
            if (Mirrored* w = mirrored(id)) w->outer_geometry = geometry_of(geometry);
        });
        ask(xcb_translate_coordinates(x_, from, root_, 0, 0).sequence, [this, id](const void* at) {
            Mirrored* w = mirrored(id);
            if (!w) return;
            const auto* on_root = as<xcb_translate_coordinates_reply_t>(at);
            if (!on_root || !w->outer_geometry) return w->outer.reset();
            const cv::Vec3i g = *w->outer_geometry;  // width, height, border
            w->outer = cv::Rect(on_root->dst_x - g[2], on_root->dst_y - g[2], g[0] + 2 * g[2], g[1] + 2 * g[2]);
        });
    });
}

Seen XServer::window(uint32_t window) const {
    const Mirrored* m = mirrored(window);
    if (!usable() || !m || !m->sized || !m->placed) return {};
    Seen seen;
    seen.viewable = m->viewable;
    seen.client = m->client;
    seen.frame = seen.client;
    // Where the manager says how wide its frame is, that is the frame as
    // drawn (a compositing manager's frame window also holds its shadows
    // and invisible borders); where it does not, the window it put ours in is.
    if (m->extents.size() == 4) {
        const int left = static_cast<int>(m->extents[0]), right = static_cast<int>(m->extents[1]);
        const int top = static_cast<int>(m->extents[2]), bottom = static_cast<int>(m->extents[3]);
        seen.frame = cv::Rect(seen.client.x - left, seen.client.y - top, seen.client.width + left + right,
                              seen.client.height + top + bottom);
        seen.framed = true;
    } else if (m->outer && (*m->outer & seen.client) == seen.client) {
        // A frame window not yet grown round ours (kwin's first is 1x1) is not its frame yet.
        seen.frame = *m->outer;
        seen.framed = true;
    }
    return seen;
}

void XServer::move_frame(uint32_t window, const Seen& seen, cv::Point frame_at) {
    if (!usable()) return;
    const Mirrored* m = mirrored(window);
    // With north-west gravity the place is the frame's; with static, the window's own.
    const cv::Point at = m && m->static_gravity ? frame_at + (seen.client.tl() - seen.frame.tl()) : frame_at;
    const uint32_t values[] = {static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y)};
    xcb_configure_window(x_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(x_);
}
