// What the X server and the manager say of the screen: its size, monitors, work area and whether a manager runs, asked anew when they change.
#include <algorithm>
#include <memory>
#include <utility>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include "xserver.hpp"
#include "xserver_replies.hpp"

// Each set bit of facts sends its own requests, and the answers are stored by the callbacks given
// to ask, so a field keeps its old value until its reply is handled. Several bits may be set in
// one call.
void XServer::ask_screen(unsigned facts) {
    // The property requests below need the atoms. Calls made before then are merged by OR, so
    // asking twice for a fact leaves one bit.
    if (!atoms_in_) {
        screen_wanted_ |= facts;
        return;
    }
    if (facts & size_fact)
        ask(xcb_get_geometry(x_, root_).sequence, [this](const void* reply) {
            const std::optional<cv::Vec3i> g = geometry_of(reply);
            screen_ = g ? cv::Rect(0, 0, (*g)[0], (*g)[1]) : cv::Rect();
        });
    // Without RandR, randr_events_ is negative and nothing is asked; monitors() tests the same
    // value.
    if ((facts & monitors_fact) && randr_events_ >= 0)
        ask(xcb_randr_get_monitors(x_, root_, 1).sequence, [this](const void* reply) {
            // Stays empty on an error and also on a list of no monitors, and both lead to the
            // outputs.
            std::vector<Monitor> monitors;
            if (const auto* list = as<xcb_randr_get_monitors_reply_t>(reply))
                for (auto it = xcb_randr_get_monitors_monitors_iterator(list); it.rem > 0; xcb_randr_monitor_info_next(&it))
                    monitors.push_back({{it.data->x, it.data->y, it.data->width, it.data->height}, it.data->primary != 0});
            // A server before RandR 1.5 answers with an error: its outputs then.
            if (monitors.empty()) return ask_randr_outputs();
            ++outputs_round_;  // an outputs' asking under way is old now
            monitors_ = std::move(monitors);
        });
    if (facts & work_fact) {
        // The length counts 32-bit values: four for each desktop, with room for 64 desktops.
        ask(xcb_get_property(x_, 0, root_, work_area_atom_, XCB_ATOM_CARDINAL, 0, 4 * 64).sequence,
            [this](const void* reply) { work_areas_ = cardinals_of(reply); });
        ask(xcb_get_property(x_, 0, root_, desktop_atom_, XCB_ATOM_CARDINAL, 0, 1).sequence,
            [this](const void* reply) { desktop_ = cardinals_of(reply); });
    }
    if (facts & manager_fact) {
        ask(xcb_get_property(x_, 0, root_, check_atom_, XCB_ATOM_WINDOW, 0, 1).sequence,
            [this](const void* reply) { manager_ = !cardinals_of(reply).empty(); });
        ask(xcb_get_property(x_, 0, root_, supported_atom_, XCB_ATOM_ATOM, 0, 1024).sequence, [this](const void* reply) {
            supported_ = cardinals_of(reply);
            // Set on an error too, which tells an empty list that was answered from one still
            // awaited.
            supported_in_ = true;
        });
    }
}

// The outputs that show something, each asked once the one before it
// answered what it shows: their monitors are taken once the last is in.
void XServer::ask_randr_outputs() {
    // Shared by all callbacks of one asking, which run after this function has returned; the last
    // of them to go frees it.
    struct Outputs {
        uint64_t round = 0;
        uint32_t primary = XCB_NONE;
        int left = 0;  // replies still to come
        std::vector<std::pair<uint32_t, cv::Rect>> shown;
    };
    const auto outputs = std::make_shared<Outputs>();
    outputs->round = ++outputs_round_;
    // Every reply calls this once, failed or not, or left would never reach zero. A callback adds
    // its further requests to left before its own call. With two outputs, one lit: 2, primary in
    // 1, resources in 3 then 2, lit output 3 then 2, dark output 1, crtc 0, and monitors_ is
    // replaced. An asking overtaken by a newer round leaves monitors_ alone.
    const auto done = [this, outputs] {
        if (--outputs->left > 0 || outputs->round != outputs_round_) return;
        monitors_.clear();
        for (const auto& [output, rect] : outputs->shown) monitors_.push_back({rect, output == outputs->primary});
    };
    // Counts the primary and the resources requests, before either is sent.
    outputs->left = 2;
    ask(xcb_randr_get_output_primary(x_, root_).sequence, [outputs, done](const void* reply) {
        // On an error primary stays XCB_NONE, and no monitor is marked primary.
        if (reply) outputs->primary = as<xcb_randr_get_output_primary_reply_t>(reply)->output;
        done();
    });
    ask(xcb_randr_get_screen_resources_current(x_, root_).sequence, [this, outputs, done](const void* reply) {
        const auto* resources = as<xcb_randr_get_screen_resources_current_reply_t>(reply);
        if (resources) {
            const xcb_randr_output_t* list = xcb_randr_get_screen_resources_current_outputs(resources);
            const int count = xcb_randr_get_screen_resources_current_outputs_length(resources);
            const xcb_timestamp_t stamp = resources->config_timestamp;
            for (int i = 0; i < count; ++i) {
                ++outputs->left;
                const uint32_t output = list[i];
                ask(xcb_randr_get_output_info(x_, output, stamp).sequence, [this, outputs, done, output, stamp](const void* info) {
                    const auto* o = as<xcb_randr_get_output_info_reply_t>(info);
                    if (o && o->crtc != XCB_NONE) {
                        ++outputs->left;
                        // In the order asked: the outputs keep theirs.
                        const size_t slot = outputs->shown.size();
                        // The rectangle is filled in by index, since a later push_back may move
                        // the elements. If the crtc request fails it stays empty, and monitors()
                        // leaves it out.
                        outputs->shown.push_back({output, cv::Rect()});
                        ask(xcb_randr_get_crtc_info(x_, o->crtc, stamp).sequence, [outputs, done, slot](const void* crtc) {
                            const auto* c = as<xcb_randr_get_crtc_info_reply_t>(crtc);
                            if (c && c->width != 0 && c->height != 0)
                                outputs->shown[slot].second = cv::Rect(c->x, c->y, c->width, c->height);
                            done();
                        });
                    }
                    done();
                });
            }
        }
        done();
    });
}

cv::Rect XServer::screen() const { return usable() ? screen_ : cv::Rect(); }

std::vector<Monitor> XServer::monitors() const {
    if (!usable() || randr_events_ < 0) return {};
    std::vector<Monitor> shown;
    std::copy_if(monitors_.begin(), monitors_.end(), std::back_inserter(shown),
                 [](const Monitor& m) { return !m.rect.empty(); });
    return shown;
}

std::optional<cv::Rect> XServer::work_area() const {
    if (!usable() || work_areas_.size() < 4) return std::nullopt;
    size_t desktop = desktop_.empty() ? 0 : desktop_[0];
    // A desktop past the end of the list falls back to the first. With 8 values, desktop 1 needs 8
    // and reads from index 4; desktop 2 would need 12, so index 0 is read. The size test above
    // guarantees those first four.
    if (4 * desktop + 4 > work_areas_.size()) desktop = 0;
    const uint32_t* area = &work_areas_[4 * desktop];
    return cv::Rect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3]));
}
