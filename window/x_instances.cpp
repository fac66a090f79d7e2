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

OtherInstances::Taken OtherInstances::take_replies() {
    Taken taken;
    if (!x_) return taken;
    just_completed_ = false;
    // The server answers in the order it was asked: once one reply has not
    // come, none asked after it has, and whatever the connection read on
    // the way is events (left for their reader).
    while (!pending_.empty()) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(x_, pending_.front().sequence, &reply, &error)) break;
        Then then = std::move(pending_.front().then);
        pending_.pop_front();
        then(reply);  // may ask more, at the end of the list
        std::free(reply);
        std::free(error);
        taken.any = true;
    }
    xcb_flush(x_);
    taken.completed = just_completed_;
    return taken;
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
