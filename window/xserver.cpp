// Our own connection to the X server: what it and the window manager say of our windows, the work area and the monitors.
#include "xserver.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

// A reply of xcb's, freed with it; null where the server gave none.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> owned(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

XServer::XServer() {
    int screen = 0;
    x_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(x_)) return;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x_));
    for (; screen > 0 && roots.rem > 1; --screen) xcb_screen_next(&roots);
    if (roots.rem == 0) return;
    root_ = roots.data->root;
    for (const auto& [name, atom] : {std::pair{"_NET_WORKAREA", &work_area_atom_}, {"_NET_CURRENT_DESKTOP", &desktop_atom_}}) {
        const auto reply = owned(xcb_intern_atom_reply(
            x_, xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        if (reply) *atom = reply->atom;
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x_, &xcb_randr_id);
    if (!randr || !randr->present) return;
    const auto version = owned(xcb_randr_query_version_reply(x_, xcb_randr_query_version(x_, 1, 5), nullptr));
    if (!version) return;
    randr_events_ = randr->first_event;
    randr_monitors_ = version->major_version > 1 || version->minor_version >= 5;
}

XServer::~XServer() { xcb_disconnect(x_); }

bool XServer::usable() const { return root_ != 0 && !xcb_connection_has_error(x_); }

int XServer::fd() const { return usable() ? xcb_get_file_descriptor(x_) : -1; }

xcb_connection_t* XServer::connection() const { return usable() ? x_ : nullptr; }

void XServer::watch(uint32_t window) {
    if (!usable() || std::find(watched_.begin(), watched_.end(), window) != watched_.end()) return;
    watched_.push_back(window);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x_);
}

void XServer::watch_screen() {
    if (!usable()) return;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, &mask);
    if (randr_events_ >= 0)
        xcb_randr_select_input(x_, root_,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    xcb_flush(x_);
}

XServer::Events XServer::read_events(const std::function<void(const xcb_generic_event_t*)>& also) {
    Events events = std::exchange(kept_, Events());
    if (!usable()) return events;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
        if (also) also(event);
        take(event, events);
        std::free(event);
    }
    return events;
}

XServer::Events XServer::read_queued_events(const std::function<void(const xcb_generic_event_t*)>& also) {
    Events events = std::exchange(kept_, Events());
    if (!usable()) return events;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(x_)) {
        if (also) also(event);
        take(event, events);
        std::free(event);
    }
    return events;
}

void XServer::take(const xcb_generic_event_t* event, Events& events) {
    events.any = true;
    const int type = event->response_type & 0x7f;
    if (type == XCB_REPARENT_NOTIFY) {
        // The manager's frame moves, not our window within it.
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent->parent != root_) watch(reparent->parent);
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        events.screen = events.screen || configure->window == root_;
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The root's other properties change as the user works (the active window, the stacking).
        events.screen = events.screen || (property->window == root_ && (property->atom == work_area_atom_ ||
                                                                        property->atom == desktop_atom_));
    } else if (randr_events_ >= 0 && type >= randr_events_ && type <= randr_events_ + XCB_RANDR_NOTIFY) {
        events.screen = true;
    }
}

std::vector<uint32_t> XServer::cardinals(uint32_t window, const char* name, uint32_t type, uint32_t count) const {
    std::vector<uint32_t> values;
    if (!usable()) return values;
    const auto atom =
        owned(xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return values;
    const auto property =
        owned(xcb_get_property_reply(x_, xcb_get_property(x_, 0, window, atom->atom, type, 0, count), nullptr));
    if (property && property->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
        values.assign(data, data + xcb_get_property_value_length(property.get()) / 4);
    }
    return values;
}

bool XServer::manager_runs() const {
    return !cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).empty();
}

void XServer::ask_frames(const std::vector<uint32_t>& windows, int timeout_ms) {
    if (!usable() || windows.empty() || !manager_runs()) return;
    const auto atom = [this](const char* name) {
        const auto reply = owned(
            xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    };
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = cardinals(root_, "_NET_SUPPORTED", XCB_ATOM_ATOM, 1024);
    if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end()) return;
    std::vector<uint32_t> waiting;
    for (const uint32_t window : windows) {
        watch(window);  // its property changes, among them the extents
        if (cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4).size() == 4) continue;
        waiting.push_back(window);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = request;
        xcb_send_event(x_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(x_);
    pollfd readable{xcb_get_file_descriptor(x_), POLLIN, 0};
    for (int left = timeout_ms; !waiting.empty() && left > 0 && usable();) {
        xcb_generic_event_t* event = xcb_poll_for_event(x_);
        if (!event) {
            constexpr int slice_ms = 5;  // what the clock says is left, roughly: the wait is bounded
            if (poll(&readable, 1, slice_ms) == 0) left -= slice_ms;
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->atom == extents)
                waiting.erase(std::remove(waiting.begin(), waiting.end(), property->window), waiting.end());
        }
        take(event, kept_);  // told by the next read_events
        std::free(event);
    }
}

