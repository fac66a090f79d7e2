#pragma once
// The windows on a Display as the X tools see them (xdotool, xprop,
// xwininfo, wmctrl), and input as a user gives it: keys, clicks, the close
// button.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "display.hpp"
#include "processes.hpp"

namespace e2e {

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

}  // namespace e2e
