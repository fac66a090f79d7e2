// A survey of the other instances' windows: the manager's list, then each
// window's attributes, place, frame and mark, every request sent at once and
// each reply taken as it comes (take_replies).
#include "x_instances.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>

#include "xserver.hpp"

// Builds a snapshot of the other clients' windows out of asynchronous X replies. The window list
// comes first; it fills seen_, whose entries each count the replies they still wait for, and got()
// lowers those counts. A window of our class with no frame extents is followed up through its
// parents, which raises its count again. When no count is left above zero, seen_ is copied to
// found_, so that placement keeps reading the last complete survey while the next is under way.
// Callbacks carry the round they belong to and an index into seen_, not a reference.
void OtherInstances::start_survey() {
    wanted_ = false;
    running_ = true;
    const uint64_t round = ++round_;
    seen_.clear();
    listed_.clear();
    // Lists the windows, in their order, and reads every one not ours.
    const auto list = [this, round](std::vector<uint32_t> windows) {
        if (round != round_) return;
        listed_ = std::move(windows);
        // Windows are told apart by client, so comparing with our first window covers all of ours.
        // With an id mask of 0x1fffff, 0x2600007 and 0x2600012 both have the owner 0x2600000.
        for (size_t i = 0; i < listed_.size(); ++i)
            if (ours_.empty() || owner(listed_[i]) != owner(ours_.front())) {
                Window w;
                w.id = listed_[i];
                // The place in the whole list, not in seen_, so that it compares with our_order_:
                // for a list of A, ours, B, A gets 0 and B gets 2 while ours is 1, and A alone is
                // earlier.
                w.order = static_cast<int>(i);
                seen_.push_back(w);
            }
        // With no window to read no reply would ever end the survey, so it is completed here.
        if (seen_.empty()) return got(SIZE_MAX);
        // Replies are taken in take_replies, after this loop, so every window's count is set
        // before the first one is lowered.
        for (size_t i = 0; i < seen_.size(); ++i) read_window(i);
    };
    ask(xcb_get_property(x_, 0, root_, client_list_, XCB_ATOM_WINDOW, 0, 4096).sequence, [this, round, list](void* reply) {
        if (round != round_) return;
        const auto* property = as<xcb_get_property_reply_t>(reply);
        if (property && property->format == 32 && xcb_get_property_value_length(property) > 0) {
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(property));
            // The length is in bytes: 12 bytes are three ids. They are copied, as take_replies
            // frees the reply once this returns.
            return list({ids, ids + xcb_get_property_value_length(property) / 4});
        }
        // No manager that lists its windows: the root's children, bottom to top.
        ask(xcb_query_tree(x_, root_).sequence, [list](void* tree_reply) {
            const auto* tree = as<xcb_query_tree_reply_t>(tree_reply);
            // A failed request still ends the survey, with no windows; otherwise running_ would
            // stay set and block later ones.
            if (!tree) return list({});
            const xcb_window_t* children = xcb_query_tree_children(tree);
            list({children, children + xcb_query_tree_children_length(tree)});
        });
    });
}

void OtherInstances::read_window(size_t index) {
    const uint64_t round = round_;
    const uint32_t w = seen_[index].id;
    // Each reply, taken in turn; null where the window has gone meanwhile.
    const auto then = [this, round, index](auto take) {
        return [this, round, index, take](void* reply) {
            if (round != round_) return;
            if (reply) take(seen_[index], reply);
            // Called for a null reply too, or a window that has gone would hold the survey open.
            got(index);
        };
    };
    // Must equal the number of requests below.
    seen_[index].waiting = 6;
    ask(xcb_get_property(x_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence,
        then([this](Window& seen, void* reply) {
            const auto* property = as<xcb_get_property_reply_t>(reply);
            if (property->format != 8) return;
            seen.has_class = true;
            const std::string cls(static_cast<const char*>(xcb_get_property_value(property)),
                                  static_cast<size_t>(xcb_get_property_value_length(property)));
            // Both strings are compared with their zero bytes. While our own class is unknown
            // nothing matches.
            seen.ours_class = !class_.empty() && cls == class_;
        }));
    ask(xcb_get_window_attributes(x_, w).sequence, then([](Window& seen, void* reply) {
            const auto* attributes = as<xcb_get_window_attributes_reply_t>(reply);
            seen.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
        }));
    ask(xcb_get_geometry(x_, w).sequence, then([](Window& seen, void* reply) {
            const auto* geometry = as<xcb_get_geometry_reply_t>(reply);
            seen.client.width = geometry->width;
            seen.client.height = geometry->height;
        }));
    // Geometry gives a place relative to the parent, which is the frame once a manager has
    // reparented the window; this gives it on the root.
    ask(xcb_translate_coordinates(x_, w, root_, 0, 0).sequence, then([](Window& seen, void* reply) {
            const auto* at = as<xcb_translate_coordinates_reply_t>(reply);
            seen.client.x = at->dst_x;
            seen.client.y = at->dst_y;
        }));
    ask(xcb_get_property(x_, 0, w, frame_extents_, XCB_ATOM_CARDINAL, 0, 4).sequence,
        then([](Window& seen, void* reply) {
            const auto* property = as<xcb_get_property_reply_t>(reply);
            if (property->format != 32 || xcb_get_property_value_length(property) != 16) return;
            const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(property));
            seen.extents = cv::Vec4i(static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                                     static_cast<int>(e[3]));
            seen.has_extents = true;
        }));
    ask(xcb_get_property(x_, 0, w, placing_, XCB_ATOM_CARDINAL, 0, 1).sequence, then([](Window& seen, void* reply) {
            // The mark's presence counts, not its value: a property that is not set is answered
            // with type None.
            seen.placing = as<xcb_get_property_reply_t>(reply)->type != XCB_NONE;
        }));
}

