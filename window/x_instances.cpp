// The windows of this program's other instances on the X server, read without waiting for the server.
#include "x_instances.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

// The program's name as ICCCM has WM_CLASS name it: RESOURCE_NAME where it
// is set, else the name it was started by; the class is that capitalised.
std::string program_class() {
    const char* env = std::getenv("RESOURCE_NAME");
    std::string name = env && *env ? env : program_invocation_short_name;
    if (name.empty()) return {};
    std::string cls = name;
    cls[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cls[0])));
    return name + '\0' + cls + '\0';
}

template <class Reply>
const Reply* as(const void* reply) {
    return static_cast<const Reply*>(reply);
}

}  // namespace

OtherInstances::OtherInstances(xcb_connection_t* x, uint32_t root) : x_(x), root_(root) {
    if (!x_ || root_ == 0 || xcb_connection_has_error(x_)) {
        x_ = nullptr;
        return;
    }
    id_mask_ = xcb_get_setup(x_)->resource_id_mask;
    intern("_NET_CLIENT_LIST", &client_list_);
    intern("_NET_FRAME_EXTENTS", &frame_extents_);
    intern("_CVDEMOS_PLACING", &placing_);
    xcb_flush(x_);
}

void OtherInstances::ask(unsigned int sequence, Then then) { pending_.push_back({sequence, std::move(then)}); }

void OtherInstances::intern(const char* name, uint32_t* atom) {
    ++atoms_waiting_;
    ask(xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name).sequence, [this, atom](void* reply) {
        if (reply) *atom = as<xcb_intern_atom_reply_t>(reply)->atom;
        if (--atoms_waiting_ > 0) return;
        if (placing_marked_) mark_placing(true);
        if (wanted_ && !running_) start_survey();
    });
}

uint32_t OtherInstances::owner(uint32_t window) const { return window & ~id_mask_; }

void OtherInstances::ours(const std::vector<uint32_t>& windows) {
    if (!x_) return;
    bool added = false;
    for (const uint32_t w : windows)
        if (std::find(ours_.begin(), ours_.end(), w) == ours_.end()) {
            ours_.push_back(w);
            added = true;
        }
    if (added) {
        set_class();
        if (placing_marked_) mark_placing(true);
    }
    survey();
}

