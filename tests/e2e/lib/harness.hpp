#pragma once
// Drives a real program in a real window: each Display is a private Xvfb
// server, App is the program under test, and the helpers below send keys with
// xdotool and read the window back with ImageMagick's import.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether this test process has a network namespace, and so abstract
// sockets, of its own: no X server elsewhere on the machine can then take
// the display numbers its servers get.
bool own_abstract_sockets();

// A wait's bound, times TEST_PATIENCE where it is set: under an emulator such
// as qemu-user (scripts/test.sh with EMULATED=1) the programs are many times
// slower, so a window takes longer to show what it should. Every wait of the
// tests is bounded this way; each ends as soon as what it waits for holds.
Clock::duration patient(Clock::duration timeout);

// The whole content of a file ("" where it cannot be read).
std::string read_file(const std::string& path);

// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Output and status of a short helper command.
struct Result {
    int status = -1;
    std::string out;
};

// An Xvfb of the tests' own. Each takes a display number nobody else holds,
// by its lock file (/tmp/.XN-lock), as X servers share the numbers: Xvfb
// writes none when it picks the number itself (-displayfd), and two
// processes with network namespaces of their own would then get the same.
struct XServer {
    pid_t pid = -1;
    std::string name;  // ":N"
};
// Starts `Xvfb :N OPTIONS...` on the first number from `first` up free for
// it and waits until it answers a client; throws when none does within 20
// seconds.
XServer start_xvfb(const std::vector<std::string>& options, int first = 1);

// The screen of a Display. With a window manager windows get frames and
// title bars, are placed by it, and can be closed as a user closes them.
// `manager` names one of Debian's: openbox, mutter, xfwm4, kwin_x11,
// metacity, fluxbox, icewm or i3.
struct Screen {
    int width = 3200;
    int height = 2000;
    bool window_manager = false;
    std::string manager = "openbox";
    // The screen also kept in the file Xvfb_screen0 in the display's runtime
    // folder (Xvfb -fbdir), for a reader that must see every frame.
    bool in_file = false;
    // A display number far above those other servers on the machine take
    // (the lowest free ones), so that none takes it over once this one is
    // killed (Display::kill_server).
    bool far_number = false;
    // Dots per inch, as Xvfb reports them and as Xft.dpi in the server's
    // resources (as GNOME sets it at 200%); 0: Xvfb's own, no resource.
    int dpi = 0;
    // RandR monitors made on the one screen, as xrandr --setmonitor NAME
    // GEOMETRY none takes them ("*left 1920/508x1080/286+0+0": a star
    // makes it the primary).
    std::vector<std::string> monitors;
};

inline Screen managed_screen(int width = 1920, int height = 1080, const std::string& manager = "openbox") {
    Screen screen;
    screen.width = width;
    screen.height = height;
    screen.window_manager = true;
    screen.manager = manager;
    return screen;
}

class Display {
public:
    explicit Display(Screen screen = {});
    // An X display that another process serves (a compositor's XWayland),
    // reached with the given Xauthority file.
    Display(std::string name, std::string xauthority);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const std::string& name() const { return name_; }
    const std::string& runtime_dir() const { return runtime_.path(); }
    const std::string& xauthority() const { return xauthority_; }
    // Its Xvfb's process, -1 for a display that another process serves.
    pid_t server_pid() const { return server_; }

    // Runs a tool (xdotool, import) against this display and waits for it.
    Result run(const std::vector<std::string>& argv) const;
    // Kills the X server (and its window manager) at once, as when a
    // session ends under a program.
    void kill_server();

private:
    void set_up_screen(const Screen& screen);
    void start_window_manager(const std::string& manager);
    void stop();

    TempDir runtime_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
    std::string xauthority_;
};

// The whole environment of a program, as NAME=VALUE: nothing else is passed on.
struct Environment {
    std::vector<std::string> variables;
};

class App {
public:
    // `env`: more of the program's environment, as NAME=VALUE.
    App(const Display& display, const std::string& exe, const std::vector<std::string>& args = {},
        const std::vector<std::string>& env = {});
    // The program where no display can be had: DISPLAY names `display_name`,
    // or is unset when that is empty.
    App(const std::string& exe, const std::string& display_name);
    App(const std::string& exe, const Environment& environment);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once the program ends within the timeout.
    std::optional<int> wait_exit(Clock::duration timeout);
    bool running();
    std::string out() const;
    std::string err() const;
    long rss_kib() const;

private:
    void start(const std::string& exe, const std::vector<std::string>& args,
               const std::function<void()>& environment);

    TempDir files_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The X id of the visible window with exactly this title, or "" after timeout.
std::string find_window(const Display& display, const std::string& title,
                        Clock::duration timeout = 10s);
// Whether no visible window with this title is left.
bool window_gone(const Display& display, const std::string& title);
cv::Size window_size(const Display& display, const std::string& window);
// Windows open on top of one another; this puts each under the one before.
void stack_windows(const Display& display, const std::vector<std::string>& windows);
// Where a window stands on the screen: its picture area, and its frame with
// the window manager's decorations as drawn (the frame is the picture area
// where there is no window manager). A manager that does not say how wide
// its frames are (i3) has the window it put ours in taken as the frame.
struct Placement {
    cv::Rect client;
    cv::Rect frame;
    int title_bar = 0;  // height of the frame's top edge
};
Placement placement(const Display& display, const std::string& window);
// The part of the screen that the window manager leaves to windows, or the
// whole screen where it says nothing.
cv::Rect work_area(const Display& display);
// Why the frames do not stand in rows, in this order, from the area's
// top-left corner, wholly in it, none over another, frame against frame to
// the pixel, or "".
// `kept_apart`: a space, each way, a manager may leave between neighbours
// instead of none.
std::string why_not_in_rows(const std::vector<Placement>& all, const cv::Rect& area, cv::Size kept_apart = {});
// Whether frames of these sizes fit the area in rows.
bool fit_in_rows(const std::vector<cv::Size>& frames, const cv::Rect& area);
// How many windows the window manager manages.
int window_count(const Display& display);
// Closes the window with exactly this title as its close button does; needs
// a display with a window manager.
void close_window(const Display& display, const std::string& title);
void send_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys);
// Types keys as a user does: the window made active, the keys through the X
// server's keyboard, modifiers held as a real keyboard holds them. Needs a
// window manager.
void type_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys);
// Gives the window's slider the keyboard focus (a click on it moves it too).
// The window must be showing its picture, so that its layout is final.
void focus_slider(const Display& display, const std::string& window);
cv::Mat screenshot(const Display& display, const std::string& window);

// The height of the row that a slider and its label take under the picture,
// as the library's Qt windows draw it: 25 pixels with OpenCV 4.6 (Debian 12),
// 23 with 4.10 (Debian 13).
constexpr int slider_row = CV_VERSION_MAJOR * 100 + CV_VERSION_MINOR >= 410 ? 23 : 25;

// Whether the window shows exactly `expected` (8-bit, 1 or 3 channels) and
// nothing else: the picture at its top-left corner, the window its size, with
// `below` more rows under it (a slider's). Polls until it does or the timeout
// passes, then tells how it differs.
::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const cv::Mat& expected, Clock::duration timeout = 10s, int below = 0);
// The same for a picture that changes (a camera's): `expected_for` tells from
// each screenshot the picture it must show, or gives an empty one when it
// cannot tell.
::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const std::function<cv::Mat(const cv::Mat& shot)>& expected_for,
                                 Clock::duration timeout = 10s, int below = 0);

}  // namespace e2e