// Where the manager does not say its frame, the window it put ours in (the
// child of the root above it) is the frame.
void OtherInstances::climb_to_frame(size_t index, uint32_t window, int depth) {
    const uint64_t round = round_;
    // Raised before the request, so that the window counts as unfinished until the climb ends.
    ++seen_[index].waiting;
    ask(xcb_query_tree(x_, window).sequence, [this, round, index, window, depth](void* reply) {
        if (round != round_) return;
        const auto* tree = as<xcb_query_tree_reply_t>(reply);
        Window& seen = seen_[index];
        if (tree && tree->parent != root_ && tree->parent != XCB_WINDOW_NONE && depth < 16) {
            climb_to_frame(index, tree->parent, depth + 1);
        } else if (tree && window != seen.id) {
            // Two more replies are awaited; the got() below takes off the one for this tree reply,
            // leaving two.
            seen.waiting += 2;
            auto rect = std::make_shared<cv::Rect>();
            // Shared by the two callbacks. Geometry is asked first, so its size is in when the
            // place arrives; if it failed, the rectangle stays empty and the frame stays the
            // client's.
            ask(xcb_get_geometry(x_, window).sequence, [this, round, index, rect](void* geometry_reply) {
                if (round != round_) return;
                if (const auto* g = as<xcb_get_geometry_reply_t>(geometry_reply))
                    *rect = cv::Rect(-g->border_width, -g->border_width, g->width + 2 * g->border_width,
                                     g->height + 2 * g->border_width);
                got(index);
            });
            ask(xcb_translate_coordinates(x_, window, root_, 0, 0).sequence, [this, round, index, rect](void* at_reply) {
                if (round != round_) return;
                // The translated point lies inside the border, hence the negative offset above: a
                // 100×50 window with border 2 at (10, 20) gives (8, 18), 104×54.
                if (const auto* at = as<xcb_translate_coordinates_reply_t>(at_reply); at && !rect->empty()) {
                    const cv::Rect frame = *rect + cv::Point(at->dst_x, at->dst_y);
                    // A frame not grown round the window yet is not its frame.
                    if ((frame & seen_[index].client) == seen_[index].client) seen_[index].frame = frame;
                }
                got(index);
            });
        }
        got(index);
    });
}

void OtherInstances::watch(uint32_t window) {
    select_once(x_, watched_, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
}

void OtherInstances::got(size_t index) {
    if (index != SIZE_MAX) {
        Window& seen = seen_[index];
        if (--seen.waiting > 0) return;
        // Passed once a window; when the count reaches zero again after a climb, the frame is
        // already settled.
        if (!seen.read) {
            seen.read = true;
            // Told when one of theirs changes, or when one without a class
            // yet gets one (an instance sets ours once it runs).
            if (seen.ours_class || !seen.has_class) watch(seen.id);
            if (seen.ours_class && seen.viewable) {
                const cv::Vec4i& e = seen.extents;  // left, right, top, bottom
                // A 640×480 client at (100, 130) with extents 1, 1, 30, 1 gets a frame at (99,
                // 100) of 642×511. Without extents the client's rectangle stands in unless the
                // climb finds better.
                seen.frame = seen.has_extents ? cv::Rect(seen.client.x - e[0], seen.client.y - e[2],
                                                         seen.client.width + e[0] + e[1],
                                                         seen.client.height + e[2] + e[3])
                                              : seen.client;
                if (!seen.has_extents) return climb_to_frame(index, seen.id, 0);
            }
        }
    }
    for (const Window& seen : seen_)
        if (seen.waiting > 0) return;
    // Every reply is in.
    found_ = seen_;
    our_order_ = -1;
    // Our first listed window decides our rank, as earlier() takes the first of each other client.
    for (size_t i = 0; i < listed_.size(); ++i)
        if (!ours_.empty() && owner(listed_[i]) == owner(ours_.front())) {
            our_order_ = static_cast<int>(i);
            break;
        }
    // Those no longer listed are left: they have gone or been withdrawn.
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                  [this](uint32_t w) {
                                      return std::find(listed_.begin(), listed_.end(), w) == listed_.end();
                                  }),
                   watched_.end());
    running_ = false;
    completed_ = true;
    just_completed_ = true;
    // Comes last, since it clears seen_ and listed_: callers must not touch their window after
    // got().
    if (wanted_) start_survey();
}