// Our class is what Qt gave our first window; where it gave none, ours is
// set on every window of ours.
void OtherInstances::set_class() {
    if (ours_.empty()) return;
    if (class_set_) {
        for (const uint32_t w : ours_)
            xcb_change_property(x_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(class_.size()), class_.data());
        return;
    }
    if (!class_.empty() || class_asked_) return;
    class_asked_ = true;
    const uint32_t first = ours_.front();
    ask(xcb_get_property(x_, 0, first, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence, [this](void* reply) {
        const auto* property = as<xcb_get_property_reply_t>(reply);
        if (property && property->format == 8 && xcb_get_property_value_length(property) > 0) {
            class_.assign(static_cast<const char*>(xcb_get_property_value(property)),
                          static_cast<size_t>(xcb_get_property_value_length(property)));
            return;
        }
        class_ = program_class();
        if (class_.empty()) return;
        class_set_ = true;
        set_class();
    });
}

void OtherInstances::mark_placing(bool placing) {
    placing_marked_ = placing;
    if (!x_ || placing_ == 0) return;  // marked once the atom is known
    const uint32_t one = 1;
    for (const uint32_t w : ours_) {
        if (placing)
            xcb_change_property(x_, XCB_PROP_MODE_REPLACE, w, placing_, XCB_ATOM_CARDINAL, 32, 1, &one);
        else
            xcb_delete_property(x_, w, placing_);
    }
    xcb_flush(x_);
}

void OtherInstances::survey() {
    if (!x_) return;
    wanted_ = true;
    if (!running_ && atoms_waiting_ == 0) start_survey();
    xcb_flush(x_);
}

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
        for (size_t i = 0; i < listed_.size(); ++i)
            if (ours_.empty() || owner(listed_[i]) != owner(ours_.front())) {
                Window w;
                w.id = listed_[i];
                w.order = static_cast<int>(i);
                seen_.push_back(w);
            }
        if (seen_.empty()) return got(SIZE_MAX);
        for (size_t i = 0; i < seen_.size(); ++i) read_window(i);
    };
    ask(xcb_get_property(x_, 0, root_, client_list_, XCB_ATOM_WINDOW, 0, 4096).sequence, [this, round, list](void* reply) {
        if (round != round_) return;
        const auto* property = as<xcb_get_property_reply_t>(reply);
        if (property && property->format == 32 && xcb_get_property_value_length(property) > 0) {
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(property));
            return list({ids, ids + xcb_get_property_value_length(property) / 4});
        }
        // No manager that lists its windows: the root's children, bottom to top.
        ask(xcb_query_tree(x_, root_).sequence, [list](void* tree_reply) {
            const auto* tree = as<xcb_query_tree_reply_t>(tree_reply);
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
            got(index);
        };
    };
    seen_[index].waiting = 6;
    ask(xcb_get_property(x_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence,
        then([this](Window& seen, void* reply) {
            const auto* property = as<xcb_get_property_reply_t>(reply);
            if (property->format != 8) return;
            seen.has_class = true;
            const std::string cls(static_cast<const char*>(xcb_get_property_value(property)),
                                  static_cast<size_t>(xcb_get_property_value_length(property)));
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
            seen.placing = as<xcb_get_property_reply_t>(reply)->type != XCB_NONE;
        }));
}

// Where the manager does not say its frame, the window it put ours in (the
// child of the root above it) is the frame.
void OtherInstances::climb_to_frame(size_t index, uint32_t window, int depth) {
    const uint64_t round = round_;
    ++seen_[index].waiting;
    ask(xcb_query_tree(x_, window).sequence, [this, round, index, window, depth](void* reply) {
        if (round != round_) return;
        const auto* tree = as<xcb_query_tree_reply_t>(reply);
        Window& seen = seen_[index];
        if (tree && tree->parent != root_ && tree->parent != XCB_WINDOW_NONE && depth < 16) {
            climb_to_frame(index, tree->parent, depth + 1);
        } else if (tree && window != seen.id) {
            seen.waiting += 2;
            auto rect = std::make_shared<cv::Rect>();
            ask(xcb_get_geometry(x_, window).sequence, [this, round, index, rect](void* geometry_reply) {
                if (round != round_) return;
                if (const auto* g = as<xcb_get_geometry_reply_t>(geometry_reply))
                    *rect = cv::Rect(-g->border_width, -g->border_width, g->width + 2 * g->border_width,
                                     g->height + 2 * g->border_width);
                got(index);
            });
            ask(xcb_translate_coordinates(x_, window, root_, 0, 0).sequence, [this, round, index, rect](void* at_reply) {
                if (round != round_) return;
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
    if (std::find(watched_.begin(), watched_.end(), window) != watched_.end()) return;
    watched_.push_back(window);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_, window, XCB_CW_EVENT_MASK, &mask);
}

void OtherInstances::got(size_t index) {
    if (index != SIZE_MAX) {
        Window& seen = seen_[index];
        if (--seen.waiting > 0) return;
        if (!seen.read) {
            seen.read = true;
            // Told when one of theirs changes, or when one without a class
            // yet gets one (an instance sets ours once it runs).
            if (seen.ours_class || !seen.has_class) watch(seen.id);
            if (seen.ours_class && seen.viewable) {
                const cv::Vec4i& e = seen.extents;  // left, right, top, bottom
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
    if (wanted_) start_survey();
}

bool OtherInstances::take_replies() {
    if (!x_) return false;
    just_completed_ = false;
    for (bool progressed = true; progressed;) {
        progressed = false;
        for (size_t i = 0; i < pending_.size();) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(x_, pending_[i].sequence, &reply, &error)) {
                ++i;
                continue;
            }
            Then then = std::move(pending_[i].then);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            then(reply);  // may ask more, at the end of the list
            std::free(reply);
            std::free(error);
            progressed = true;
        }
    }
    xcb_flush(x_);
    return just_completed_;
}

bool OtherInstances::concerns(const xcb_generic_event_t* event) const {
    if (!x_) return false;
    const auto theirs = [this](uint32_t w) { return std::find(watched_.begin(), watched_.end(), w) != watched_.end(); };
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return (e->window == root_ && e->atom == client_list_) || theirs(e->window);
    }
    case XCB_CONFIGURE_NOTIFY:
        return theirs(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
    case XCB_MAP_NOTIFY:
        return theirs(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
    case XCB_UNMAP_NOTIFY:
        return theirs(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
    case XCB_DESTROY_NOTIFY:
        return theirs(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    default:
        return false;
    }
}

bool OtherInstances::current() const { return !x_ || (completed_ && !running_ && !wanted_); }

// The earlier instances: the first window each has in the list comes
// before our first (or none of ours is listed yet).
std::map<uint32_t, bool> OtherInstances::earlier() const {
    std::map<uint32_t, int> first;
    for (const Window& w : found_)
        if (w.ours_class) {
            const auto at = first.emplace(owner(w.id), w.order).first;
            at->second = std::min(at->second, w.order);
        }
    std::map<uint32_t, bool> placing;
    for (const auto& [client, order] : first)
        if (our_order_ < 0 || order < our_order_) placing[client] = false;
    for (const Window& w : found_)
        if (w.ours_class && w.placing && placing.count(owner(w.id))) placing[owner(w.id)] = true;
    return placing;
}

std::vector<cv::Rect> OtherInstances::earlier_frames() const {
    const std::map<uint32_t, bool> instances = earlier();
    std::vector<cv::Rect> frames;
    for (const Window& w : found_)
        if (w.ours_class && w.viewable && instances.count(owner(w.id))) frames.push_back(w.frame);
    return frames;
}

bool OtherInstances::earlier_placing() const {
    for (const auto& [client, placing] : earlier())
        if (placing) return true;
    return false;
}
