// What a program's windows show from the moment each is mapped, grabbed on a connection of the test's own.
#include "first_frames.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <xcb/xcb.h>

namespace e2e {

namespace {

// Polls windows by title over one xcb connection and keeps the grabs that differ from the one
// before, so a test can see what a window showed around its first paint. record_first_frames
// paints the root in a marker colour, looks each title up in the window tree, grabs its pixels and
// works out whether another recorded window covers it. Grab::unpainted looks for the marker
// colour, and its first "no" starts the time span after which that title is finished. Windows can
// vanish between two requests, so the helpers take a missing reply as nothing found.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> reply(T* r) { return Reply<T>(r, &std::free); }

// Owns the connection, and screen points into setup data that belongs to it, so neither may be
// used after the destructor. Pass it by reference: a copy would disconnect x a second time.
struct Connection {
    explicit Connection(const std::string& name) : x(xcb_connect(name.c_str(), nullptr)) {
        if (xcb_connection_has_error(x)) throw std::runtime_error("cannot reach " + name);
        screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    }
    ~Connection() { xcb_disconnect(x); }
    xcb_connection_t* x;
    xcb_screen_t* screen;
};

void paint(const Connection& c) {
    // Must stay the same colour as unpainted_colour, or unpainted() recognises nothing: 255 red, 0
    // green, 255 blue here, and {255, 0, 255} there in blue, green, red order.
    const uint32_t pixel = 0xff00ffu;  // 24-bit TrueColor: red, green, blue from the top
    xcb_change_window_attributes(c.x, c.screen->root, XCB_CW_BACK_PIXEL, &pixel);
    // A new background pixel alone repaints nothing. Zero width and height mean up to the far
    // edges, so this clears the whole root.
    xcb_clear_area(c.x, 0, c.screen->root, 0, 0, 0, 0);
    // xcb only queues the two requests above. Waiting for a reply sends them, and the server
    // handles one connection's requests in order, so the answer proves the painting done.
    std::free(xcb_get_input_focus_reply(c.x, xcb_get_input_focus(c.x), nullptr));  // done before we go on
}

std::string title_of(const Connection& c, xcb_window_t w) {
    auto r = reply(xcb_get_property_reply(c.x, xcb_get_property(c.x, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    // A window without a title comes back with format 0 and reads as "". The length asked for
    // counts four-byte units, so 256 allows titles of up to 1024 bytes.
    if (!r || r->format != 8) return "";
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
}

// The window with this title at most four levels under the root (a
// manager's frames hold ours), or 0.
xcb_window_t find(const Connection& c, xcb_window_t under, const std::string& title, int depth = 4) {
    auto tree = reply(xcb_query_tree_reply(c.x, xcb_query_tree(c.x, under), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (title_of(c, children[i]) == title) return children[i];
        // The call on the root has depth 4 and checks its children. The recursion goes down to
        // depth 1, which checks the fourth level and stops.
        if (depth > 1)
            if (const xcb_window_t w = find(c, children[i], title, depth - 1)) return w;
    }
    return 0;
}

// Where the window stands on the root, with the frame of the manager's that
// holds it where there is one; empty where it is not viewable.
cv::Rect on_root(const Connection& c, xcb_window_t w, bool with_frame) {
    auto a = reply(xcb_get_window_attributes_reply(c.x, xcb_get_window_attributes(c.x, w), nullptr));
    // The empty rectangle intersects nothing, so a window that is not shown never counts as
    // covering another.
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return {};
    if (with_frame) {
        // Climbs until the parent is the root, which leaves w at the outermost window holding
        // ours, or at ours where there is no frame.
        for (int depth = 0; depth < 8; ++depth) {
            auto tree = reply(xcb_query_tree_reply(c.x, xcb_query_tree(c.x, w), nullptr));
            if (!tree || tree->parent == c.screen->root || tree->parent == XCB_WINDOW_NONE) break;
            w = tree->parent;
        }
    }
    auto g = reply(xcb_get_geometry_reply(c.x, xcb_get_geometry(c.x, w), nullptr));
    auto at = reply(xcb_translate_coordinates_reply(c.x, xcb_translate_coordinates(c.x, w, c.screen->root, 0, 0), nullptr));
    if (!g || !at) return {};
    return {at->dst_x, at->dst_y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}

std::optional<cv::Mat> grab(const Connection& c, xcb_window_t w) {
    auto a = reply(xcb_get_window_attributes_reply(c.x, xcb_get_window_attributes(c.x, w), nullptr));
    // The server refuses to read the image of a window that is not viewable.
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    auto g = reply(xcb_get_geometry_reply(c.x, xcb_get_geometry(c.x, w), nullptr));
    if (!g || g->depth != 24) return std::nullopt;
    auto image = reply(xcb_get_image_reply(
        c.x, xcb_get_image(c.x, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u), nullptr));
    // The window may have been resized or unmapped since its geometry was read, which leaves no
    // image. The length check covers the four bytes a pixel read below: 100 by 50 needs 20000.
    if (!image || xcb_get_image_data_length(image.get()) < g->width * g->height * 4) return std::nullopt;
    // This matrix only borrows the reply's memory. Both branches below write into bgr, which has
    // its own, so the result outlives the reply.
    const cv::Mat pixels(g->height, g->width, CV_8UC4, xcb_get_image_data(image.get()));
    cv::Mat bgr;
    if (xcb_get_setup(c.x)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        cv::cvtColor(pixels, bgr, cv::COLOR_BGRA2BGR);  // bytes blue, green, red, unused
    } else {
        // Pairs of source and target channel: 3 to 0 is blue, 2 to 1 green, 1 to 2 red.
        static const int from_to[] = {3, 0, 2, 1, 1, 2};  // bytes unused, red, green, blue
        bgr.create(pixels.size(), CV_8UC3);
        cv::mixChannels(&pixels, 1, &bgr, 1, from_to, 3);
    }
    return bgr;
}

// Sizes are compared first because cv::norm demands equal ones. A largest difference of 0 means
// that no channel of any pixel differs.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

bool Grab::unpainted() const {
    // Mostly the root's colour: what the server left there, and where
    // another window stood before (its frame's edge, say).
    cv::Mat root;
    cv::inRange(picture, unpainted_colour, unpainted_colour, root);
    // More than half must match: of 5000 pixels, 2501 count as unpainted, while exactly 2500 count
    // as painted.
    return 2 * static_cast<size_t>(cv::countNonZero(root)) > picture.total();
}

// The connection closes on return, but the colour stays, since Display starts its Xvfb with
// -noreset.
void paint_root(const Display& display) { paint(Connection(display.name())); }

std::map<std::string, std::vector<Grab>> record_first_frames(const Display& display,
                                                             const std::vector<std::string>& titles,
                                                             Clock::duration span, Clock::duration timeout) {
    const Connection c(display.name());
    paint(c);
    std::map<std::string, xcb_window_t> ids;
    std::map<std::string, Clock::time_point> painted_at;
    std::map<std::string, std::vector<Grab>> grabs;
    // Only the timeout is stretched by patient(); span is used as given.
    const auto end = Clock::now() + patient(timeout);
    while (Clock::now() < end) {
        bool done = true;
        for (const std::string& title : titles) {
            // Indexing adds a missing title with 0, which means not found yet, so the search
            // repeats each round until a window turns up. After that its id is kept.
            if (!ids[title]) ids[title] = find(c, c.screen->root, title);
            const auto first = painted_at.find(title);
            if (first != painted_at.end() && Clock::now() - first->second > span) continue;
            // Any title still missing, not yet painted or within its span keeps the loop going.
            done = false;
            if (!ids[title]) continue;
            const std::optional<cv::Mat> shot = grab(c, ids[title]);
            if (!shot) continue;
            // Taken without the frame, as the picture has none, while the other windows below
            // count with theirs, since a frame hides pixels too.
            const cv::Rect mine = on_root(c, ids[title], false);
            bool covered = false;
            for (const auto& [other, id] : ids)
                covered = covered || (other != title && id && (on_root(c, id, true) & mine).area() > 0);
            std::vector<Grab>& seen = grabs[title];
            // A change in position or covering is kept even when the pixels are the same. The
            // first grab always goes in, so seen.back() below exists.
            if (seen.empty() || !same(seen.back().picture, *shot) || seen.back().covered != covered || seen.back().where != mine)
                seen.push_back({Clock::now(), *shot, covered, mine});
            // Set once for each title, so later changes do not extend its span.
            if (!seen.back().unpainted() && !painted_at.count(title)) painted_at[title] = Clock::now();
        }
        if (done) break;
    }
    // Running out of time is no error here: a title whose window was never grabbed simply has no
    // entry.
    return grabs;
}

}  // namespace e2e