std::optional<cv::Rect> XServer::rect_on_root(uint32_t window, bool border) const {
    if (!usable()) return std::nullopt;
    const auto geometry = owned(xcb_get_geometry_reply(x_, xcb_get_geometry(x_, window), nullptr));
    const auto at =
        owned(xcb_translate_coordinates_reply(x_, xcb_translate_coordinates(x_, window, root_, 0, 0), nullptr));
    if (!geometry || !at) return std::nullopt;
    const int b = border ? geometry->border_width : 0;
    return cv::Rect(at->dst_x - b, at->dst_y - b, geometry->width + 2 * b, geometry->height + 2 * b);
}

uint32_t XServer::top_level(uint32_t window) const {
    for (int depth = 0; depth < 16 && usable(); ++depth) {
        const auto tree = owned(xcb_query_tree_reply(x_, xcb_query_tree(x_, window), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

Seen XServer::window(uint32_t window) const {
    Seen seen;
    if (!usable()) return seen;
    const auto attributes =
        owned(xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, window), nullptr));
    seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const auto client = rect_on_root(window);
    if (!client) return {};
    seen.client = *client;
    seen.frame = seen.client;
    // Where the manager says how wide its frame is, that is the frame as
    // drawn (a compositing manager's frame window also holds its shadows
    // and invisible borders); where it does not, the window it put ours in is.
    const std::vector<uint32_t> extents = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    if (extents.size() == 4) {
        const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]);
        const int top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
        seen.frame = cv::Rect(seen.client.x - left, seen.client.y - top, seen.client.width + left + right,
                              seen.client.height + top + bottom);
        seen.framed = true;
    } else if (const uint32_t outer = top_level(window); outer != XCB_WINDOW_NONE && outer != window) {
        // A frame window not yet grown round ours (kwin's first is 1x1) is not its frame yet.
        if (const auto frame = rect_on_root(outer, true); frame && (*frame & seen.client) == seen.client) {
            seen.frame = *frame;
            seen.framed = true;
        }
    }
    return seen;
}

cv::Rect XServer::screen() const {
    if (!usable()) return {};
    const auto geometry = owned(xcb_get_geometry_reply(x_, xcb_get_geometry(x_, root_), nullptr));
    return geometry ? cv::Rect(0, 0, geometry->width, geometry->height) : cv::Rect();
}

std::vector<Monitor> XServer::randr_monitors() const {
    std::vector<Monitor> monitors;
    const auto reply = owned(xcb_randr_get_monitors_reply(x_, xcb_randr_get_monitors(x_, root_, 1), nullptr));
    if (!reply) return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it))
        monitors.push_back({{it.data->x, it.data->y, it.data->width, it.data->height}, it.data->primary != 0});
    return monitors;
}

std::vector<Monitor> XServer::randr_outputs() const {
    std::vector<Monitor> monitors;
    const auto resources = owned(xcb_randr_get_screen_resources_current_reply(
        x_, xcb_randr_get_screen_resources_current(x_, root_), nullptr));
    if (!resources) return monitors;
    const auto primary = owned(xcb_randr_get_output_primary_reply(x_, xcb_randr_get_output_primary(x_, root_), nullptr));
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        const auto output = owned(xcb_randr_get_output_info_reply(
            x_, xcb_randr_get_output_info(x_, outputs[i], resources->config_timestamp), nullptr));
        if (!output || output->crtc == XCB_NONE) continue;
        const auto crtc = owned(xcb_randr_get_crtc_info_reply(
            x_, xcb_randr_get_crtc_info(x_, output->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
        monitors.push_back({{crtc->x, crtc->y, crtc->width, crtc->height}, primary && primary->output == outputs[i]});
    }
    return monitors;
}

std::vector<Monitor> XServer::monitors() const {
    if (!usable() || randr_events_ < 0) return {};
    std::vector<Monitor> monitors = randr_monitors_ ? randr_monitors() : std::vector<Monitor>();
    return monitors.empty() ? randr_outputs() : monitors;
}

void XServer::move_frame(uint32_t window, const Seen& seen, cv::Point frame_at) {
    if (!usable()) return;
    // WM_NORMAL_HINTS: flags first, the gravity last, of 18.
    const std::vector<uint32_t> hints = cardinals(window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, 18);
    constexpr uint32_t has_gravity = 1u << 9;
    const bool static_gravity =
        hints.size() == 18 && (hints[0] & has_gravity) && hints[17] == XCB_GRAVITY_STATIC;
    // With north-west gravity the place is the frame's; with static, the window's own.
    const cv::Point at = static_gravity ? frame_at + (seen.client.tl() - seen.frame.tl()) : frame_at;
    const uint32_t values[] = {static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y)};
    xcb_configure_window(x_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(x_);
}

std::optional<cv::Rect> XServer::work_area() const {
    const std::vector<uint32_t> areas = cardinals(root_, "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4 * 64);
    if (areas.size() < 4) return std::nullopt;
    const std::vector<uint32_t> current = cardinals(root_, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1);
    size_t desktop = current.empty() ? 0 : current[0];
    if (4 * desktop + 4 > areas.size()) desktop = 0;
    const uint32_t* area = &areas[4 * desktop];
    return cv::Rect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3]));
}
