#pragma once
// Our own connection to the X server: what it and the window manager say of our windows, the work area and the monitors.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <xcb/xcb.h>

#include "layout.hpp"

// What the X server has of one of our windows, in device pixels.
struct Seen {
    bool viewable = false;  // mapped, and its parents too
    bool framed = false;    // in a frame of the window manager's
    cv::Rect client;        // the window itself, on the screen
    cv::Rect frame;         // with the frame around it as the user sees it
};

// What Qt knows of the windows lags behind the server, which alone can say
// where a frame stands and how large it is. The server may go away at any
// moment: every answer then is an empty one, and usable() turns false.
class XServer {
public:
    XServer();  // the display in DISPLAY
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool usable() const;
    // What to watch for the server's events.
    int fd() const;
    // The connection and the root window, for readers of their own
    // (x_instances.hpp); null and 0 where there is none.
    xcb_connection_t* connection() const;
    uint32_t root() const { return root_; }

    // Tells of changes to the window, and to the frame the manager puts it in.
    void watch(uint32_t window);
    // Tells of changes to the screen's size, its monitors and the work area.
    void watch_screen();
    // Reads every event that has come, each shown to `also` too where it
    // is given. Tells whether one was of the screen (its size, monitors,
    // work area), not only of our windows.
    struct Events {
        bool any = false;
        bool screen = false;
    };
    Events read_events(const std::function<void(const xcb_generic_event_t*)>& also = {});
    // The same, of the events already read off the connection only: those
    // another reader of ours (a reply it waited for or polled) brought in
    // on the way, of which the socket will not tell again.
    Events read_queued_events(const std::function<void(const xcb_generic_event_t*)>& also = {});

    // Whether a window manager says it runs: only then do frames come.
    bool manager_runs() const;
    // Asks the manager, where it says it answers that, for the frame
    // extents it will give these windows, not mapped yet
    // (_NET_REQUEST_FRAME_EXTENTS), and waits up to `timeout_ms` for its
    // answers, so that window() says their frames before they are mapped.
    // The events that come meanwhile are kept for read_events.
    void ask_frames(const std::vector<uint32_t>& windows, int timeout_ms);
    Seen window(uint32_t window) const;
    cv::Rect screen() const;
    // RandR 1.5 monitors (those made with xrandr --setmonitor too), else
    // the outputs that show something, else none.
    std::vector<Monitor> monitors() const;
    // The part of the screen that the manager leaves to windows on the
    // current desktop, where it says (_NET_WORKAREA).
    std::optional<cv::Rect> work_area() const;

    // Asks for the window's frame to stand with its top-left corner at
    // `frame_at`, in device pixels, as ICCCM has clients ask: the manager
    // reads the place by the gravity the window's size hints name. `seen`
    // is where it stands now.
    void move_frame(uint32_t window, const Seen& seen, cv::Point frame_at);

private:
    void take(const xcb_generic_event_t* event, Events& events);
    std::vector<uint32_t> cardinals(uint32_t window, const char* name, uint32_t type, uint32_t count) const;
    std::optional<cv::Rect> rect_on_root(uint32_t window, bool border = false) const;
    uint32_t top_level(uint32_t window) const;
    std::vector<Monitor> randr_monitors() const;
    std::vector<Monitor> randr_outputs() const;

    xcb_connection_t* x_ = nullptr;
    uint32_t root_ = 0;
    int randr_events_ = -1;  // the first RandR event code, where the server has RandR
    bool randr_monitors_ = false;  // RandR 1.5
    std::vector<uint32_t> watched_;
    Events kept_;  // what came while ask_frames waited
    uint32_t work_area_atom_ = 0, desktop_atom_ = 0;
};
