#pragma once
// The desktop our programs run on: how their windows are made and placed,
// and whether a display can be reached at all.

#include <exception>
#include <initializer_list>

#include <opencv2/highgui.hpp>

// Every window takes the size of its picture and shows nothing else: no
// toolbar, no status bar, none of their shortcuts (Ctrl+S would save the
// picture to disk).
constexpr int window_flags = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;

// Whether the program can open windows, and on which window system. Where
// an X server lets us in (GNOME's XWayland included) the windows are X
// windows, so that the desktop frames them and they can be placed; where
// only a Wayland compositor answers, they are its own. A platform the user
// set in QT_QPA_PLATFORM is kept. Without a display the window layer aborts
// the process, so this looks first and, when there is none, says so on
// stderr in one line naming `program`.
bool can_open_windows(const char* program);

// Puts the windows, in this order, left to right from the top-left corner of
// the screen, where they are X windows (elsewhere the compositor places
// them), frame against frame. Windows that no longer fit cascade from
// that corner, so every title bar stays on the screen. The windows must be
// showing their pictures.
void place_side_by_side(std::initializer_list<const char*> titles);

// Where the compositor places a window by its first frame, as Wayland's do,
// shows the windows again now that they have their pictures' sizes: the
// library shows that frame before the picture is in, and a window placed by
// it may end up hanging past the screen's edge. There a window the user
// closes is also only hidden, until the program destroys it. Elsewhere does
// nothing.
void show_whole(std::initializer_list<const char*> titles);

// The end of a program that the library failed under: one line on stderr
// naming `program` and the reason, every window destroyed; returns the exit
// status, 1.
int end_on_error(const char* program, const std::exception& error);
