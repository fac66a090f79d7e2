// Our own connection to the X server: what it and the window manager say of our windows, kept from its events and replies.
#include "xserver.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "xserver_replies.hpp"

using Clock = std::chrono::steady_clock;

XServer::XServer() {
    int screen = 0;
    x_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(x_)) return;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x_));
    for (; screen > 0 && roots.rem > 1; --screen) xcb_screen_next(&roots);
    if (roots.rem == 0) return;
    root_ = roots.data->root;
    // Everything that needs no answer first goes out together: RandR's
    // presence and every atom, one round trip in all.
    xcb_prefetch_extension_data(x_, &xcb_randr_id);
    const std::pair<const char*, uint32_t*> atoms[] = {
        {"_NET_WORKAREA", &work_area_atom_},        {"_NET_CURRENT_DESKTOP", &desktop_atom_},
        {"_NET_SUPPORTING_WM_CHECK", &check_atom_}, {"_NET_SUPPORTED", &supported_atom_},
        {"_NET_FRAME_EXTENTS", &extents_atom_},     {"_NET_REQUEST_FRAME_EXTENTS", &request_extents_atom_}};
    for (const auto& [name, atom] : atoms) {
        const bool last = atom == atoms[std::size(atoms) - 1].second;
        ask(xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name).sequence,
            [this, atom = atom, last](const void* reply) {
                if (reply) *atom = as<xcb_intern_atom_reply_t>(reply)->atom;
                if (last) atoms_known();  // the replies come in order: this one ends them
            });
    }
    ask_keymap();
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, &mask);
    screen_wanted_ = all_facts;
    xcb_flush(x_);
}

XServer::~XServer() { xcb_disconnect(x_); }

bool XServer::usable() const { return root_ != 0 && !xcb_connection_has_error(x_); }

int XServer::fd() const { return usable() ? xcb_get_file_descriptor(x_) : -1; }

xcb_connection_t* XServer::connection() const { return usable() ? x_ : nullptr; }

void XServer::ask(unsigned int sequence, Then then) { asked_.push_back({sequence, std::move(then)}); }

void XServer::atoms_known() {
    atoms_in_ = true;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x_, &xcb_randr_id);  // in already
    if (randr && randr->present) {
        randr_events_ = randr->first_event;
        // Sent before any other of RandR's, the version is the one the
        // server serves ours by; a server older than 1.5 answers the
        // monitors with an error, and its outputs are asked then.
        ask(xcb_randr_query_version(x_, 1, 5).sequence, [](const void*) {});
        xcb_randr_select_input(x_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    ask_screen(std::exchange(screen_wanted_, 0u));
    if (std::exchange(windows_wanted_, false)) refresh();
    if (!frames_asked_.empty()) send_frame_requests();
    xcb_flush(x_);
}

void select_once(xcb_connection_t* x, std::vector<uint32_t>& selected, uint32_t window, uint32_t mask) {
    if (std::find(selected.begin(), selected.end(), window) != selected.end()) return;
    selected.push_back(window);
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &mask);
}

void XServer::listen_to(uint32_t window, uint32_t also) {
    select_once(x_, watched_, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | also);
}

void XServer::watch(uint32_t window) {
    if (!usable() || mirrored(window)) return;
    // Several clients may select a window's key presses: ours hears them
    // beside Qt's.
    listen_to(window, XCB_EVENT_MASK_KEY_PRESS);
    windows_.push_back({});
    windows_.back().id = window;
    ask_window(windows_.back());
    xcb_flush(x_);
}

void XServer::refresh() {
    if (!usable()) return;
    for (Mirrored& w : windows_) ask_window(w);
    xcb_flush(x_);
}

bool XServer::take_replies() {
    bool took = false;
    while (!asked_.empty() && usable()) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // The replies come in the order asked: the first not in ends the look.
        if (!xcb_poll_for_reply(x_, asked_.front().sequence, &reply, &error)) break;
        Then then = std::move(asked_.front().then);
        asked_.erase(asked_.begin());
        then(reply);  // may ask more, at the end of the list
        std::free(reply);
        std::free(error);
        took = true;
    }
    if (!usable()) asked_.clear();  // none will come
    return took;
}

bool XServer::current() const { return asked_.empty() && !windows_wanted_ && screen_wanted_ == 0; }

