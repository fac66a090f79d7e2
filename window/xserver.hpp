#pragma once
// Our own connection to the X server: what it and the window manager say of our windows, the work area and the monitors.

#include <chrono>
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
// where a frame stands and how large it is. On a far display every reply
// takes a round trip, so nothing here waits for one (but settle): the
// server's answers are kept in a mirror, asked anew when an event says
// they changed, every request of a change sent together and each reply
// taken as it comes (read_events). The answers are those of the mirror,
// current() once every reply asked for is in. The server may go away at any
// moment: every answer then is an empty one, and usable() turns false.
class XServer {
public:
    XServer();  // the display in DISPLAY; asks for the screen at once
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool usable() const;
    // What to watch for the server's events and replies.
    int fd() const;
    // The connection and the root window, for readers of their own; null
    // and 0 where there is none.
    xcb_connection_t* connection() const;
    uint32_t root() const { return root_; }

    // Tells of changes to the window, and to the frame the manager puts it
    // in; asks for what the server has of it.
    void watch(uint32_t window);
    // Asks anew for what the server has of every watched window of ours.
    void refresh();
    // Reads every event and reply that has come, each event shown to `also`
    // too where it is given, and asks anew for what they say changed. Tells
    // whether something changed, and whether it was the screen (its size,
    // monitors, work area), not only our windows.
    struct Events {
        bool any = false;
        bool screen = false;
    };
    Events read_events(const std::function<void(const xcb_generic_event_t*)>& also = {});
    // Whether every reply asked for is in: the mirror says what the server
    // said last.
    bool current() const;
    // Another reader of the connection's replies (x_instances.hpp): takes
    // those that have come, tells whether it took any, and sets `done` to
    // whether it has all it waits for.
    using OtherReader = std::function<bool(bool& done)>;
    // Waits until the mirror is current, the frames asked for with
    // ask_frames are in (those for `frames_ms` at most from the asking) and
    // `other` is done, or `limit_ms` has passed: the one wait, before
    // windows are first shown. The events that come meanwhile are kept for
    // read_events.
    void settle(int frames_ms, int limit_ms, const OtherReader& other = {});
    // Whether the mirror has this window's state yet.
    bool known(uint32_t window) const;

    // Whether a window manager says it runs: only then do frames come.
    bool manager_runs() const;
    // Asks the manager, where it says it answers that, for the frame
    // extents it will give these windows, not mapped yet
    // (_NET_REQUEST_FRAME_EXTENTS), so that window() says their frames
    // before they are mapped; settle waits for its answers.
    void ask_frames(const std::vector<uint32_t>& windows);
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
    // How many times the server has told of one of our windows or their
    // frames changing place, size, parent or map state: a move is answered
    // once this has grown since it was asked.
    std::uint64_t told() const { return told_; }

    // How many keys have been pressed in our windows so far, as this
    // connection hears them: as the server sends them, while Qt's may still
    // wait on a reply before it reads its own. Not counted: a modifier
    // alone, and a key that may begin a composition (keys.hpp), which Qt's
    // input method keeps from the library's key wait.
    unsigned long keys_pressed() const { return keys_; }

private:
    using Then = std::function<void(const void* reply)>;  // null where an error came
    struct Asked {
        unsigned int sequence;
        Then then;
    };
    // One of our windows as the server said it last.
    struct Mirrored {
        uint32_t id = 0;
        bool read = false;  // a first reply of each kind is in
        bool viewable = false;
        bool sized = false, placed = false;  // `client`'s size and place are in
        cv::Rect client;
        std::vector<uint32_t> extents;  // _NET_FRAME_EXTENTS, where set
        std::optional<cv::Vec3i> outer_geometry;  // that window's width, height and border, asked before its place
        std::optional<cv::Rect> outer;  // the manager's window that holds ours, with its border
        bool static_gravity = false;
        bool hints_wanted = true;  // WM_NORMAL_HINTS to be read
    };
    enum Facts : unsigned { size_fact = 1, monitors_fact = 2, work_fact = 4, manager_fact = 8, all_facts = 15 };

    void ask(unsigned int sequence, Then then);
    bool take_replies();
    void take(const xcb_generic_event_t* event, Events& events);
    void pump(Events& events, const std::function<void(const xcb_generic_event_t*)>& also);
    void listen_to(uint32_t window, uint32_t also = 0);  // its structure and properties, and `also`
    void ask_keymap();  // xserver_keys.cpp, with the one below
    void take_key(const xcb_key_press_event_t* key);
    void atoms_known();
    void ask_window(Mirrored& w);  // xserver_windows.cpp, with the one below
    void climb(uint32_t id, uint32_t from, int depth);
    void ask_screen(unsigned facts);  // xserver_screen.cpp, with the one below
    void ask_randr_outputs();
    void send_frame_requests();
    Mirrored* mirrored(uint32_t window);
    const Mirrored* mirrored(uint32_t window) const;
    bool frames_awaited() const;

    xcb_connection_t* x_ = nullptr;
    uint32_t root_ = 0;
    std::vector<Asked> asked_;
    bool atoms_in_ = false;
    uint32_t work_area_atom_ = 0, desktop_atom_ = 0, check_atom_ = 0, supported_atom_ = 0, extents_atom_ = 0,
             request_extents_atom_ = 0;
    int randr_events_ = -1;        // the first RandR event code, where the server has RandR
    unsigned screen_wanted_ = 0;   // facts to ask once the atoms are in
    bool windows_wanted_ = false;  // likewise our windows
    unsigned screen_dirty_ = 0;    // facts events said changed, to ask anew
    bool windows_dirty_ = false;
    uint64_t outputs_round_ = 0;   // the outputs asked last; replies of an older asking are dropped

    std::vector<uint32_t> watched_;  // ours and the manager's windows round them
    std::vector<Mirrored> windows_;
    cv::Rect screen_;
    std::vector<Monitor> monitors_;
    std::vector<uint32_t> work_areas_, desktop_;
    bool manager_ = false;
    std::vector<uint32_t> supported_;
    bool supported_in_ = false;

    std::vector<uint32_t> frames_asked_;  // not mapped yet, their frames asked of the manager
    bool frames_sent_ = false;
    std::chrono::steady_clock::time_point frames_since_;
    Events kept_;  // what came while settle waited
    std::uint64_t told_ = 0;
    // Each keycode's first keysym, from the first keycode on; none until
    // the server has said.
    std::vector<uint32_t> keysyms_;
    uint8_t first_keycode_ = 0;
    unsigned long keys_ = 0;
};

// Selects the events of `mask` on the window, where `selected` does not
// hold it yet, and adds it there: each reader of a connection selects a
// window's events once.
void select_once(xcb_connection_t* x, std::vector<uint32_t>& selected, uint32_t window, uint32_t mask);
