#pragma once
// Wayland compositors for the tests: GNOME's (mutter, headless, with its
// XWayland or without) and weston drawing into an X window of a Display, where
// xdotool's keys and clicks and import's screenshots reach its clients.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "display.hpp"
#include "processes.hpp"

namespace e2e {

// mutter --wayland --headless on a 1920x1080 virtual monitor, in a D-Bus
// session of its own. With XWayland it is also the X window manager there.
class Mutter {
public:
    explicit Mutter(bool xwayland);
    ~Mutter();
    Mutter(const Mutter&) = delete;
    Mutter& operator=(const Mutter&) = delete;

    // The environment a GNOME session on it gives its programs.
    Environment session() const;
    // Its XWayland, for the X tools (xdotool, wmctrl, import).
    const Display& x() const { return *x_; }
    // Presses keys on its virtual keyboard, each a Linux key code or codes
    // held together ("30" is A, "56+62" Alt+F4); they go to the focused window.
    void press(const std::vector<std::string>& keys) const;

private:
    void start(bool xwayland, const std::string& log, const std::string& bus_file);

    TempDir runtime_;
    pid_t group_ = -1;
    pid_t keyboard_ = -1;
    int keyboard_input_ = -1;
    std::string wayland_;
    std::string bus_;
    std::optional<Display> x_;
};

// weston with its x11 backend inside `display`: one X window shows its whole
// output, `output` big, at the display's top-left corner.
class Weston {
public:
    Weston(const Display& display, cv::Size output);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // The environment of a program on it: no X display at all.
    Environment session() const;
    // Its output as shown, its own pointer first moved into the bottom-left
    // corner, out of the way of the pictures.
    cv::Mat screenshot() const;
    void click(cv::Point at) const;
    // Presses the first button at `from`, moves the pointer to `to`, lets go.
    void drag(cv::Point from, cv::Point to) const;
    // Keys as xdotool names them, to the window that has weston's focus.
    void type(const std::vector<std::string>& keys) const;

private:
    const Display& display_;
    cv::Size output_;
    TempDir runtime_;
    pid_t group_ = -1;
    std::string window_;
};

}  // namespace e2e