void XServer::take(const xcb_generic_event_t* event, Events& events) {
    const int type = event->response_type & 0x7f;
    // Other readers of the connection (x_instances.hpp) watch windows of
    // their own: only ours and their frames' changes are asked anew.
    const auto ours = [this](uint32_t window) {
        return std::find(watched_.begin(), watched_.end(), window) != watched_.end();
    };
    if (type == XCB_REPARENT_NOTIFY) {
        // The manager's frame moves, not our window within it.
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (!ours(reparent->window)) return;
        if (reparent->parent != root_) listen_to(reparent->parent);
        windows_dirty_ = true;
        ++told_;
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure->window == root_) {
            // RandR tells of monitors made or removed (xrandr --setmonitor) so, not by an event of its own.
            events.screen = true;
            screen_dirty_ |= size_fact | monitors_fact;
        } else if (ours(configure->window)) {
            // Real or sent by the manager (ICCCM's answer to a move it made or refused).
            windows_dirty_ = true;
            ++told_;
        }
    } else if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY) {
        const uint32_t window = type == XCB_MAP_NOTIFY ? reinterpret_cast<const xcb_map_notify_event_t*>(event)->window
                                                       : reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        if (ours(window)) {
            windows_dirty_ = true;
            ++told_;
        }
    } else if (type == XCB_DESTROY_NOTIFY) {
        windows_dirty_ = windows_dirty_ || ours(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The root's other properties change as the user works (the active
        // window, the stacking), our windows' as Qt names and marks them.
        if (property->window == root_) {
            if (property->atom == work_area_atom_ || property->atom == desktop_atom_) {
                events.screen = true;
                screen_dirty_ |= work_fact;
            } else if (property->atom == check_atom_ || property->atom == supported_atom_) {
                screen_dirty_ |= manager_fact;
            }
        } else if (property->atom == extents_atom_ && ours(property->window)) {
            windows_dirty_ = true;
        } else if (property->atom == XCB_ATOM_WM_NORMAL_HINTS) {
            if (Mirrored* w = mirrored(property->window)) {
                w->hints_wanted = true;
                windows_dirty_ = true;
            }
        }
    } else if (type == XCB_KEY_PRESS) {
        take_key(reinterpret_cast<const xcb_key_press_event_t*>(event));
    } else if (type == XCB_MAPPING_NOTIFY) {
        if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_KEYBOARD) ask_keymap();
    } else if (randr_events_ >= 0 && type >= randr_events_ && type <= randr_events_ + XCB_RANDR_NOTIFY) {
        events.screen = true;
        screen_dirty_ |= size_fact | monitors_fact;
    }
}

void XServer::pump(Events& events, const std::function<void(const xcb_generic_event_t*)>& also) {
    // A reply read may bring events with it, and an event ask more: until
    // neither comes.
    for (bool progressed = true; progressed && usable();) {
        progressed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
            if (also) also(event);
            take(event, events);
            std::free(event);
            progressed = true;
        }
        if (take_replies()) progressed = events.any = true;
    }
    if (!usable()) return;
    if (std::exchange(windows_dirty_, false)) refresh();
    if (screen_dirty_ != 0) ask_screen(std::exchange(screen_dirty_, 0u));
    xcb_flush(x_);
}

XServer::Events XServer::read_events(const std::function<void(const xcb_generic_event_t*)>& also) {
    Events events = std::exchange(kept_, Events());
    if (usable()) pump(events, also);
    return events;
}

void XServer::settle(int frames_ms, int limit_ms, const OtherReader& other) {
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        // Each reader may read the other's replies and events off the
        // connection: until neither takes anything more.
        bool other_done = true;
        for (bool took = true; took;) {
            pump(kept_, {});
            other_done = true;
            took = other && other(other_done);
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point frames_by = frames_since_ + std::chrono::milliseconds(frames_ms);
        const bool frames_due = frames_awaited() && (!frames_sent_ || now < frames_by);
        if (!usable() || (current() && !frames_due && other_done) || now >= limit) return;
        const Clock::time_point until = current() && other_done ? std::min(limit, frames_by) : limit;
        pollfd readable{xcb_get_file_descriptor(x_), POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        poll(&readable, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    }
}

bool XServer::frames_awaited() const {
    if (frames_asked_.empty() || !usable()) return false;
    if (supported_in_ && (!manager_ || std::find(supported_.begin(), supported_.end(), request_extents_atom_) ==
                                           supported_.end()))
        return false;  // the manager does not answer that
    return std::any_of(frames_asked_.begin(), frames_asked_.end(), [this](uint32_t id) {
        const Mirrored* w = mirrored(id);
        return !w || w->extents.size() != 4;
    });
}

void XServer::ask_frames(const std::vector<uint32_t>& windows) {
    if (!usable() || windows.empty()) return;
    for (const uint32_t window : windows) {
        watch(window);  // its property changes, among them the extents
        if (std::find(frames_asked_.begin(), frames_asked_.end(), window) == frames_asked_.end())
            frames_asked_.push_back(window);
    }
    if (atoms_in_) send_frame_requests();  // else once they are
    xcb_flush(x_);
}

// Sent whether or not a manager answers: one that does not, and the
// server where none runs, drop the message.
void XServer::send_frame_requests() {
    for (const uint32_t window : frames_asked_) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = request_extents_atom_;
        xcb_send_event(x_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }
    frames_sent_ = true;
    frames_since_ = Clock::now();
}

bool XServer::manager_runs() const { return usable() && manager_; }
